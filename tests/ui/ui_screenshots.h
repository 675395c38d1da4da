#pragma once
// What the parts of the picture maker share: the output folder, saving a window's picture
// and waiting on the event loop.

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

class QWidget;

namespace vc::test {

// The folder the pictures go to.
extern QString GPasta;
// Saves the window as it stands now into GPasta/ANome.png.
void Capturar(QWidget* AJanela, const QString& ANome);
// Shows the window, saves its picture and hides it again.
void Salvar(QWidget* AJanela, const QString& ANome);

// Lets the event loop run until ACondicao holds (at most 20 s).
template <typename F> void Aguardar(F ACondicao) {
  QElapsedTimer LRelogio;
  LRelogio.start();
  while (!ACondicao() && LRelogio.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
}

// The pictures of the user guide (docs/guia.md), each named as the guide links it.
void GerarGuia();

} // namespace vc::test
