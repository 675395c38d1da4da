/*
 * Routes every file dialog through one point. Normally it shows the Qt static dialogs. In
 * answering mode, each call records what would have been shown and takes the oldest queued answer.
 * For example, two SetNextAnswer calls serve the next two dialogs in order, and a third dialog
 * gets an empty string, which means cancelled.
 */
#include "ui/ubDialogoArquivo.h"

#include <QFileDialog>

namespace vc::ui {

namespace {

bool GRespondendo = false;
QList<QString> GRespostas;
QList<TDialogoArquivoMostrado> GMostrados;

QString Responder(TDialogoArquivoMostrado AMostrado) {
  GMostrados.append(std::move(AMostrado));
  return GRespostas.isEmpty() ? QString() : GRespostas.takeFirst();
}

} // namespace

QString TDialogoArquivo::Salvar(QWidget* AParent, const QString& ATitulo,
                                const QString& ANomeSugerido, const QString& AFiltro) {
  if (GRespondendo) return Responder({true, ATitulo, ANomeSugerido});
  return QFileDialog::getSaveFileName(AParent, ATitulo, ANomeSugerido, AFiltro);
}

QString TDialogoArquivo::Abrir(QWidget* AParent, const QString& ATitulo, const QString& AFiltro) {
  if (GRespondendo) return Responder({false, ATitulo, {}});
  return QFileDialog::getOpenFileName(AParent, ATitulo, {}, AFiltro);
}

// Switching either way clears both the recorded dialogs and the queued answers. Answers must
// therefore be queued after SetAnsweringMode(true), not before.
void TDialogoArquivo::SetAnsweringMode(bool AAtivo) {
  GRespondendo = AAtivo;
  Clear();
}

void TDialogoArquivo::SetNextAnswer(const QString& AArquivo) { GRespostas.append(AArquivo); }

const QList<TDialogoArquivoMostrado>& TDialogoArquivo::Shown() { return GMostrados; }

void TDialogoArquivo::Clear() {
  GMostrados.clear();
  GRespostas.clear();
}

} // namespace vc::ui
