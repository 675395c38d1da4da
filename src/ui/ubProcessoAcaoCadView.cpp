/*
 * Builds the action editor dialog and the helpers its pages share to lay out fields, enable
 * controls together with their labels and raise EProcessoAcao for blank or invalid values.
 * FPaginas holds one page per action kind, indexed by the kind's ordinal, and the kind combo box
 * selects the stacked page with the same index. SetProcessoAcao resets every page, loads an action
 * into the page of its kind and then reapplies every page's enabling rules. GetProcessoAcao asks
 * the page of the chosen kind to build a fresh action.
 */
#include "ui/ubProcessoAcaoCadView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "engine/ubProcessoAcaoTipos.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubProcessoAcaoCadView_Paginas.h"
#include "ui/ubTela.h"
#include "ui/ubUIUtils.h"

namespace vc::ui {

TPaginaAcao::TPaginaAcao(QWidget* AParent, TProcessoAcaoTipo ATipo)
    : QWidget(AParent), FTipo(ATipo) {}

TPaginaAcao::~TPaginaAcao() = default;

// A page with no fields of its own builds a default action of its kind through TipoAcao(FTipo).
std::unique_ptr<TProcessoAcao> TPaginaAcao::Construir() const {
  auto LAcao = TipoAcao(FTipo).Criar();
  return LAcao;
}

namespace {
// The page's column: forms and memos stacked from the top.
QVBoxLayout* Coluna(QWidget* APagina) {
  // Reuses the page's vertical box if it has one, so every form and memo added to a page lands in
  // the same column.
  if (auto* LColuna = qobject_cast<QVBoxLayout*>(APagina->layout())) return LColuna;
  auto* LColuna = new QVBoxLayout(APagina);
  LColuna->setContentsMargins(6, 6, 6, 6);
  LColuna->setSpacing(3);
  return LColuna;
}
} // namespace

QFormLayout* NovoFormulario(QWidget* APagina) {
  auto* LForm = new QFormLayout;
  LForm->setRowWrapPolicy(QFormLayout::WrapAllRows);
  LForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  LForm->setVerticalSpacing(3);
  Coluna(APagina)->addLayout(LForm);
  return LForm;
}

void Preencher(QWidget* APagina, QWidget* AControle) { Coluna(APagina)->addWidget(AControle, 1); }

QPlainTextEdit* NovoMemo(QWidget* APagina, const char* ANome, const QString& ACaption) {
  auto* LMemo = new QPlainTextEdit(APagina);
  LMemo->setObjectName(ANome);
  LMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* LLabel = new QLabel(ACaption, APagina);
  TUIUtils::Rotular(LLabel, LMemo);
  Coluna(APagina)->addWidget(LLabel);
  Preencher(APagina, LMemo);
  return LMemo;
}

QLabel* NovaColuna(QWidget* AParent, QLayout* ALinha, QWidget* AControle, const QString& ACaption) {
  auto* LColuna = new QVBoxLayout;
  LColuna->setSpacing(3);
  ALinha->addItem(LColuna);
  return TUIUtils::Legendar(AParent, LColuna, AControle, ACaption);
}

// Only digits can be typed, but the text may still be empty or exceed int range; Inteiro rejects
// both.
void SoDigitos(QLineEdit* AEdit) {
  AEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), AEdit));
}

// Labels are matched by buddy across the whole window, so a caption is greyed out together with
// its control.
void Habilitar(QWidget* AControle, bool AEnabled) {
  AControle->setEnabled(AEnabled);
  for (QLabel* l : AControle->window()->findChildren<QLabel*>())
    if (l->buddy() == AControle) l->setEnabled(AEnabled);
}

void Rerotular(QLabel* ALabel, QWidget* AControle, const QString& ACaption) {
  ALabel->setText(ACaption);
  TUIUtils::Rotular(ALabel, AControle);
}

// Focus moves only to a control that can take it. The call always throws, so it ends the check
// that found the blank field.
void EmBranco(const QString& ACaption, QWidget* AFoco) {
  if (AFoco != nullptr && AFoco->isEnabled() && AFoco->focusPolicy() != Qt::NoFocus)
    AFoco->setFocus();
  throw EProcessoAcao(S(ACaption) + " não pode ficar em branco.");
}

// Both empty text and a value beyond int range, such as "99999999999", fail toInt and raise with
// the caption quoted.
std::int32_t Inteiro(QLineEdit* AEdit, const QString& ACaption) {
  bool LOk = false;
  const int LValor = AEdit->text().toInt(&LOk);
  if (LOk) return LValor;
  if (AEdit->isEnabled()) AEdit->setFocus();
  throw EProcessoAcao("Valor de \"" + S(ACaption) + "\" não é um valor válido.");
}

