/*
 * Builds and runs the modal user editor: the constructor lays out the two name fields, an "Alterar
 * senha" checkbox, two masked password fields and a validity date, then wires Salvar to the save
 * button and reject to Cancel. Callers load it with SetUsuario, run it, and on acceptance read it
 * back with GetUsuario. Salvar only checks that the two password fields match while the checkbox
 * is on, then accepts. Validity is kept as a day count from KDataZero, where a count of zero or
 * less means no expiry.
 */
#include "ui/ubUsuarioCadView.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "base/uException.h"
#include "base/ubEncryptUtils.h"
#include "store/ubUsuario.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubTela.h"
#include "ui/ubUIUtils.h"

namespace vc::ui {

namespace {
// The zero date, the least the field takes: a user without expiry (stored as no value).
const QDate KDataZero(1899, 12, 30);
// The placeholder shown for a stored password (one asterisk).
const QString KSenhaGuardada = "-";

} // namespace

TUsuarioCadView::TUsuarioCadView(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("TUsuarioCadView");
  setWindowTitle("Cadastro de usuário");
  setMinimumSize(635, 290);
  auto* LLayout = new QVBoxLayout(this);
  auto* LGrupo = new QGroupBox("Usuário", this);
  LLayout->addWidget(LGrupo, 1);
  auto* LForm = new QFormLayout(LGrupo);
  LForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  EditNomeUsuario = TUIUtils::NovoCampo(LGrupo, LForm, "EditNomeUsuario", "Nome de usuário");
  EditNomePessoa = TUIUtils::NovoCampo(LGrupo, LForm, "EditNomePessoa", "Nome da pessoa");
  CheckBoxAlterarSenha = new QCheckBox("Alterar senha", LGrupo);
  CheckBoxAlterarSenha->setObjectName("CheckBoxAlterarSenha");
  CheckBoxAlterarSenha->setAccessibleName("Alterar senha");
  LForm->addRow(QString(), CheckBoxAlterarSenha);
  EditSenha = TUIUtils::NovoCampo(LGrupo, LForm, "EditSenha", "Senha");
  EditSenhaConfirmacao =
      TUIUtils::NovoCampo(LGrupo, LForm, "EditSenhaConfirmacao", "Confirmação de senha");
  for (QLineEdit* e : {EditSenha, EditSenhaConfirmacao})
    e->setEchoMode(QLineEdit::Password);
  DateTimePickerValidade = new QDateEdit(LGrupo);
  DateTimePickerValidade->setObjectName("DateTimePickerValidade");
  DateTimePickerValidade->setCalendarPopup(true);
  DateTimePickerValidade->setDisplayFormat("dd/MM/yyyy");
  // The minimum date is also the "no expiry" value, because QDateEdit shows the special value text
  // whenever the date equals its minimum.
  DateTimePickerValidade->setMinimumDate(KDataZero);
  // No expiry shows an empty field (an empty special text would switch it off).
  DateTimePickerValidade->setSpecialValueText(" ");
  auto* LLabelValidade = new QLabel("Validade", LGrupo);
  TUIUtils::Rotular(LLabelValidade, DateTimePickerValidade);
  LForm->addRow(LLabelValidade, DateTimePickerValidade);

  auto* LFaixa = TUIUtils::FaixaSalvarCancelar(this, nullptr, ButtonSalvar, ButtonCancelar);
  LLayout->addLayout(LFaixa);
  // On a mismatch Salvar throws before accept() is reached, so the dialog stays open; the throw
  // goes through the Protegido wrapper.
  connect(ButtonSalvar, &QPushButton::clicked, this, Protegido(this, [this] { Salvar(); }));
  connect(ButtonCancelar, &QPushButton::clicked, this, [this] { reject(); });
  CaberNaTela(this);
}

// Every field is cleared first so a reused dialog carries nothing over. With AObrigarSenha the
// checkbox is forced on and locked, so GetUsuario always rewrites the password.
void TUsuarioCadView::SetUsuario(const TUsuario* AUsuario, bool AObrigarSenha) {
  FObrigarSenha = AObrigarSenha;
  CheckBoxAlterarSenha->setChecked(AObrigarSenha);
  CheckBoxAlterarSenha->setEnabled(!AObrigarSenha);
  for (QLineEdit* e : {EditNomeUsuario, EditNomePessoa, EditSenha, EditSenhaConfirmacao})
    e->clear();
  DateTimePickerValidade->setDate(KDataZero);
  // A null user, as for a new one, leaves the form empty with no expiry.
  if (AUsuario == nullptr) return;
  EditNomeUsuario->setText(QString::fromStdString(AUsuario->NomeUsuario()));
  EditNomePessoa->setText(QString::fromStdString(AUsuario->NomePessoa()));
  // The stored digest is never put in the field; only a placeholder shows that one exists.
  if (!AUsuario->Senha().empty()) EditSenha->setText(KSenhaGuardada);
  // Validity is a fractional day count from KDataZero, and floor drops the fraction: for example,
  // 45000.75 becomes the date 45000 days after 30/12/1899.
  if (AUsuario->Validade() > 0)
    DateTimePickerValidade->setDate(
        KDataZero.addDays(static_cast<qint64>(std::floor(AUsuario->Validade()))));
}

// Only a checked "Alterar senha" compares the fields; with it unchecked any text passes, since
// GetUsuario then ignores both password fields.
void TUsuarioCadView::Salvar() {
  if (CheckBoxAlterarSenha->isChecked() && EditSenha->text() != EditSenhaConfirmacao->text())
    throw Exception("A confirmação da senha não é igual a senha. Revise.");
  accept();
}

void TUsuarioCadView::GetUsuario(TUsuario& AUsuario) const {
  AUsuario.SetNomeUsuario(EditNomeUsuario->text().toStdString());
  AUsuario.SetNomePessoa(EditNomePessoa->text().toStdString());
  // A date at the minimum gives 0 days and is stored as 0, meaning no expiry; 31/12/1899 gives 1.
  const qint64 LDias = KDataZero.daysTo(DateTimePickerValidade->date());
  AUsuario.SetValidade(LDias > 0 ? static_cast<TDateTime>(LDias) : 0);
  AUsuario.SetAlterarSenha(CheckBoxAlterarSenha->isChecked());
  // With the box checked, the password is first emptied and then set to the SHA-256 digest only if
  // the field has text, so an empty field stores no password. An unchecked box leaves the stored
  // password as it was.
  if (CheckBoxAlterarSenha->isChecked()) {
    AUsuario.SetSenha({});
    if (!EditSenha->text().isEmpty())
      AUsuario.SetSenha(THashUtils::SHA256(EditSenha->text().toStdString()));
  }
}

} // namespace vc::ui
