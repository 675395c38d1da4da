#pragma once
// The run window: runs a copy of a process on a worker thread and shows, live, the log
// lines of the run (INFO and up), the current action and the elapsed time, with "Parar" to
// stop it. At the end it reports like a run from the list ("Processo[%d] executado.", or the
// error raised out of the run through the error handler) and stays open for reading.

#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "base/ubIntegrador.h"
#include "engine/ubAmbienteAcoes.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace vc {
class TProcesso;
class TProcessoExecutavel;
} // namespace vc

namespace vc::ui {

class TObservadorJanela;

class TExecucaoView : public QDialog {
  Q_OBJECT
public:
  // Copies AProcesso into a runnable process (a failing copy raises here). The run starts
  // when the window is first shown, with AServicos (the run environment's).
  TExecucaoView(QWidget* AOwner, const TProcesso& AProcesso, TServicosExecucao AServicos);
  // A run still going is asked to stop and waited for.
  ~TExecucaoView() override;

  bool EmExecucao() const { return FEmExecucao; }
  // Asks the run to stop ("Parar"); it ends at the next boundary or cancelled wait.
  void Parar();
  QPlainTextEdit* Linhas() const { return MemoLog; }
  QString AcaoAtual() const;
  // The colour of the lines and the state of a failure.
  static QColor CorErro() { return QColor(0xff, 0x5c, 0x5c); }

protected:
  void showEvent(QShowEvent* AEvento) override;
  void closeEvent(QCloseEvent* AEvento) override;
  void reject() override;

private:
  void Iniciar();
  // The run itself, on the worker thread: the run context, Executar, and what the run left.
  // An error raised out of it is handed to Terminar.
  void ExecutarProcesso();
  // Back on this thread once the worker is done.
  void Terminar(std::exception_ptr AErro);
  void AcrescentarLinha(const QString& ATexto, bool AErro);
  void AoAcaoIniciada(const QString& ATexto);
  void AoLinhaLog(double AMomento, int ALevel, const QString& AMensagem);
  void AtualizarTempo();

  std::unique_ptr<TProcessoExecutavel> FProcesso;
  const TServicosExecucao FServicos;
  std::unique_ptr<TObservadorJanela> FObservador;
  std::thread FThread;
  bool FIniciada = false;
  bool FEmExecucao = false;
  std::string FFalha; // the run's failure, "" when it succeeded (set by the worker)
  QElapsedTimer FRelogio;
  QTimer* FTimer;
  QLabel* LabelAcao;
  QLabel* LabelTempo;
  QPlainTextEdit* MemoLog;
  QPushButton* ButtonParar;
  QPushButton* ButtonFechar;
};

} // namespace vc::ui
