/*
 * Builds the main window: a 2-column grid of five buttons that open the settings and registries, a
 * manual backup button and a status bar with the version and a help hint. Each button's action
 * runs through Protegido, so an exception such as the one from AbrirConfigurarIntegrador is
 * handled there. Every window it opens is modal and gets the session of FAmbiente. F1 is caught by
 * an application-wide event filter, which is installed in the constructor and removed in the
 * destructor.
 */
#include "ui/ubMainView.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>

#include "db/uDatabase.h"
#include "execucao/ubAmbienteExecucao.h"
#include "store/ubBackupExecutor.h"
#include "store/ubSession.h"
#include "ui/ubConfigConexaoDBGridView.h"
#include "ui/ubConfiguracoesGeraisIntegradorView.h"
#include "ui/ubEmailGridView.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubHelpView.h"
#include "ui/ubMessageBox.h"
#include "ui/ubOperacaoLonga.h"
#include "ui/ubProcessoGridView.h"
#include "ui/ubTela.h"
#include "ui/ubUsuarioGridView.h"

namespace vc::ui {

namespace {
// Opens a window modally, owned by the main window, and frees it when it closes.
template <typename TJanela, typename... TArgs> void AbrirModal(QWidget* AOwner, TArgs&&... AArgs) {
  // Lives on the stack, so the window is destroyed as soon as exec returns.
  TJanela LJanela(AOwner, std::forward<TArgs>(AArgs)...);
  LJanela.exec();
}
} // namespace

TBussinessIntelligenceView::TBussinessIntelligenceView(TAmbienteExecucao& AAmbiente,
                                                       std::span<const TComandoAjuda> AComandos,
                                                       QWidget* AOwner)
    : QWidget(AOwner), FAmbiente(AAmbiente), FComandos(AComandos) {
  setObjectName("TBussinessIntelligenceView");
  setWindowTitle("Varentim Connect");
  // Appends an edition suffix to the window title.
  setWindowTitle(windowTitle() + " - Community Version");
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowTitleHint);

  TSession& LSessao = FAmbiente.Sessao();
  // Initialize and then Load come before the version label, which reads Liberacao and Troca from
  // the session.
  LSessao.Initialize();
  LSessao.Load();

  auto* LLayout = new QVBoxLayout(this);
  LLayout->setContentsMargins(0, 0, 0, 0);
  LLayout->setSpacing(0);

  FGridPanel = new QWidget(this);
  FGridPanel->setObjectName("FGridPanel");
  auto* LGrade = new QGridLayout(FGridPanel);
  LGrade->setContentsMargins(6, 6, 6, 6);
  for (int c = 0; c < 2; ++c)
    LGrade->setColumnStretch(c, 1);
  // Four equal rows: the five buttons fill cells (0,0), (0,1), (1,0), (1,1) and (2,0), and the
  // rest stays empty.
  for (int r = 0; r < 4; ++r)
    LGrade->setRowStretch(r, 1);
  LLayout->addWidget(FGridPanel, 1);

  FButtonConfiguracaoDB = NovoBotao("FButtonConfiguracaoDB", "Configuração de BD",
                                    &TBussinessIntelligenceView::AbrirConfiguracaoDB);
  FButtonConfigurarIntegrador = NovoBotao("FButtonConfigurarIntegrador", "Configurar Integrador",
                                          &TBussinessIntelligenceView::AbrirConfigurarIntegrador);
  FButtonCadastrarEmails = NovoBotao("FButtonCadastrarEmails", "Cadastrar emails",
                                     &TBussinessIntelligenceView::AbrirCadastrarEmails);
  FButtonCadastrarProcessos = NovoBotao("FButtonCadastrarProcessos", "Cadastrar processos",
                                        &TBussinessIntelligenceView::AbrirCadastrarProcessos);
  FButtonCadastrarUsuarios = NovoBotao("FButtonCadastrarUsuarios", "Cadastrar usuários API",
                                       &TBussinessIntelligenceView::AbrirCadastrarUsuarios);
  int LCelula = 0;
  for (QPushButton* b : {FButtonConfiguracaoDB, FButtonConfigurarIntegrador, FButtonCadastrarEmails,
                         FButtonCadastrarProcessos, FButtonCadastrarUsuarios}) {
    // Buttons are made with the window as parent and moved into the grid panel here.
    b->setParent(FGridPanel);
    LGrade->addWidget(b, LCelula / 2, LCelula % 2);
    ++LCelula;
  }

  FButtonBackupManual = NovoBotao("FButtonBackupManual", "Fazer backup manual",
                                  &TBussinessIntelligenceView::FazerBackupManual);
  FButtonBackupManual->setFixedHeight(80);
  auto* LLinhaBackup = new QHBoxLayout;
  LLinhaBackup->setContentsMargins(12, 3, 12, 6);
  LLinhaBackup->addWidget(FButtonBackupManual);
  LLayout->addLayout(LLinhaBackup);

