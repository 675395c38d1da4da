#pragma once
// The connection settings dialog "Configurações de conexão": one named connection with its
// database definition, and "Testar", which opens a real connection with the values on screen.

#include <QDialog>

#include "base/uException.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vc {
class TConnection;
class TConexaoDBConfig;
class TSession;
} // namespace vc

namespace vc::ui {

class EConfigConexaoDBViewException : public Exception {
public:
  using Exception::Exception;
};

class TConfigConexaoDBView : public QDialog {
  Q_OBJECT
public:
  // Edits a connection of ASessao.
  TConfigConexaoDBView(QWidget* AOwner, TSession& ASessao);
  ~TConfigConexaoDBView() override;
  // The session's connection to edit, or nothing to add one (a new configuration joins the
  // session's list at once). A connection without a configuration of its name raises.
  void SetConnection(const TConnection* AConnection);
  void GetConnection(TConnection& AConnection) const;
  void Salvar();
  // Opens and closes a connection with the values on screen; reports "Sucesso!!!" or the
  // database's own message.
  void Testar();
  TConexaoDBConfig* ConexaoDBConfig() const { return FConexaoDBConfig; }

  // A connection test gives up after this time (ms); the server is given a little less.
  static void SetTempoLimiteTeste(int AMs);

private:
  void CarregarControles();
  void GravarControles();

  TSession& FSessao;
  TConexaoDBConfig* FConexaoDBConfig = nullptr;
  bool FNovo = false;
  QLineEdit* LabeledEditId;
  QComboBox* ComboBoxNomeConexao;
  QComboBox* ComboBoxDriverID;
  QLineEdit* EditDatabase;
  QLineEdit* EditUserName;
  QLineEdit* EditPassword;
  QLineEdit* EditSchema;
  QLineEdit* EditHost;
  QLineEdit* EditPort;
  QCheckBox* CheckBoxMonitorDB;
  QCheckBox* CheckBoxPooledPrincipal;
  QPushButton* ButtonTestar;
  QPushButton* ButtonSalvar;
  QPushButton* ButtonCancelar;
};

} // namespace vc::ui
