#pragma once
// The user editor "Cadastro de usuário": names, password with confirmation (stored as a
// SHA-256 digest) and validity date.

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace vc {
class TUsuario;
}

namespace vc::ui {

class TUsuarioCadView : public QDialog {
  Q_OBJECT
public:
  explicit TUsuarioCadView(QWidget* AOwner);
  // AObrigarSenha: a password must be set (new user or clone).
  void SetUsuario(const TUsuario* AUsuario, bool AObrigarSenha);
  void GetUsuario(TUsuario& AUsuario) const;
  // Salvar: refuses a confirmation that differs while "Alterar senha" is checked.
  void Salvar();
  bool ObrigarSenha() const { return FObrigarSenha; }

private:
  bool FObrigarSenha = false;
  QLineEdit* EditNomeUsuario;
  QLineEdit* EditNomePessoa;
  QCheckBox* CheckBoxAlterarSenha;
  QLineEdit* EditSenha;
  QLineEdit* EditSenhaConfirmacao;
  QDateEdit* DateTimePickerValidade;
  QPushButton* ButtonSalvar;
  QPushButton* ButtonCancelar;
};

} // namespace vc::ui