TProcessoAcaoCadView::TProcessoAcaoCadView(QWidget* AOwner, TSession& ASessao) : QDialog(AOwner) {
  setObjectName("TProcessoAcaoCadView");
  setWindowTitle("Ação");
  setMinimumSize(630, 600);
  resize(630, 600);
  auto* LLayout = new QVBoxLayout(this);
  LLayout->setContentsMargins(0, 0, 0, 0);
  LLayout->setSpacing(0);

  auto* LFaixaTipo = new QWidget(this);
  LFaixaTipo->setObjectName("PanelTipo");
  LFaixaTipo->setFixedHeight(49);
  auto* LFormTipo = NovoFormulario(LFaixaTipo);
  LFaixaTipo->layout()->setContentsMargins(6, 4, 6, 0);
  ComboBoxTipo = TUIUtils::NovoCampo<QComboBox>(LFaixaTipo, LFormTipo, "ComboBoxTipo", "Tipo");
  LLayout->addWidget(LFaixaTipo);

  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName("PageControl1");
  LLayout->addWidget(PageControl1, 1);
  // One page per kind, in ordinal order: page n edits kind n.
  const auto LSemCampos = [this](TProcessoAcaoTipo ATipo) { return new TPaginaAcao(this, ATipo); };
  using T = TProcessoAcaoTipo;
  // Kinds that have no fields get a bare TPaginaAcao, which only builds a default action.
  FPaginas = {new TPaginaExecutarSQL(this, ASessao), new TPaginaTransmitir(this),
              new TPaginaRequisicaoHTTP(this),       new TPaginaLog(this),
              LSemCampos(T::patIniciarTransacao),    LSemCampos(T::patComitarTransacao),
              new TPaginaInicioLoop(this),           LSemCampos(T::patFimLoop),
              new TPaginaEnviarEmail(this, ASessao), new TPaginaInicioForEach(this),
              LSemCampos(T::patFimForEach),          new TPaginaSetVariavel(this),
              new TPaginaAuthorizationBearer(this),  new TPaginaPythonScript(this)};
  for (TPaginaAcao* p : FPaginas)
    PageControl1->addWidget(p);

  auto* LLinha = new QFrame(this);
  LLinha->setFrameShape(QFrame::HLine);
  LLinha->setFrameShadow(QFrame::Plain);
  LLayout->addWidget(LLinha);
  auto* LFaixa = new QWidget(this);
  LFaixa->setObjectName("PanelBotoes");
  LFaixa->setFixedHeight(35);
  auto* LBotoes = TUIUtils::FaixaSalvarCancelar(LFaixa, nullptr, ButtonSalvar, ButtonCancelar);
  LBotoes->setContentsMargins(6, 4, 6, 4);
  LFaixa->setLayout(LBotoes);
  LLayout->addWidget(LFaixa);

  TUIUtils::InicializarComboBox(ComboBoxTipo, Textos(ProcessoAcaoTipoDescricao));
  // The page shown follows the combo's index, which the code treats as the kind's ordinal.
  connect(ComboBoxTipo, &QComboBox::currentIndexChanged, PageControl1,
          &QStackedWidget::setCurrentIndex);
  connect(ButtonCancelar, &QPushButton::clicked, this, &QDialog::reject);
  // A failed check throws inside Salvar before accept, so the dialog stays open and Protegido
  // receives the error.
  connect(ButtonSalvar, &QPushButton::clicked, this, Protegido(this, [this] { Salvar(); }));
  CaberNaTela(this);
  SetProcessoAcao(nullptr);
}

TProcessoAcaoCadView::~TProcessoAcaoCadView() = default;

void TProcessoAcaoCadView::SetProcessoAcao(const TProcessoAcao* AProcessoAcao) {
  // Index 0 comes first, so a null action leaves the first kind selected.
  ComboBoxTipo->setCurrentIndex(0);
  for (TPaginaAcao* p : FPaginas)
    p->Resetar();
  if (AProcessoAcao != nullptr) {
    SetValorComboBox(ComboBoxTipo, AProcessoAcao->Tipo(), ProcessoAcaoTipoDescricao);
    // The page is picked by the index just set, so the action is loaded into the page of its own
    // kind.
    FPaginas[static_cast<std::size_t>(ComboBoxTipo->currentIndex())]->Carregar(*AProcessoAcao);
  }
  PageControl1->setCurrentIndex(ComboBoxTipo->currentIndex());
  // The rules run on every page, not only the visible one, so enabled states already match their
  // values when the user switches kind.
  for (TPaginaAcao* p : FPaginas)
    p->AplicarRegras();
}

std::unique_ptr<TProcessoAcao> TProcessoAcaoCadView::GetProcessoAcao() const {
  const auto LTipo = GetValorComboBox<TProcessoAcaoTipo>(ComboBoxTipo, ProcessoAcaoTipoDescricao);
  // Indexes FPaginas by the kind's ordinal, which relies on the page order in the constructor.
  return FPaginas[static_cast<std::size_t>(LTipo)]->Construir();
}

void TProcessoAcaoCadView::Salvar() {
  // The built action is thrown away; building only runs the page's checks, and the first one that
  // fails throws.
  GetProcessoAcao();
  accept();
}

} // namespace vc::ui
