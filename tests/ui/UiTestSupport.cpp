#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "store/uVManager.h"

namespace vc::test {

TConfiguracaoUi::TConfiguracaoUi() {
  TSession::FreeInstance();
  TVManager::Instance().Reset();
}

TConfiguracaoUi::~TConfiguracaoUi() {
  TSession::FreeInstance();
  TVManager::Instance().Reset();
}

TSession& TConfiguracaoUi::Carregar() {
  TSession& LSessao = TSession::Instance();
  LSessao.Initialize();
  LSessao.Load();
  return LSessao;
}

void Clicar(QWidget* AJanela, const char* ANome) {
  auto* b = AJanela->findChild<QAbstractButton*>(ANome);
  QVERIFY2(b != nullptr, ANome);
  b->click();
}

void AoAbrirModal(std::function<void(QWidget*)> AAcao) {
  QWidget* LAnterior = QApplication::activeModalWidget();
  auto* LTimer = new QTimer;
  LTimer->setInterval(5);
  QObject::connect(LTimer, &QTimer::timeout, [LTimer, LAnterior, AAcao] {
    QWidget* LJanela = QApplication::activeModalWidget();
    if (LJanela == nullptr || LJanela == LAnterior || !LJanela->isVisible()) return;
    LTimer->stop();
    LTimer->deleteLater();
    QPointer<QWidget> LAberta = LJanela;
    AAcao(LJanela);
    // A check that failed inside AAcao returns early: close the window so the test goes on.
    if (LAberta && LAberta->isVisible()) LAberta->close();
  });
  LTimer->start();
}

} // namespace vc::test
