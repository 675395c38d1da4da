/*
 * Edits one process in a modal dialog: its name, a collapsible header of settings, the grid of
 * actions and the "Agendamento" page. SetProcesso fills the controls from a process, or from a
 * default-constructed one when given null, and keeps its own clones of the actions in
 * FProcessoAcaoList. Adding, editing, removing and moving actions change that list, and
 * RecarregarTabela then rebuilds the grid from it. Salvar runs every check and only then accepts
 * the dialog. GetProcesso writes the controls back, numbering the actions in grid order, and sets
 * several settings the dialog keeps hidden to the fixed values SetProcesso gave them.
 */
#include "ui/ubProcessoCadView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/ubFusoHorario.h"
#include "engine/ubProcesso.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoEnums.h"
#include "store/ubSession.h"
#include "ui/ubConnectionLookup.h"
#include "ui/ubDMResources.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubMessageBox.h"
#include "ui/ubProcessoAcaoCadView.h"
#include "ui/ubProcessoAgendaPagina.h"
#include "ui/ubTela.h"
#include "ui/ubUIUtils.h"

namespace vc::ui {

namespace {

// Height of the collapser strip, and also the header's fixed height while it is collapsed, so that
// only the button line is left showing.
constexpr int KAlturaCollapser = 18;

// A caption line above its control, filling APainel.
QLabel* Legenda(QWidget* APainel, const QString& ACaption, QWidget* AControle) {
  // Each panel passed here gets its own margin-free vertical layout with 1 pixel of spacing, so
  // the caption sits directly above its control.
  auto* LLayout = new QVBoxLayout(APainel);
  LLayout->setContentsMargins(0, 0, 0, 0);
  LLayout->setSpacing(1);
  return TUIUtils::Legendar(APainel, LLayout, AControle, ACaption);
}

// Shared by the field's caption and by Salvar's error message, so the message names the field
// exactly as the user sees it.
constexpr const char* KCaptionVariaveisApi = "Variáveis aceitas pela API";

// The names of "Variáveis aceitas pela API": separated by commas or blanks, each once, in
// their order. The first name the API would refuse goes to AInvalido.
std::vector<std::string> NomesVariaveis(const QString& ATexto, QString& AInvalido) {
  std::vector<std::string> LNomes;
  AInvalido.clear();
  // SkipEmptyParts means leading, trailing or doubled separators produce no empty names. Being
  // static, the pattern is built only once.
  static const QRegularExpression LSeparadores("[,\\s]+");
  for (const QString& n : ATexto.split(LSeparadores, Qt::SkipEmptyParts)) {
    const std::string LNome = n.toStdString();
    if (!NomeVariavelValido(LNome)) {
      if (AInvalido.isEmpty()) AInvalido = n;
    } else if (std::find(LNomes.begin(), LNomes.end(), LNome) == LNomes.end()) {
      // A linear search keeps the first occurrence of each name, so the result follows the order
      // the user typed.
      LNomes.push_back(LNome);
    }
  }
  return LNomes;
}

} // namespace

// Adds the panel to the parent's layout only if the parent already has one. Because
// PanelHeaderConteudo gets its layout before these calls, its panels stack in the order they are
// created.
QWidget* TProcessoCadView::NovoPainel(QWidget* AParent, const char* ANome) {
  auto* LPainel = new QWidget(AParent);
  LPainel->setObjectName(ANome);
  if (AParent->layout() != nullptr) AParent->layout()->addWidget(LPainel);
  return LPainel;
}

// The order of these steps matters. The Montar steps create the widgets and FaixaSalvarCancelar
// creates the Salvar/Cancelar buttons, and Conectar then connects all of them. PrepararCampos
// creates FMemTable and FConnectionLookup and fills the combo boxes, which the two rule calls
// after it read.
TProcessoCadView::TProcessoCadView(QWidget* AOwner, TSession& ASessao)
    : QDialog(AOwner), FSessao(ASessao) {
  setObjectName("TProcessoCadView");
  setWindowTitle("Processo");
  setMinimumSize(646, 660);
  resize(646, 700);
  auto* LLayout = new QVBoxLayout(this);
  LLayout->setContentsMargins(6, 6, 6, 6);
  LLayout->setSpacing(4);
  MontarNome(LLayout);
  MontarCabecalho(LLayout);
  MontarAcoes(LLayout);
  // Must run before Conectar, which connects ButtonSalvar and ButtonCancelar.
  LLayout->addLayout(TUIUtils::FaixaSalvarCancelar(this, nullptr, ButtonSalvar, ButtonCancelar));
  Conectar();
  PrepararCampos();
  AplicarRegraConsultaEmpresas();
  AplicarRegraFlagExecucao();
  CaberNaTela(this);
}

// "Nome" above everything.
void TProcessoCadView::MontarNome(QVBoxLayout* ALayout) {
  auto* LPanelNome = new QWidget(this);
  LPanelNome->setObjectName("PanelNome");
  EditNome = new QLineEdit(LPanelNome);
  EditNome->setObjectName("EditNome");
  Legenda(LPanelNome, "Nome", EditNome);
  ALayout->addWidget(LPanelNome);
}

// The header: the collapser line, the process settings, a flat line.
void TProcessoCadView::MontarCabecalho(QVBoxLayout* ALayout) {
  // PanelHeader holds the collapser line, the content panel and the bottom line. CollapseHeader
  // hides only PanelHeaderConteudo and fixes PanelHeader's height.
  PanelHeader = new QWidget(this);
  PanelHeader->setObjectName("PanelHeader");
  auto* LHeader = new QVBoxLayout(PanelHeader);
  LHeader->setContentsMargins(0, 0, 0, 0);
  LHeader->setSpacing(0);
  auto* LPanelHeaderCollapser = new QWidget(PanelHeader);
  LPanelHeaderCollapser->setObjectName("PanelHeaderCollapser");
  LPanelHeaderCollapser->setFixedHeight(KAlturaCollapser);
  auto* LLinhaCollapser = new QHBoxLayout(LPanelHeaderCollapser);
  LLinhaCollapser->setContentsMargins(0, 0, 0, 0);
  SpeedButtonHeaderCollapser = new QToolButton(LPanelHeaderCollapser);
  SpeedButtonHeaderCollapser->setObjectName("SpeedButtonHeaderCollapser");
  SpeedButtonHeaderCollapser->setText("^^^");
  SpeedButtonHeaderCollapser->setAutoRaise(true);
  SpeedButtonHeaderCollapser->setCursor(Qt::PointingHandCursor);
  SpeedButtonHeaderCollapser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  SpeedButtonHeaderCollapser->setFixedHeight(KAlturaCollapser);
  LLinhaCollapser->addWidget(SpeedButtonHeaderCollapser);
  LHeader->addWidget(LPanelHeaderCollapser);

  PanelHeaderConteudo = new QWidget(PanelHeader);
  PanelHeaderConteudo->setObjectName("PanelHeaderConteudo");
  auto* LConteudo = new QVBoxLayout(PanelHeaderConteudo);
  LConteudo->setContentsMargins(0, 2, 0, 4);
  LConteudo->setSpacing(4);
  LHeader->addWidget(PanelHeaderConteudo);

  EditDescricao = new QLineEdit;
  EditDescricao->setObjectName("EditDescricao");
  Legenda(NovoPainel(PanelHeaderConteudo, "PanelDescricao"), "Descrição", EditDescricao);

  // Left empty here. PrepararCampos hands it to TConnectionLookup, which puts the connection
  // lookup inside it.
  PanelConexaoConsultaEmpresas = NovoPainel(PanelHeaderConteudo, "PanelConexaoConsultaEmpresas");

  PanelConsultaEmpresas = NovoPainel(PanelHeaderConteudo, "PanelConsultaEmpresas");
  ComboBoxConsultaEmpresas = new QComboBox;
  ComboBoxConsultaEmpresas->setObjectName("ComboBoxConsultaEmpresas");
  LabelConsultaEmpresas =
      Legenda(PanelConsultaEmpresas, "Consulta de empresas", ComboBoxConsultaEmpresas);

  MemoFuncaoConsultaEmpresa = new QPlainTextEdit;
  MemoFuncaoConsultaEmpresa->setObjectName("MemoFuncaoConsultaEmpresa");
  MemoFuncaoConsultaEmpresa->setFixedHeight(52);
  MemoFuncaoConsultaEmpresa->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LabelFuncaoConsultaEmpresa =
      Legenda(NovoPainel(PanelHeaderConteudo, "PanelFuncaoConsultaEmpresas"),
              "Função da consulta de empresas", MemoFuncaoConsultaEmpresa);

  // Stays empty, and PrepararCampos hides it.
  PanelModulo = NovoPainel(PanelHeaderConteudo, "PanelModulo");

  PanelFlagExecucao = NovoPainel(PanelHeaderConteudo, "PanelFlagExecucao");
  ComboBoxFlagExecucao = new QComboBox;
  ComboBoxFlagExecucao->setObjectName("ComboBoxFlagExecucao");
  Legenda(PanelFlagExecucao, "Flag de execução", ComboBoxFlagExecucao);

  PanelConsultaFlagExecucao = NovoPainel(PanelHeaderConteudo, "PanelConsultaFlagExecucao");
  EditConsultaFlagExecucao = new QLineEdit;
  EditConsultaFlagExecucao->setObjectName("EditConsultaFlagExecucao");
  LabelConsultaFlagExecucao =
      Legenda(PanelConsultaFlagExecucao, "Consulta do flag de execução", EditConsultaFlagExecucao);

  ComboBoxEnvioEmail = new QComboBox;
  ComboBoxEnvioEmail->setObjectName("ComboBoxEnvioEmail");
  Legenda(NovoPainel(PanelHeaderConteudo, "PanelEnvioEmail"), "Envio de email", ComboBoxEnvioEmail);

  EditVariaveisApi = new QLineEdit;
  EditVariaveisApi->setObjectName("EditVariaveisApi");
  EditVariaveisApi->setPlaceholderText("nenhuma");
  EditVariaveisApi->setToolTip("Nomes separados por vírgula. Uma chamada da API só pode dar "
                               "valor a estas variáveis; as demais são recusadas.");
  Legenda(NovoPainel(PanelHeaderConteudo, "PanelVariaveisApi"), KCaptionVariaveisApi,
          EditVariaveisApi);

  CheckBoxServicoInterno =
      TUIUtils::NovaCaixa(PanelHeaderConteudo, "CheckBoxServicoInterno", "Serviço Interno");
  CheckBoxRetornarJSON =
      TUIUtils::NovaCaixa(PanelHeaderConteudo, "CheckBoxRetornarJSON", "Retornar JSON(Servidor)");
  CheckBoxTransacao =
      TUIUtils::NovaCaixa(PanelHeaderConteudo, "CheckBoxTransacao", "Executar em transação");
  CheckBoxExecucaoExclusiva =
      TUIUtils::NovaCaixa(PanelHeaderConteudo, "CheckBoxExecucaoExclusiva", "Execução exclusiva");
  CheckBoxExecucaoExclusiva->setToolTip(
      "Uma execução por vez deste processo, em todas as máquinas que usam esta configuração");
  // The check boxes go into the content layout after every panel, so they appear below "Variáveis
  // aceitas pela API".
  for (QCheckBox* c :
       {CheckBoxServicoInterno, CheckBoxRetornarJSON, CheckBoxTransacao, CheckBoxExecucaoExclusiva})
    LConteudo->addWidget(c);

  auto* LLinhaBaixo = new QFrame(PanelHeader);
  LLinhaBaixo->setFrameShape(QFrame::HLine);
  LLinhaBaixo->setFrameShadow(QFrame::Plain);
  LHeader->addWidget(LLinhaBaixo);
  ALayout->addWidget(PanelHeader);
}

// The pages: the actions (the grid and its strip of buttons), then the schedules.
void TProcessoCadView::MontarAcoes(QVBoxLayout* ALayout) {
  // Tab 0 holds the actions and tab 1 the schedules. Salvar switches to the schedule tab when a
  // schedule fails its check.
  PageControlActions = new QTabWidget(this);
  PageControlActions->setObjectName("PageControlActions");
  auto* LPagina = new QWidget(PageControlActions);
  auto* LPaginaLayout = new QVBoxLayout(LPagina);
  LPaginaLayout->setContentsMargins(4, 4, 4, 0);
  DBGridAcoes = new QTableView(LPagina);
  DBGridAcoes->setObjectName("DBGridAcoes");
  DBGridAcoes->setAccessibleName("Ações");
  // The grid is read-only. Actions are changed only through TProcessoAcaoCadView, and single-row
  // selection matches LinhaAtual, which every list command works on.
  DBGridAcoes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGridAcoes->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGridAcoes->setSelectionMode(QAbstractItemView::SingleSelection);
  // Row height follows the grid's font: text height plus 6 pixels.
  DBGridAcoes->verticalHeader()->setDefaultSectionSize(DBGridAcoes->fontMetrics().height() + 6);
  DBGridAcoes->horizontalHeader()->setStretchLastSection(true);
  LPaginaLayout->addWidget(DBGridAcoes, 1);
  auto* LPanelControles = new QWidget(LPagina);
  LPanelControles->setObjectName("PanelControles");
  LPanelControles->setFixedHeight(35);
  auto* LStrip = new QHBoxLayout(LPanelControles);
  LStrip->setContentsMargins(0, 4, 0, 4);
  LStrip->setSpacing(4);
  ButtonDown = TDMResources::CriarBotao(LPanelControles, TDMResources::imgDown, "ButtonDown",
                                        "Mover para baixo");
  ButtonUp =
      TDMResources::CriarBotao(LPanelControles, TDMResources::imgUp, "ButtonUp", "Mover para cima");
  ButtonEdit =
      TDMResources::CriarBotao(LPanelControles, TDMResources::imgEdit, "ButtonEdit", "Editar");
  ButtonRemove =
      TDMResources::CriarBotao(LPanelControles, TDMResources::imgRemove, "ButtonRemove", "Remover");
  ButtonAdd =
      TDMResources::CriarBotao(LPanelControles, TDMResources::imgAdd, "ButtonAdd", "Adicionar");
  // Up and down sit on the left; Editar, Remover and Adicionar sit on the right, past the stretch.
  LStrip->addWidget(ButtonDown);
  LStrip->addWidget(ButtonUp);
  LStrip->addStretch(1);
  for (QToolButton* b : {ButtonEdit, ButtonRemove, ButtonAdd})
    LStrip->addWidget(b);
  LPaginaLayout->addWidget(LPanelControles);
  PageControlActions->addTab(LPagina, "Ações");
  PaginaAgenda = new TProcessoAgendaPagina(PageControlActions);
  PageControlActions->addTab(PaginaAgenda, "Agendamento");
  PageControlActions->setCurrentIndex(0);
  ALayout->addWidget(PageControlActions, 1);
}

void TProcessoCadView::Conectar() {
  // Salvar accepts the dialog only after all of its checks pass, while Cancelar rejects it without
  // checking anything.
  connect(ButtonSalvar, &QPushButton::clicked, this, Protegido(this, [this] { Salvar(); }));
  connect(ButtonCancelar, &QPushButton::clicked, this, [this] { reject(); });
  connect(ButtonAdd, &QToolButton::clicked, this, Protegido(this, [this] { AdicionarAcao(); }));
  connect(ButtonEdit, &QToolButton::clicked, this, Protegido(this, [this] { EditarAcao(); }));
  connect(ButtonRemove, &QToolButton::clicked, this, Protegido(this, [this] { RemoverAcao(); }));
  connect(ButtonUp, &QToolButton::clicked, this, Protegido(this, [this] { MoverAcao(-1); }));
  connect(ButtonDown, &QToolButton::clicked, this, Protegido(this, [this] { MoverAcao(1); }));
  // The view reports a double click only over a data row.
  connect(DBGridAcoes, &QTableView::doubleClicked, this, Protegido(this, [this] { EditarAcao(); }));
  connect(ComboBoxConsultaEmpresas, &QComboBox::currentTextChanged, this,
          Protegido(this, [this] { AplicarRegraConsultaEmpresas(); }));
  connect(ComboBoxFlagExecucao, &QComboBox::currentTextChanged, this,
          Protegido(this, [this] { AplicarRegraFlagExecucao(); }));
  // The button toggles the header. CollapseHeader does nothing when asked for the state it is
  // already in.
  connect(SpeedButtonHeaderCollapser, &QToolButton::clicked, this,
          [this] { CollapseHeader(!FHeaderCollapsed); });
}

// The lists' items, the settings hidden in this edition, and the action grid's columns.
void TProcessoCadView::PrepararCampos() {
  // Only "Consulta personalizada" is offered for company queries, and only "Sempre" and "Consulta"
  // for the execution flag. SetProcesso forces both of these hidden combos to fixed values.
  TUIUtils::InicializarComboBox(ComboBoxEnvioEmail, Textos(ModoEnvioEmailDescricao));
  TUIUtils::InicializarComboBox(
      ComboBoxConsultaEmpresas,
      {QString::fromUtf8(
          ConsultaEmpresasDescricao[static_cast<size_t>(TConsultaEmpresas::cePersonalizada)])});
  TUIUtils::InicializarComboBox(
      ComboBoxFlagExecucao,
      {QString::fromUtf8(FlagExecucaoDescricao[static_cast<size_t>(TFlagExecucao::feSempre)]),
       QString::fromUtf8(FlagExecucaoDescricao[static_cast<size_t>(TFlagExecucao::feConsulta)])});

  // The static_cast entries give the braced list a single element type, QWidget*. Mixing QWidget*
  // and QCheckBox* would leave the loop variable's list type undeduced.
  for (QWidget* w :
       {PanelConsultaEmpresas, PanelModulo, static_cast<QWidget*>(CheckBoxServicoInterno),
        PanelFlagExecucao, PanelConsultaFlagExecucao, static_cast<QWidget*>(CheckBoxTransacao)})
    w->setVisible(false);
  // The memo's accessible name is copied from the new caption, so it has to be set after setText.
  LabelFuncaoConsultaEmpresa->setText("SQL para Regras de Execução e criação de variáveis");
  MemoFuncaoConsultaEmpresa->setAccessibleName(LabelFuncaoConsultaEmpresa->text());

  // SetProcesso, GetProcesso and Salvar all go through this lookup, so it must exist before any of
  // them is called.
  FConnectionLookup = std::make_unique<TConnectionLookup>(PanelConexaoConsultaEmpresas, FSessao);
  // Two read-only columns, TIPO and DESCRICAO. RecarregarTabela rebuilds the rows from
  // FProcessoAcaoList each time.
  FMemTable = new QStandardItemModel(0, 2, this);
  FMemTable->setHeaderData(0, Qt::Horizontal, "TIPO");
  FMemTable->setHeaderData(1, Qt::Horizontal, "DESCRICAO");
  TUIUtils::SetFieldWidth(FMemTable, "TIPO", 20);
  TUIUtils::SetFieldWidth(FMemTable, "DESCRICAO", 80);
  DBGridAcoes->setModel(FMemTable);
  // "TIPO" takes its 20 characters, or the longest kind text when that is wider.
  int LTipo = 20 * DBGridAcoes->fontMetrics().averageCharWidth();
  // Every kind description is measured, so the column never clips one of them. The 12 added below
  // is padding.
  for (const char* t : ProcessoAcaoTipoDescricao)
    LTipo = std::max(LTipo, DBGridAcoes->fontMetrics().horizontalAdvance(QString::fromUtf8(t)));
  DBGridAcoes->setColumnWidth(0, LTipo + 12);
}

TProcessoCadView::~TProcessoCadView() = default;

// With null, the fields take a default-constructed process's values. FProcessoEdicao then stays
// null, which makes Salvar treat any existing process with the same name as a conflict.
void TProcessoCadView::SetProcesso(const TProcesso* AProcesso) {
  FProcessoEdicao = AProcesso;
  const TProcesso LNovo;
  const TProcesso& p = AProcesso ? *AProcesso : LNovo;
  EditNome->setText(QString::fromStdString(p.Nome()));
  EditDescricao->setText(QString::fromStdString(p.Descricao()));
  FConnectionLookup->SetObject(p.IdConexao());
  MemoFuncaoConsultaEmpresa->setPlainText(QString::fromStdString(p.FuncaoConsultaEmpresas()));
  SetValorComboBox(ComboBoxEnvioEmail, p.EnvioEmail(), ModoEnvioEmailDescricao);
  CheckBoxRetornarJSON->setChecked(p.RetornarJSON());
  CheckBoxExecucaoExclusiva->setChecked(p.ExecucaoExclusiva());
  // Names are joined with ", ", which NomesVariaveis splits back into the same list.
  QStringList LVariaveis;
  for (const std::string& n : p.VariaveisApi())
    LVariaveis << QString::fromStdString(n);
  EditVariaveisApi->setText(LVariaveis.join(", "));
  // The hidden settings take their fixed values whatever the process holds.
  SetValorComboBox(ComboBoxConsultaEmpresas, TConsultaEmpresas::cePersonalizada,
                   ConsultaEmpresasDescricao);
  EditConsultaFlagExecucao->clear();
  SetValorComboBox(ComboBoxFlagExecucao, TFlagExecucao::feSempre, FlagExecucaoDescricao);
  CheckBoxTransacao->setChecked(false);

  // The actions are cloned, so editing never touches the given process's actions. Null entries are
  // skipped.
  std::vector<std::unique_ptr<TProcessoAcao>> LLista;
  for (const auto& a : p.Acoes())
    if (a) LLista.push_back(a->Clone());
  FProcessoAcaoList = std::move(LLista);
  // Selects the last action, or nothing when the list is empty (size 0 gives -1).
  RecarregarTabela(static_cast<int>(FProcessoAcaoList.size()) - 1);
  PaginaAgenda->SetAgendamentos(p.Agendamentos());
  AplicarRegraConsultaEmpresas();
  AplicarRegraFlagExecucao();
}

// Despite being const, this sets each action's order to its grid position (0, 1, 2, ...) in the
// dialog's own list before cloning it. The name is trimmed here, just as Salvar trims it before
// checking it.
void TProcessoCadView::GetProcesso(TProcesso& AProcesso) const {
  AProcesso.SetNome(EditNome->text().trimmed().toStdString());
  AProcesso.SetDescricao(EditDescricao->text().toStdString());
  AProcesso.SetIdConexao(FConnectionLookup->GetIdObject());
  AProcesso.SetConsultaEmpresas(
      GetValorComboBox<TConsultaEmpresas>(ComboBoxConsultaEmpresas, ConsultaEmpresasDescricao));
  AProcesso.SetFuncaoConsultaEmpresas(MemoFuncaoConsultaEmpresa->toPlainText().toStdString());
  AProcesso.SetFlagExecucao(
      GetValorComboBox<TFlagExecucao>(ComboBoxFlagExecucao, FlagExecucaoDescricao));
  AProcesso.SetConsultaFlagExecucao(EditConsultaFlagExecucao->text().toStdString());
  AProcesso.SetEnvioEmail(
      GetValorComboBox<TModoEnvioEmail>(ComboBoxEnvioEmail, ModoEnvioEmailDescricao));
  AProcesso.SetRetornarJSON(CheckBoxRetornarJSON->isChecked());
  AProcesso.SetTransacao(CheckBoxTransacao->isChecked());
  AProcesso.SetExecucaoExclusiva(CheckBoxExecucaoExclusiva->isChecked());
  QString LInvalido;
  // LInvalido is ignored here: refused names are simply left out. Salvar is the method that
  // reports them.
  AProcesso.SetVariaveisApi(NomesVariaveis(EditVariaveisApi->text(), LInvalido));
  TProcessoAcaoList LAcoes;
  for (size_t i = 0; i < FProcessoAcaoList.size(); ++i) {
    FProcessoAcaoList[i]->SetOrder(static_cast<std::int32_t>(i));
    LAcoes.push_back(FProcessoAcaoList[i]->Clone());
  }
  AProcesso.SetAcoes(std::move(LAcoes));
  AProcesso.SetAgendamentos(PaginaAgenda->Agendamentos());
}

// Falls back to cePersonalizada when nothing is selected. With the only offered kind, the caption
// gets the long warning and the memo stays enabled. Only ceOlvadi and ceZefiral drop the warning,
// and only ceZefiral and cePersonalizada enable the memo.
void TProcessoCadView::AplicarRegraConsultaEmpresas() {
  // Only "Consulta personalizada" is offered; the rule still follows every kind.
  TConsultaEmpresas LTipo = TConsultaEmpresas::cePersonalizada;
  if (ComboBoxConsultaEmpresas->currentIndex() >= 0)
    LTipo =
        GetValorComboBox<TConsultaEmpresas>(ComboBoxConsultaEmpresas, ConsultaEmpresasDescricao);
  const bool LComDados =
      LTipo == TConsultaEmpresas::ceOlvadi || LTipo == TConsultaEmpresas::ceZefiral;
  LabelConsultaEmpresas->setText(LComDados ? "Consulta de empresas"
                                           : "Consulta de empresas (váriaveis e campos de dados "
                                             "de empresa não estarão disponíveis)");
  const bool LMemo =
      LTipo == TConsultaEmpresas::ceZefiral || LTipo == TConsultaEmpresas::cePersonalizada;
  MemoFuncaoConsultaEmpresa->setEnabled(LMemo);
  LabelFuncaoConsultaEmpresa->setEnabled(LMemo);
}

// The query edit is enabled only for feConsulta. Since SetProcesso forces feSempre, it is normally
// disabled.
void TProcessoCadView::AplicarRegraFlagExecucao() {
  const bool LConsulta =
      ComboBoxFlagExecucao->currentIndex() >= 0 &&
      GetValorComboBox<TFlagExecucao>(ComboBoxFlagExecucao, FlagExecucaoDescricao) ==
          TFlagExecucao::feConsulta;
  EditConsultaFlagExecucao->setEnabled(LConsulta);
  LabelConsultaFlagExecucao->setEnabled(LConsulta);
}

// Collapsing records the current height, hides the content and pins the header to the collapser's
// height. Expanding undoes the pin by resetting both the minimum and maximum height, shows the
// content, and restores the recorded height if one was saved.
void TProcessoCadView::CollapseHeader(bool ACollapseHeader) {
  if (ACollapseHeader == FHeaderCollapsed) return;
  if (ACollapseHeader) {
    FHeaderHeight = PanelHeader->height();
    PanelHeaderConteudo->setVisible(false);
    PanelHeader->setFixedHeight(KAlturaCollapser);
    SpeedButtonHeaderCollapser->setText("vvv");
  } else {
    PanelHeader->setMinimumHeight(0);
    PanelHeader->setMaximumHeight(QWIDGETSIZE_MAX);
    PanelHeaderConteudo->setVisible(true);
    if (FHeaderHeight > 0) PanelHeader->resize(PanelHeader->width(), FHeaderHeight);
    SpeedButtonHeaderCollapser->setText("^^^");
  }
  FHeaderCollapsed = ACollapseHeader;
}

// Repainting is switched off while every row is rebuilt. A row outside 0..rowCount-1 leaves no
// current index, so LinhaAtual returns -1 afterwards.
void TProcessoCadView::RecarregarTabela(int ALinhaAtual) {
  DBGridAcoes->setUpdatesEnabled(false);
  FMemTable->removeRows(0, FMemTable->rowCount());
  for (const auto& a : FProcessoAcaoList) {
    auto* LTipo =
        new QStandardItem(QString::fromUtf8(TextoEnum(ProcessoAcaoTipoDescricao, a->Tipo())));
    auto* LDescricao = new QStandardItem(QString::fromStdString(a->Descricao()));
    LTipo->setEditable(false);
    LDescricao->setEditable(false);
    FMemTable->appendRow({LTipo, LDescricao});
  }
  if (ALinhaAtual >= 0 && ALinhaAtual < FMemTable->rowCount()) {
    DBGridAcoes->setCurrentIndex(FMemTable->index(ALinhaAtual, 0));
    DBGridAcoes->selectRow(ALinhaAtual);
  } else {
    DBGridAcoes->setCurrentIndex({});
  }
  DBGridAcoes->setUpdatesEnabled(true);
}

// Returns -1 when the grid is empty or has no current index. Otherwise it returns the current row,
// which equals the index in FProcessoAcaoList because both use the same order.
int TProcessoCadView::LinhaAtual() const {
  if (FMemTable->rowCount() == 0 || !DBGridAcoes->currentIndex().isValid()) return -1;
  return DBGridAcoes->currentIndex().row();
}

// Passing null opens the editor on a new action. If the editor is cancelled the list is unchanged;
// if accepted, the action is appended and its row selected.
void TProcessoCadView::AdicionarAcao() {
  TProcessoAcaoCadView LEditor(this, FSessao);
  LEditor.SetProcessoAcao(nullptr);
  if (LEditor.exec() != QDialog::Accepted) return;
  FProcessoAcaoList.push_back(LEditor.GetProcessoAcao());
  RecarregarTabela(static_cast<int>(FProcessoAcaoList.size()) - 1);
}

// Does nothing when no row is current. On accept, the entry at the same index is replaced by the
// editor's result.
void TProcessoCadView::EditarAcao() {
  const int LLinha = LinhaAtual();
  if (LLinha < 0) return;
  TProcessoAcaoCadView LEditor(this, FSessao);
  LEditor.SetProcessoAcao(FProcessoAcaoList[static_cast<size_t>(LLinha)].get());
  if (LEditor.exec() != QDialog::Accepted) return;
  FProcessoAcaoList[static_cast<size_t>(LLinha)] = LEditor.GetProcessoAcao();
  RecarregarTabela(static_cast<int>(FProcessoAcaoList.size()) - 1);
}

// The question shows the row's kind and description as the grid displays them. After removal the
// last row is selected, or none when the list is empty.
void TProcessoCadView::RemoverAcao() {
  const int LLinha = LinhaAtual();
  if (LLinha < 0) return;
  const QString LPergunta = QString("Deseja excluir a ação '%1 - %2'?")
                                .arg(FMemTable->index(LLinha, 0).data().toString(),
                                     FMemTable->index(LLinha, 1).data().toString());
  if (!TMessageBox::Question(this, LPergunta)) return;
  FProcessoAcaoList.erase(FProcessoAcaoList.begin() + LLinha);
  RecarregarTabela(static_cast<int>(FProcessoAcaoList.size()) - 1);
}

// ADirecao is -1 to move up and +1 to move down. Example with 3 actions: row 1 moved up swaps with
// row 0 and selects row 0, while row 2 moved down gives destination 3, which is out of range, so
// nothing happens.
void TProcessoCadView::MoverAcao(int ADirecao) {
  const int LLinha = LinhaAtual();
  const int LDestino = LLinha + ADirecao;
  if (LLinha < 0 || LDestino < 0 || LDestino >= static_cast<int>(FProcessoAcaoList.size())) return;
  std::swap(FProcessoAcaoList[static_cast<size_t>(LLinha)],
            FProcessoAcaoList[static_cast<size_t>(LDestino)]);
  RecarregarTabela(LDestino);
}

// The checks run in this order: name, connection, unique name, API variable names, action order,
// schedules. The first failure throws EProcessoCadView before accept is reached, so the dialog
// stays open.
void TProcessoCadView::Salvar() {
  const std::string LNome = EditNome->text().trimmed().toStdString();
  if (LNome.empty()) throw EProcessoCadView("Nome do processo não pode ser vazio.");
  if (FConnectionLookup->GetIdObject() == 0) throw EProcessoCadView("Conexão não pode ser vazio.");
  // A match on the very process being edited is not a conflict. For a new process, FProcessoEdicao
  // is null, so any match is a conflict.
  const TProcesso* LMesmoNome = FSessao.GetProcesso(std::string_view(LNome));
  if (LMesmoNome != nullptr && LMesmoNome != FProcessoEdicao)
    throw EProcessoCadView("Já existe outro processo com este nome.");
  QString LInvalido;
  // The returned list is discarded; only the first refused name matters here.
  NomesVariaveis(EditVariaveisApi->text(), LInvalido);
  if (!LInvalido.isEmpty())
    throw EProcessoCadView(
        QString("Nome de variável inválido em \"%1\": %2 (letras, dígitos e _, até 64, "
                "começando por letra ou _).")
            .arg(KCaptionVariaveisApi, LInvalido)
            .toStdString());
  // The order of the actions: the process model's rule, with its messages.
  if (const auto LErro = VerificarOrdemAcoes(FProcessoAcaoList))
    throw EProcessoCadView(LErro->Mensagem);
  // The schedules: the model's rule, with its messages; the page shows the faulty one.
  try {
    PaginaAgenda->Verificar();
  } catch (const EAgenda& e) {
    // Shows the schedule tab, where Verificar has already selected the failing schedule, then
    // passes on the schedule's message unchanged.
    PageControlActions->setCurrentWidget(PaginaAgenda);
    throw EProcessoCadView(e.Message());
  }
  // Reached only when every check above has passed.
  accept();
}

} // namespace vc::ui
