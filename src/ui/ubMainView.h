#pragma once
// The main window "Varentim Connect - Community Version": loads the session, shows the
// schema version, opens the registries and settings, takes manual backups and shows the
// help on F1 from any of its controls.

#include <QWidget>
#include <span>

#include "execucao/ubEntradaJanelas.h"

#include "base/uException.h"

class QLabel;
class QPushButton;

namespace vc {
class TAmbienteExecucao;
}

namespace vc::ui {

class EBussinessIntelligenceView : public Exception {
public:
  using Exception::Exception;
};

class TBussinessIntelligenceView : public QWidget {
  Q_OBJECT
public:
  // The main window of AAmbiente (the desktop's run environment): loads its session and
  // hands the session (and, to the process list, the run services) to the windows it opens.
  // AComandos: the command line's commands, which the help lists.
  explicit TBussinessIntelligenceView(TAmbienteExecucao& AAmbiente,
                                      std::span<const TComandoAjuda> AComandos = {},
                                      QWidget* AOwner = nullptr);
  ~TBussinessIntelligenceView() override;

  void AbrirConfiguracaoDB();
  void AbrirConfigurarIntegrador();
  void AbrirCadastrarEmails();
  void AbrirCadastrarProcessos();
  void AbrirCadastrarUsuarios();
  void FazerBackupManual();
  void AbrirHelp();

  // Opening the connection before the general settings gives up after this time (ms).
  static constexpr int KTempoLimiteConexao = 20000;

protected:
  bool eventFilter(QObject* AObjeto, QEvent* AEvento) override;

private:
  QPushButton* NovoBotao(const char* ANome, const QString& ACaption,
                         void (TBussinessIntelligenceView::*AAcao)());

  TAmbienteExecucao& FAmbiente;
  std::span<const TComandoAjuda> FComandos;
  QLabel* LabelHelp;
  QWidget* PanelBottom;
  QLabel* LabelVersao;
  QWidget* FGridPanel = nullptr;
  QPushButton* FButtonConfiguracaoDB = nullptr;
  QPushButton* FButtonConfigurarIntegrador = nullptr;
  QPushButton* FButtonCadastrarEmails = nullptr;
  QPushButton* FButtonCadastrarProcessos = nullptr;
  QPushButton* FButtonCadastrarUsuarios = nullptr;
  QPushButton* FButtonBackupManual = nullptr;
};

} // namespace vc::ui
