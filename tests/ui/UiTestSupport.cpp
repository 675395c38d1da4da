#include "UiTestSupport.h"

#include <QTimer>

#include "store/uConnection.h"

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

void AoAbrirModal(std::function<void(QWidget*)> AAcao) {
  QWidget* LAnterior = QApplication::activeModalWidget();
  auto* LTimer = new QTimer;
  LTimer->setInterval(5);
  QObject::connect(LTimer, &QTimer::timeout, [LTimer, LAnterior, AAcao] {
    QWidget* LJanela = QApplication::activeModalWidget();
    if (LJanela == nullptr || LJanela == LAnterior || !LJanela->isVisible()) return;
    LTimer->stop();
    LTimer->deleteLater();
    AAcao(LJanela);
  });
  LTimer->start();
}

} // namespace vc::test
