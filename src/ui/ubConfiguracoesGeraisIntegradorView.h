#pragma once
// The general settings dialog "Configurações gerais": log level and the notification e-mail
// of the first connection configuration. The BI server group and the headers area are
// hidden and never written here.

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace vc {
class TConexaoDBConfig;
class TDbConnection;
class TSession;
} // namespace vc

namespace vc::ui {

class TEmailLookup;

class TConfiguracoesGeraisIntegradorView : public QDialog {
  Q_OBJECT
public:
  // AConfigServidor: a configuration of ASessao's, whose accounts the e-mail lookup offers.
  TConfiguracoesGeraisIntegradorView(QWidget* AOwner, TSession& ASessao,
                                     TConexaoDBConfig& AConfigServidor, TDbConnection* AConnection);
  ~TConfiguracoesGeraisIntegradorView() override;
  void Salvar();
  TEmailLookup& EmailLookup() const { return *FEmailLookup; }
  // The database connection opened for this dialog by the main window.
  TDbConnection* Connection() const { return FConnection; }

private:
  void AplicarRegraEmail();

  TSession& FSessao;
  TConexaoDBConfig& FConfigServidor;
  TDbConnection* FConnection;
  std::unique_ptr<TEmailLookup> FEmailLookup;
  QComboBox* ComboBoxLogLevel;
  QCheckBox* CheckBoxEnviarEmail;
  QGroupBox* GroupBoxServidorBI;
  QWidget* PanelHeaders;
  QPushButton* ButtonSalvar;
  QPushButton* ButtonCancelar;
};

} // namespace vc::ui
