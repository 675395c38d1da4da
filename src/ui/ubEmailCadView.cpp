/*
 * Edits one e-mail account. SetEmail fills the controls from an account, or from a
 * default-constructed one. GetEmail writes them back. The dialog's own Salvar only accepts, so the
 * caller reads the values with GetEmail after exec returns. TestarEnvio builds sending parameters
 * straight from the screen and sends a fixed test message through ExecutarEmSegundoPlano, bounded
 * by KTempoLimiteEnvio. The TLS method and version controls are enabled only while "Usa TLS" is
 * checked.
 */
#include "ui/ubEmailCadView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "actions/uEmail.h"
#include "base/uDateUtils.h"
#include "store/ubEmail.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubOperacaoLonga.h"
#include "ui/ubTela.h"
#include "ui/ubUIUtils.h"

namespace vc::ui {

TEmailCadView::TEmailCadView(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("TEmailCadView");
  setWindowTitle("Cadastro de Email");
  setMinimumSize(635, 399);
  auto* LLayout = new QVBoxLayout(this);
  auto* LGrupo = new QGroupBox("Email", this);
  LLayout->addWidget(LGrupo, 1);
  auto* LForm = new QFormLayout(LGrupo);
  LForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

  EditHost = TUIUtils::NovoCampo(LGrupo, LForm, "EditHost", "Host");
  EditPorta = TUIUtils::NovoCampo(LGrupo, LForm, "EditPorta", "Porta");
  // The validator allows digits only, but it also allows empty text and numbers too long for int.
  // Porta still has to reject these cases.
  EditPorta->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), EditPorta));
  EditConta = TUIUtils::NovoCampo(LGrupo, LForm, "EditConta", "Conta");
  EditUsuario = TUIUtils::NovoCampo(LGrupo, LForm, "EditUsuario", "Usuário");
  EditSenha = TUIUtils::NovoCampo(LGrupo, LForm, "EditSenha", "Senha");
  EditSenha->setEchoMode(QLineEdit::Password);
  EditDestinatario = TUIUtils::NovoCampo(LGrupo, LForm, "EditDestinatario", "Destinatário");
  CheckBoxUsaTLS = new QCheckBox("Usa TLS", LGrupo);
  CheckBoxUsaTLS->setObjectName("CheckBoxUsaTLS");
  CheckBoxUsaTLS->setAccessibleName("Usa TLS");
  LForm->addRow(QString(), CheckBoxUsaTLS);
  ComboBoxMetodoTLS = new QComboBox(LGrupo);
  ComboBoxMetodoTLS->setObjectName("ComboBoxMetodoTLS");
  LabelMetodoTLS = new QLabel("Método TLS", LGrupo);
  TUIUtils::Rotular(LabelMetodoTLS, ComboBoxMetodoTLS);
  LForm->addRow(LabelMetodoTLS, ComboBoxMetodoTLS);
  ComboBoxVersaoTLS = new QComboBox(LGrupo);
  ComboBoxVersaoTLS->setObjectName("ComboBoxVersaoTLS");
  LabelVersaoTLS = new QLabel("Versão TLS", LGrupo);
  TUIUtils::Rotular(LabelVersaoTLS, ComboBoxVersaoTLS);
  LForm->addRow(LabelVersaoTLS, ComboBoxVersaoTLS);

  ButtonTestarEnvioEmail = new QPushButton("Testar envio", this);
  ButtonTestarEnvioEmail->setObjectName("ButtonTestarEnvioEmail");
  ButtonTestarEnvioEmail->setMinimumSize(93, 25);
  auto* LFaixa =
      TUIUtils::FaixaSalvarCancelar(this, ButtonTestarEnvioEmail, ButtonSalvar, ButtonCancelar);
  LLayout->addLayout(LFaixa);

  connect(ButtonSalvar, &QPushButton::clicked, this, [this] { accept(); });
  connect(ButtonCancelar, &QPushButton::clicked, this, [this] { reject(); });
  connect(CheckBoxUsaTLS, &QCheckBox::toggled, this, [this] { AplicarRegraTLS(); });
  connect(ButtonTestarEnvioEmail, &QPushButton::clicked, this,
          Protegido(this, [this] { TestarEnvio(); }));
  TUIUtils::InicializarComboBox(ComboBoxMetodoTLS, Textos(EmailTipoTexto));
  TUIUtils::InicializarComboBox(ComboBoxVersaoTLS, Textos(ProtocoloSegurancaTexto, 6));
  // Called once here because the box starts unchecked and never fires toggled, so the TLS combos
  // and labels start disabled.
  AplicarRegraTLS();
  CaberNaTela(this);
}