  PanelBottom = new QWidget(this);
  PanelBottom->setObjectName("PanelBottom");
  PanelBottom->setMinimumHeight(18);
  auto* LStatus = new QHBoxLayout(PanelBottom);
  LStatus->setContentsMargins(4, 0, 4, 0);
  LabelVersao = new QLabel("v0.0", PanelBottom);
  LabelVersao->setObjectName("LabelVersao");
  LabelHelp = new QLabel("* Pressione F1 para ajuda", PanelBottom);
  LabelHelp->setObjectName("LabelHelp");
  QFont LFonte = LabelHelp->font();
  // One point smaller than the default font, but never below 7.5 pt.
  LFonte.setPointSizeF(std::max(7.5, LFonte.pointSizeF() - 1));
  LabelHelp->setFont(LFonte);
  LStatus->addWidget(LabelVersao);
  LStatus->addStretch(1);
  LStatus->addWidget(LabelHelp);
  LLayout->addWidget(PanelBottom);

  LabelVersao->setText(QString::asprintf("v%d.%d", LSessao.Liberacao(), LSessao.Troca()));

  // The window sees F1 before its controls.
  qApp->installEventFilter(this);

  // Fixed size of at least 584×411, fitted to the screen and then centred on the primary screen's
  // available area.
  const QSize LTamanho = sizeHint().expandedTo(QSize(584, 411));
  setFixedSize(LTamanho);
  CaberNaTela(this);
  if (const QScreen* LTela = QGuiApplication::primaryScreen())
    move(LTela->availableGeometry().center() - rect().center());
}

TBussinessIntelligenceView::~TBussinessIntelligenceView() { qApp->removeEventFilter(this); }

QPushButton* TBussinessIntelligenceView::NovoBotao(const char* ANome, const QString& ACaption,
                                                   void (TBussinessIntelligenceView::*AAcao)()) {
  auto* LBotao = new QPushButton(ACaption, this);
  LBotao->setObjectName(ANome);
  LBotao->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The member-function pointer is called inside Protegido, so exceptions from the action do not
  // escape the click handler.
  connect(LBotao, &QPushButton::clicked, this,
          Protegido(this, [this, AAcao] { (this->*AAcao)(); }));
  return LBotao;
}

bool TBussinessIntelligenceView::eventFilter(QObject* AObjeto, QEvent* AEvento) {
  if (AEvento->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(AEvento)->key() == Qt::Key_F1) {
    auto* LWidget = qobject_cast<QWidget*>(AObjeto);
    // Only widgets whose top-level window is this one count; F1 in a modal dialog, which is its
    // own window, is left alone.
    if (LWidget != nullptr && LWidget->window() == this) {
      ExecutarProtegido(this, [this] { AbrirHelp(); });
      // The event is consumed so the focused control never sees it.
      return true;
    }
  }
  return QWidget::eventFilter(AObjeto, AEvento);
}

void TBussinessIntelligenceView::AbrirHelp() { AbrirModal<THelpView>(this, FComandos); }

void TBussinessIntelligenceView::AbrirConfiguracaoDB() {
  AbrirModal<TConfigConexaoDBGridView>(this, FAmbiente.Sessao());
}

void TBussinessIntelligenceView::AbrirConfigurarIntegrador() {
  TSession& LSessao = FAmbiente.Sessao();
  if (LSessao.ConexaoDBConfigList().empty())
    throw EBussinessIntelligenceView("Nenhuma conexão configurada! > Configuração de BD <");
  // The opening actions disable the DB settings button, and nothing here enables it again.
  FButtonConfiguracaoDB->setEnabled(false);
  TConexaoDBConfig& LConfig = *LSessao.ConexaoDBConfigList().front();
  TDbDefinition LDefinicao = LConfig.ConnectionDef();
  if (!LDefinicao.HasParam("LoginTimeout"))
    LDefinicao.SetParam("LoginTimeout", std::to_string(KTempoLimiteConexao / 1000 - 2));
  // The holder is shared with the background task, which stores the opened connection in it. It
  // lives until this method returns, after the dialog has closed.
  auto LConexao = std::make_shared<std::unique_ptr<TDbConnection>>();
  ExecutarEmSegundoPlano(
      this, [LConexao, LDefinicao] { *LConexao = TDbConnection::Open(LDefinicao); },
      KTempoLimiteConexao);
  AbrirModal<TConfiguracoesGeraisIntegradorView>(this, LSessao, LConfig, LConexao->get());
}

void TBussinessIntelligenceView::AbrirCadastrarEmails() {
  FButtonConfiguracaoDB->setEnabled(false);
  AbrirModal<TEmailGridView>(this, FAmbiente.Sessao());
}

void TBussinessIntelligenceView::AbrirCadastrarProcessos() {
  FButtonConfiguracaoDB->setEnabled(false);
  AbrirModal<TProcessoGridView>(this, FAmbiente.Sessao(), FAmbiente.Servicos());
}

void TBussinessIntelligenceView::AbrirCadastrarUsuarios() {
  FButtonConfiguracaoDB->setEnabled(false);
  AbrirModal<TUsuarioGridView>(this, FAmbiente.Sessao());
}

void TBussinessIntelligenceView::FazerBackupManual() {
  try {
    // Failures are reported in a message box instead of going to Protegido, and then the success
    // message is skipped.
    ExecutarBackup(true);
  } catch (const std::exception& e) {
    TMessageBox::Plain(
        this, QString::fromStdString("Não foi possível fazer o backup.\r\n" + ExceptionMessage(e)));
    return;
  }
  TMessageBox::Plain(this, "Backup efetudo com sucesso!");
}

} // namespace vc::ui
