#pragma once
// The e-mail account editor "Cadastro de Email", with the test message "Testar envio".

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vc {
class TEmail;
}

namespace vc::ui {

class TEmailCadView : public QDialog {
  Q_OBJECT
public:
  explicit TEmailCadView(QWidget* AOwner);
  // Loads an account (nothing: the defaults of a new one).
  void SetEmail(const TEmail* AEmail);
  // Writes the editor into the account (the identifier untouched). The port is converted
  // first, so a wrong one leaves the account as it was.
  void GetEmail(TEmail& AEmail) const;
  // Sends "Email de teste" with the values on screen.
  void TestarEnvio();

  // Gives up on a test message after this time (ms).
  static constexpr int KTempoLimiteEnvio = 60000;

private:
  void AplicarRegraTLS();
  std::int32_t Porta() const;

  QLineEdit* EditHost;
  QLineEdit* EditPorta;
  QLineEdit* EditConta;
  QLineEdit* EditUsuario;
  QLineEdit* EditSenha;
  QLineEdit* EditDestinatario;
  QCheckBox* CheckBoxUsaTLS;
  QLabel* LabelMetodoTLS;
  QComboBox* ComboBoxMetodoTLS;
  QLabel* LabelVersaoTLS;
  QComboBox* ComboBoxVersaoTLS;
  QPushButton* ButtonTestarEnvioEmail;
  QPushButton* ButtonSalvar;
  QPushButton* ButtonCancelar;
};

} // namespace vc::ui
