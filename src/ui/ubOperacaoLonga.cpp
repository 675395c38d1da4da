/*
 * Runs an operation on a detached worker thread while this thread spins a local event loop that
 * checks a shared done flag every 10 ms, with the window disabled and a wait cursor shown. Both
 * sides share the job record, so the worker may outlive this call after a timeout.
 */
#include "ui/ubOperacaoLonga.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

namespace vc::ui {

namespace {
struct TTrabalho {
  std::function<void()> Operacao;
  std::exception_ptr Erro;
  std::atomic<bool> Terminado{false};
};
} // namespace

void ExecutarEmSegundoPlano(QWidget* AJanela, std::function<void()> AOperacao, int ATempoLimiteMs) {
  // Shared ownership keeps the job alive for a worker still running after the timeout has thrown.
  auto LTrabalho = std::make_shared<TTrabalho>();
  LTrabalho->Operacao = std::move(AOperacao);
  std::thread([LTrabalho] {
    try {
      LTrabalho->Operacao();
    } catch (...) {
      LTrabalho->Erro = std::current_exception();
    }
    LTrabalho->Operacao = nullptr;
    LTrabalho->Terminado = true;
  }).detach();

  QPointer<QWidget> LJanela = AJanela;
  const bool LHabilitada = LJanela && LJanela->isEnabled();
  if (LJanela) LJanela->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QEventLoop LLaco;
  QTimer LVerificacao;
  QElapsedTimer LRelogio;
  LRelogio.start();
  bool LEsgotado = false;
  QObject::connect(&LVerificacao, &QTimer::timeout, &LLaco, [&] {
    if (LTrabalho->Terminado) {
      LLaco.quit();
    } else if (ATempoLimiteMs > 0 && LRelogio.elapsed() >= ATempoLimiteMs) {
      LEsgotado = true;
      LLaco.quit();
    }
  });
  LVerificacao.start(10);
  // Skipped when the worker already finished; user input is held back while the loop runs.
  if (!LTrabalho->Terminado) LLaco.exec(QEventLoop::ExcludeUserInputEvents);
  LVerificacao.stop();
  QApplication::restoreOverrideCursor();
  if (LJanela) LJanela->setEnabled(LHabilitada);
  // The message rounds up, so a limit of 1500 ms reads as 2 seconds.
  if (LEsgotado && !LTrabalho->Terminado)
    throw ETempoEsgotado(
        Format("A operação não respondeu em %d segundos.", (ATempoLimiteMs + 999) / 1000));
  if (LTrabalho->Erro) std::rethrow_exception(LTrabalho->Erro);
}

} // namespace vc::ui
