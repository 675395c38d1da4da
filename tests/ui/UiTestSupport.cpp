/*
 * Holds the window tests' shared state: a file-level pointer to the newest TConfiguracaoUi, which
 * SessaoUi, AmbienteUi and ServicosUi read, and the run environment each configuration builds on
 * demand. Clicar and AoAbrirModal drive Qt widgets, the latter by polling the event loop for a
 * newly opened modal window.
 */
#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace vc::test {

namespace {
TConfiguracaoUi* GConfiguracao = nullptr; // the running test's, for SessaoUi
} // namespace

TConfiguracaoUi::TConfiguracaoUi() { GConfiguracao = this; }

TConfiguracaoUi::~TConfiguracaoUi() {
  // Cleared only while it still points here, so destroying an older configuration leaves a newer
  // one reachable.
  if (GConfiguracao == this) GConfiguracao = nullptr;
}

TSession& TConfiguracaoUi::Carregar() {
  if (!FAmbiente) FAmbiente = std::make_unique<TAmbienteExecucao>();
  FAmbiente->Sessao().Initialize();
  FAmbiente->Sessao().Load();
  return FAmbiente->Sessao();
}

TSession& TConfiguracaoUi::Reabrir() {
  // Freeing the environment first makes Carregar build a new one, as a restart would.
  FAmbiente.reset();
  return Carregar();
}

TAmbienteExecucao& TConfiguracaoUi::Ambiente() {
  if (!FAmbiente) FAmbiente = std::make_unique<TAmbienteExecucao>();
  return *FAmbiente;
}

// These three need a live TConfiguracaoUi; with none the pointer is null.
TAmbienteExecucao& AmbienteUi() { return GConfiguracao->Ambiente(); }

TSession& SessaoUi() { return GConfiguracao->Sessao(); }

const TServicosExecucao& ServicosUi() { return GConfiguracao->Servicos(); }

void Clicar(QWidget* AJanela, const char* ANome) {
  auto* b = AJanela->findChild<QAbstractButton*>(ANome);
  QVERIFY2(b != nullptr, ANome);
  b->click();
}

void AoAbrirModal(std::function<void(QWidget*)> AAcao) {
  // The modal active now is remembered, so only one opened later triggers AAcao.
  QWidget* LAnterior = QApplication::activeModalWidget();
  auto* LTimer = new QTimer;
  LTimer->setInterval(5);
  QObject::connect(LTimer, &QTimer::timeout, [LTimer, LAnterior, AAcao] {
    QWidget* LJanela = QApplication::activeModalWidget();
    // Polled every 5 ms; the timer stops and is deleted at the first new visible modal, so AAcao
    // runs once.
    if (LJanela == nullptr || LJanela == LAnterior || !LJanela->isVisible()) return;
    LTimer->stop();
    LTimer->deleteLater();
    // Becomes null if AAcao deletes the window, which skips the close below.
    QPointer<QWidget> LAberta = LJanela;
    AAcao(LJanela);
    // A check that failed inside AAcao returns early: close the window so the test goes on.
    if (LAberta && LAberta->isVisible()) LAberta->close();
  });
  LTimer->start();
}

} // namespace vc::test