void TEmailCadView::AplicarRegraTLS() {
  const bool LUsa = CheckBoxUsaTLS->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{ComboBoxMetodoTLS, ComboBoxVersaoTLS,
                                                    LabelMetodoTLS, LabelVersaoTLS})
    w->setEnabled(LUsa);
}

void TEmailCadView::SetEmail(const TEmail* AEmail) {
  // A default-constructed account stands in for a null AEmail, so a new entry shows TEmail's
  // defaults, including its default port as a number.
  const TEmail LNovo;
  const TEmail& e = AEmail ? *AEmail : LNovo;
  EditHost->setText(QString::fromStdString(e.Host()));
  EditPorta->setText(QString::number(e.Porta()));
  EditConta->setText(QString::fromStdString(e.Conta()));
  EditUsuario->setText(QString::fromStdString(e.Usuario()));
  EditSenha->setText(QString::fromStdString(e.Senha()));
  EditDestinatario->setText(QString::fromStdString(e.Destinatario()));
  CheckBoxUsaTLS->setChecked(e.UsaTLS());
  SetValorComboBox(ComboBoxMetodoTLS, e.TipoTLS(), EmailTipoTexto);
  SetValorComboBox(ComboBoxVersaoTLS, e.VersaoTLS(), ProtocoloSegurancaTexto);
  // Reapplied because setChecked with an unchanged state emits no toggled signal, which would
  // otherwise leave the TLS controls stale.
  AplicarRegraTLS();
}

std::int32_t TEmailCadView::Porta() const {
  bool LOk = false;
  // toInt fails on "" and on out-of-range text such as "99999999999". In both cases the exception
  // quotes the field exactly as typed.
  const int LPorta = EditPorta->text().toInt(&LOk);
  if (!LOk)
    throw Exception(
        Format("'%s' não é um valor inteiro válido.", EditPorta->text().toStdString().c_str()));
  return LPorta;
}

void TEmailCadView::GetEmail(TEmail& AEmail) const {
  const std::int32_t LPorta = Porta();
  AEmail.SetHost(EditHost->text().toStdString());
  AEmail.SetPorta(LPorta);
  AEmail.SetConta(EditConta->text().toStdString());
  AEmail.SetUsuario(EditUsuario->text().toStdString());
  AEmail.SetSenha(EditSenha->text().toStdString());
  AEmail.SetDestinatario(EditDestinatario->text().toStdString());
  AEmail.SetUsaTLS(CheckBoxUsaTLS->isChecked());
  AEmail.SetTipoTLS(GetValorComboBox<TEmailTipo>(ComboBoxMetodoTLS, EmailTipoTexto));
  AEmail.SetVersaoTLS(
      GetValorComboBox<TProtocoloSeguranca>(ComboBoxVersaoTLS, ProtocoloSegurancaTexto));
}

// Works only from the on-screen values, never from a saved account. The port is parsed first, so a
// bad port throws before anything is sent.
void TEmailCadView::TestarEnvio() {
  TParametroConfiguracaoEmail LParametros;
  LParametros.SetServidorSMTP(EditHost->text().toStdString());
  LParametros.SetPorta(Porta());
  LParametros.SetConta(EditConta->text().toStdString());
  LParametros.SetUsuario(EditUsuario->text().toStdString());
  LParametros.SetSenha(EditSenha->text().toStdString());
  // The single "Usa TLS" box drives both the secure-connection flag and the TLS flag of the
  // parameters, and the parameters are marked active.
  LParametros.SetConexaoSegura(CheckBoxUsaTLS->isChecked());
  LParametros.SetUsaTLS(CheckBoxUsaTLS->isChecked());
  LParametros.SetTipoTLS(GetValorComboBox<TEmailTipo>(ComboBoxMetodoTLS, EmailTipoTexto));
  LParametros.SetProtocoloSeguranca(
      GetValorComboBox<TProtocoloSeguranca>(ComboBoxVersaoTLS, ProtocoloSegurancaTexto));
  LParametros.SetIsAtivo(TNaoSim::tSim);
  const std::string LConta = EditConta->text().toStdString();
  const std::string LPara = EditDestinatario->text().toStdString();
  // The lambda captures the parameters and both strings by value, so the background work uses its
  // own copies and never reads the widgets.
  ExecutarEmSegundoPlano(
      this,
      [LParametros, LConta, LPara] {
        TVEmail::New(&LParametros)
            ->De(LConta)
            .Para(LPara)
            .Assunto("Email de teste")
            .Corpo("Teste de envio de email por aplicativo Varentim.")
            .Data(Now())
            .Enviar();
      },
      KTempoLimiteEnvio);
}

} // namespace vc::ui
