/*
 * Builds the general settings dialog over one connection configuration. The constructor lays out
 * the log level combo and the notification e-mail group, loads both from AConfigServidor and wires
 * the buttons. Salvar copies the three values back into that same configuration, calls its
 * SalvarConfigServidor and closes with accept. Cancelar rejects without writing anything. The
 * e-mail lookup is enabled only while "Enviar email" is checked, a rule applied on each toggle and
 * once after loading.
 */
#include "ui/ubConfiguracoesGeraisIntegradorView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/ubIntegrador.h"
#include "store/ubConexaoDBConfig.h"
#include "ui/ubEmailLookup.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubTela.h"
#include "ui/ubUIUtils.h"

namespace vc::ui {

TConfiguracoesGeraisIntegradorView::TConfiguracoesGeraisIntegradorView(
    QWidget* AOwner, TSession& ASessao, TConexaoDBConfig& AConfigServidor,
    TDbConnection* AConnection)
    : QDialog(AOwner), FSessao(ASessao), FConfigServidor(AConfigServidor),
      FConnection(AConnection) {
  setObjectName("TConfiguracoesGeraisIntegradorView");
  setWindowTitle("Configurações gerais");
  auto* LLayout = new QVBoxLayout(this);

  GroupBoxServidorBI = new QGroupBox("Servidor BI", this);
  auto* LBI = new QFormLayout(GroupBoxServidorBI);
  auto* LHost = new QLineEdit(GroupBoxServidorBI);
  auto* LTimeout = new QLineEdit(GroupBoxServidorBI);
  auto* LLabelHost = new QLabel("Host", GroupBoxServidorBI);
  auto* LLabelTimeout = new QLabel("Timeout (ms)", GroupBoxServidorBI);
  TUIUtils::Rotular(LLabelHost, LHost);
  TUIUtils::Rotular(LLabelTimeout, LTimeout);
  LBI->addRow(LLabelHost, LHost);
  LBI->addRow(LLabelTimeout, LTimeout);
  LLayout->addWidget(GroupBoxServidorBI);
  PanelHeaders = new QTableWidget(0, 2, this);
  LLayout->addWidget(PanelHeaders);

  auto* LGrupoLogs = new QGroupBox("Logs", this);
  auto* LLogs = new QFormLayout(LGrupoLogs);
  ComboBoxLogLevel = new QComboBox(LGrupoLogs);
  ComboBoxLogLevel->setObjectName("ComboBoxLogLevel");
  auto* LLabelNivel = new QLabel("Nível de logs", LGrupoLogs);
  TUIUtils::Rotular(LLabelNivel, ComboBoxLogLevel);
  LLogs->addRow(LLabelNivel, ComboBoxLogLevel);
  LLayout->addWidget(LGrupoLogs);

  auto* LGrupoEmail = new QGroupBox("Email para notificação", this);
  auto* LEmail = new QVBoxLayout(LGrupoEmail);
  CheckBoxEnviarEmail = new QCheckBox("Enviar email", LGrupoEmail);
  CheckBoxEnviarEmail->setObjectName("CheckBoxEnviarEmail");
  CheckBoxEnviarEmail->setAccessibleName("Enviar email");
  LEmail->addWidget(CheckBoxEnviarEmail);
  // The lookup draws into this empty panel, so the panel must exist inside the group before the
  // TEmailLookup is created on it further down.
  auto* LPainelLookup = new QWidget(LGrupoEmail);
  LPainelLookup->setObjectName("PanelEmailLookup");
  LEmail->addWidget(LPainelLookup);
  LLayout->addWidget(LGrupoEmail);
  LLayout->addStretch(1);

  auto* LFaixa = TUIUtils::FaixaSalvarCancelar(this, nullptr, ButtonSalvar, ButtonCancelar);
  LLayout->addLayout(LFaixa);

  FEmailLookup = std::make_unique<TEmailLookup>(LPainelLookup, FSessao);
  connect(ButtonSalvar, &QPushButton::clicked, this, Protegido(this, [this] { Salvar(); }));
  connect(ButtonCancelar, &QPushButton::clicked, this, [this] { reject(); });
  connect(CheckBoxEnviarEmail, &QCheckBox::toggled, this, [this] { AplicarRegraEmail(); });
  // The combo is filled from LogLevelNames first, because SetValorComboBox can only select the
  // configuration's current level among items that already exist.
  TUIUtils::InicializarComboBox(ComboBoxLogLevel, Textos(LogLevelNames));
  SetValorComboBox(ComboBoxLogLevel, FConfigServidor.LogLevel(), LogLevelNames);
  // The BI server and the custom headers are not edited here.
  GroupBoxServidorBI->hide();
  PanelHeaders->hide();
  setMinimumWidth(480);
  // toggled fires only when the state changes, so loading an unchecked value emits nothing. That
  // is why AplicarRegraEmail is called explicitly after the lookup is set.
  CheckBoxEnviarEmail->setChecked(FConfigServidor.EmailNotificacao());
  FEmailLookup->SetObject(FConfigServidor.EmailId());
  AplicarRegraEmail();
  // Sizing happens after the BI group and the headers table are hidden, so the dialog fits only
  // the visible groups before CaberNaTela runs.
  adjustSize();
  CaberNaTela(this);
}

TConfiguracoesGeraisIntegradorView::~TConfiguracoesGeraisIntegradorView() = default;

void TConfiguracoesGeraisIntegradorView::AplicarRegraEmail() {
  FEmailLookup->SetEnabled(CheckBoxEnviarEmail->isChecked());
}

void TConfiguracoesGeraisIntegradorView::Salvar() {
  // The values go into the configuration before SalvarConfigServidor is called. If that call
  // throws, accept is never reached: the dialog stays open, but the configuration object already
  // holds the new values.
  FConfigServidor.SetLogLevel(GetValorComboBox<TLogLevel>(ComboBoxLogLevel, LogLevelNames));
  FConfigServidor.SetEmailNotificacao(CheckBoxEnviarEmail->isChecked());
  FConfigServidor.SetEmailId(FEmailLookup->GetIdObject());
  FConfigServidor.SalvarConfigServidor();
  accept();
}

} // namespace vc::ui
