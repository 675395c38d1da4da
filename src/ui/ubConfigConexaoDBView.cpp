/*
 * Edits, in a dialog, the database settings (TConexaoDBConfig) that belong to one connection.
 * SetConnection must run before exec: it finds the settings by the connection's name, or for a new
 * connection adds fresh PostgreSQL settings to the session. CarregarControles then copies the
 * settings into the widgets, and GravarControles copies the widgets back. Salvar copies the
 * widgets back and saves the session's settings; Testar copies them back and opens a throwaway
 * connection in the background. GetConnection gives the caller only the chosen name, because the
 * settings themselves live in the session.
 */
#include "ui/ubConfigConexaoDBView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "db/uDatabase.h"
#include "store/uVManager.h"
#include "store/ubSession.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubMessageBox.h"
#include "ui/ubOperacaoLonga.h"
#include "ui/ubTela.h"
#include "ui/ubUIUtils.h"

namespace vc::ui {

namespace {
// The connection test's time limit in milliseconds. It is shared by every dialog and changed only
// through SetTempoLimiteTeste.
int GTempoLimiteTeste = 20000;
} // namespace

void TConfigConexaoDBView::SetTempoLimiteTeste(int AMs) { GTempoLimiteTeste = AMs; }

TConfigConexaoDBView::TConfigConexaoDBView(QWidget* AOwner, TSession& ASessao)
    : QDialog(AOwner), FSessao(ASessao) {
  setObjectName("TConfigConexaoDBView");
  setWindowTitle("Configurações de conexão");
  setMinimumSize(388, 364);
  auto* LLayout = new QVBoxLayout(this);
  auto* LForm = new QFormLayout;
  LForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  LLayout->addLayout(LForm);

  LabeledEditId = TUIUtils::NovoCampo<QLineEdit>(this, LForm, "LabeledEditId", "Id:");
  // The id is shown but never typed: the field is disabled, read-only and out of the tab order.
  LabeledEditId->setEnabled(false);
  LabeledEditId->setReadOnly(true);
  LabeledEditId->setFocusPolicy(Qt::NoFocus);
  ComboBoxNomeConexao =
      TUIUtils::NovoCampo<QComboBox>(this, LForm, "ComboBoxNomeConexao", "Conexao:");
  // The name is free text, with the registry's names offered as choices; NoInsert keeps typed
  // names out of the item list.
  ComboBoxNomeConexao->setEditable(true);
  ComboBoxNomeConexao->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxNomeConexao->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  ComboBoxDriverID = TUIUtils::NovoCampo<QComboBox>(this, LForm, "ComboBoxDriverID", "Driver:");
  EditDatabase = TUIUtils::NovoCampo<QLineEdit>(this, LForm, "EditDatabase", "Database:");
  EditUserName = TUIUtils::NovoCampo<QLineEdit>(this, LForm, "EditUserName", "User_name:");
  EditPassword = TUIUtils::NovoCampo<QLineEdit>(this, LForm, "EditPassword", "Password:");
  EditPassword->setEchoMode(QLineEdit::Password);
  EditSchema = TUIUtils::NovoCampo<QLineEdit>(this, LForm, "EditSchema", "Schema:");
  auto* LRegua = new QFrame(this);
  LRegua->setFrameShape(QFrame::HLine);
  LRegua->setFrameShadow(QFrame::Sunken);
  LForm->addRow(LRegua);
  EditHost = TUIUtils::NovoCampo<QLineEdit>(this, LForm, "EditHost", "Server/Host:");
  // These are defaults for a server connection; SetConnection overwrites them through
  // CarregarControles.
  EditHost->setText("127.0.0.1");
  EditPort = TUIUtils::NovoCampo<QLineEdit>(this, LForm, "EditPort", "Port:");
  EditPort->setText("5432");
  CheckBoxMonitorDB = new QCheckBox("Monitor", this);
  CheckBoxMonitorDB->setObjectName("CheckBoxMonitorDB");
  CheckBoxMonitorDB->setAccessibleName("Monitor");
  CheckBoxPooledPrincipal = new QCheckBox("Pooled", this);
  CheckBoxPooledPrincipal->setObjectName("CheckBoxPooledPrincipal");
  CheckBoxPooledPrincipal->setAccessibleName("Pooled");
  // Both boxes are disabled, so they only show the stored flags, yet GravarControles still copies
  // their state back into the settings.
  for (QCheckBox* c : {CheckBoxMonitorDB, CheckBoxPooledPrincipal}) {
    c->setEnabled(false);
    LForm->addRow(QString(), c);
  }
  LLayout->addStretch(1);

  ButtonTestar = new QPushButton("Testar", this);
  ButtonTestar->setObjectName("ButtonTestar");
  ButtonTestar->setMinimumSize(75, 25);
  auto* LFaixa = TUIUtils::FaixaSalvarCancelar(this, ButtonTestar, ButtonSalvar, ButtonCancelar);
  LLayout->addLayout(LFaixa);

  // The driver items must follow the order of TDriverIDConexaoDB, because CarregarControles and
  // GravarControles convert between combo index and enum value with a plain cast.
  TUIUtils::InicializarComboBox(ComboBoxDriverID, Textos(DriverIDConexaoDBTexto));
  QStringList LNomes;
  for (const std::string& n : FSessao.Manager().Registry().Names())
    LNomes << QString::fromStdString(n);
  TUIUtils::InicializarComboBox(ComboBoxNomeConexao, LNomes);

  connect(ComboBoxNomeConexao, &QComboBox::activated, this, Protegido(this, [this] {
            // For an existing connection, the picked name is set on its settings and the fields
            // are reloaded from them. A new connection ignores the pick until GravarControles
            // copies the name.
            if (FNovo || FConexaoDBConfig == nullptr) return;
            FConexaoDBConfig->SetNomeConexao(ComboBoxNomeConexao->currentText().toStdString());
            CarregarControles();
          }));
  connect(ButtonTestar, &QPushButton::clicked, this, Protegido(this, [this] { Testar(); }));
  connect(ButtonSalvar, &QPushButton::clicked, this, Protegido(this, [this] { Salvar(); }));
  // Cancel only rejects the dialog, so SaveConexaoDBConfig is not run.
  connect(ButtonCancelar, &QPushButton::clicked, this, [this] { reject(); });
  CaberNaTela(this);
}

TConfigConexaoDBView::~TConfigConexaoDBView() = default;

void TConfigConexaoDBView::SetConnection(const TConnection* AConnection) {
  TSession& LSessao = FSessao;
  TConnection LTemporaria;
  if (AConnection != nullptr) {
    // Settings are matched by connection name, so a connection without matching settings throws
    // here, before the dialog is shown.
    FConexaoDBConfig = LSessao.ConexaoDBConfigList().GetConnection(AConnection->Name());
    if (FConexaoDBConfig == nullptr)
      throw EConfigConexaoDBViewException(Format("A conexão '%s' não tem configuração de banco de "
                                                 "dados. Feche o cadastro e abra-o de novo.",
                                                 AConnection->Name().c_str()));
  } else {
    // A new connection uses an empty local TConnection for the id and name shown, plus fresh
    // settings with id 0 and the PostgreSQL driver. The settings are added to the session at once,
    // so FConexaoDBConfig points into the session's list.
    FNovo = true;
    ComboBoxNomeConexao->clear();
    AConnection = &LTemporaria;
    auto LConfig = std::make_unique<TConexaoDBConfig>(LSessao.Manager(), 0);
    LConfig->SetNomeConexao({});
    LConfig->SetDriverID(TDriverIDConexaoDB::dbPostgreSQL);
    FConexaoDBConfig = &LSessao.AdicionarConexaoDBConfig(std::move(LConfig));
  }
  LabeledEditId->setText(QString::number(AConnection->Id()));
  ComboBoxNomeConexao->setCurrentText(QString::fromStdString(AConnection->Name()));
  FConexaoDBConfig->SetNomeConexao(ComboBoxNomeConexao->currentText().toStdString());
  CarregarControles();
}

void TConfigConexaoDBView::CarregarControles() {
  const TConexaoDBConfig& c = *FConexaoDBConfig;
  // This cast depends on the combo's items following the enum order, as set up in the constructor.
  ComboBoxDriverID->setCurrentIndex(static_cast<int>(c.DriverID()));
  EditDatabase->setText(QString::fromStdString(c.Database()));
  EditUserName->setText(QString::fromStdString(c.UserName()));
  EditPassword->setText(QString::fromStdString(c.Password()));
  EditHost->setText(QString::fromStdString(c.Host()));
  EditPort->setText(QString::number(c.Port()));
  EditSchema->setText(QString::fromStdString(c.Schema()));
  CheckBoxMonitorDB->setChecked(FConexaoDBConfig->MonitorDB().FAtivo);
  CheckBoxPooledPrincipal->setChecked(c.Pooled());
}

void TConfigConexaoDBView::GravarControles() {
  TConexaoDBConfig& c = *FConexaoDBConfig;
  c.SetNomeConexao(ComboBoxNomeConexao->currentText().toStdString());
  const int LDriver = ComboBoxDriverID->currentIndex();
  // currentIndex is -1 when no item is selected, and that case maps to dbNenhum instead of being
  // cast.
  c.SetDriverID(LDriver < 0 ? TDriverIDConexaoDB::dbNenhum
                            : static_cast<TDriverIDConexaoDB>(LDriver));
  c.SetDatabase(EditDatabase->text().toStdString());
  c.SetUserName(EditUserName->text().toStdString());
  c.SetPassword(EditPassword->text().toStdString());
  c.SetHost(EditHost->text().toStdString());
  bool LOk = false;
  // A port that is not a whole number, for example empty or "54a2", makes toInt fail and is stored
  // as 0.
  const int LPorta = EditPort->text().toInt(&LOk);
  c.SetPort(LOk ? LPorta : 0);
  c.SetSchema(EditSchema->text().toStdString());
  c.MonitorDB().FAtivo = CheckBoxMonitorDB->isChecked();
  c.SetPooled(CheckBoxPooledPrincipal->isChecked());
}

void TConfigConexaoDBView::Salvar() {
  // A name made only of spaces counts as empty. The throw leaves accept unreached, so the dialog
  // stays open with focus on the name.
  if (ComboBoxNomeConexao->currentText().trimmed().isEmpty()) {
    ComboBoxNomeConexao->setFocus();
    throw EConfigConexaoDBViewException("Nome da conexão não pode ser vazio.");
  }
  GravarControles();
  // The settings are saved through the session before the dialog closes; storing the connection
  // itself is left to the caller after exec returns.
  FSessao.SaveConexaoDBConfig();
  accept();
}

void TConfigConexaoDBView::GetConnection(TConnection& AConnection) const {
  AConnection.SetName(ComboBoxNomeConexao->currentText().toStdString());
}

void TConfigConexaoDBView::Testar() {
  GravarControles();
  // LDefinicao is a copy, so the Pooled and LoginTimeout values set below affect only this test,
  // not the stored settings.
  TDbDefinition LDefinicao = FConexaoDBConfig->ConnectionDef();
  // The test always opens a fresh, unpooled connection. A LoginTimeout already in the settings is
  // kept; otherwise the default 20000 ms gives 20000 / 1000 - 2 = 18 s, and any limit under 4000
  // ms gives the floor of 1 s.
  LDefinicao.SetParam("Pooled", "False");
  // The server is given a little less than our own limit, so its answer comes first.
  if (!LDefinicao.HasParam("LoginTimeout"))
    LDefinicao.SetParam("LoginTimeout", std::to_string(std::max(1, GTempoLimiteTeste / 1000 - 2)));
  try {
    // The lambda captures the definition by value, so the background work owns its own copy. The
    // open runs with GTempoLimiteTeste as its limit, and any std::exception from it is shown as an
    // error.
    ExecutarEmSegundoPlano(
        this, [LDefinicao] { TDbConnection::Open(LDefinicao); }, GTempoLimiteTeste);
  } catch (const std::exception& e) {
    TMessageBox::Error(this, QString::fromStdString(ExceptionMessage(e)));
    return;
  }
  // Reached only when the open returned without throwing.
  TMessageBox::Information(this, "Sucesso!!!");
}

} // namespace vc::ui
