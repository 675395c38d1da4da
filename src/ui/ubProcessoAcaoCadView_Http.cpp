// The pages of the HTTP actions: the request with its custom headers, and the bearer token.
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/ubErrorHandler.h"
#include "ui/ubProcessoAcaoCadView_Paginas.h"
#include "ui/ubUIUtils.h"

namespace vc::ui {

namespace {

constexpr int KTimeoutMinimo = 1000;
constexpr int KTimeoutMaximo = 300000;
// The key a row held before its last edit, to put back a refused one.
constexpr int KChaveAnterior = Qt::UserRole + 1;

// A fixed 75x23 button added to the grid's button row; autoDefault is off so the button does not
// become the default button when it takes focus.
QPushButton* BotaoGrade(QWidget* AParent, QHBoxLayout* ALinha, const char* ANome,
                        const QString& ACaption) {
  auto* b = new QPushButton(ACaption, AParent);
  b->setObjectName(ANome);
  b->setFixedSize(75, 23);
  b->setAutoDefault(false);
  ALinha->addWidget(b);
  return b;
}

// Reads the key cell (column 0) of a row; a row whose cell has no item yet reads as an empty key,
// the same as a blank one.
QString Chave(const QTableWidget* AGrade, int ALinha) {
  const QTableWidgetItem* LItem = AGrade->item(ALinha, 0);
  return LItem ? LItem->text() : QString();
}

// Reads the value cell (column 1) of a row; a missing item gives an empty value.
QString Valor(const QTableWidget* AGrade, int ALinha) {
  const QTableWidgetItem* LItem = AGrade->item(ALinha, 1);
  return LItem ? LItem->text() : QString();
}

// The error raised for a key that two rows share, both while a key is typed and when Construir
// collects the headers.
EProcessoAcao ChaveDuplicada(const QString& AChave) {
  return EProcessoAcao("Já existe uma chave com o nome \"" + S(AChave) + "\".");
}

} // namespace

// Builds the page top-down: the form fields, then a tab control that fills the rest of the height
// and holds the header grid and the body memo, then the combo box entries and the handlers of the
// grid buttons and of key edits.
TPaginaRequisicaoHTTP::TPaginaRequisicaoHTTP(QWidget* AParent)
    : TPaginaAcao(AParent, TProcessoAcaoTipo::patRequisicaoHTTP) {
  setObjectName("TabSheetRequisicaoHTTP");
  auto* LForm = NovoFormulario(this);
  EditRequisicaoHTTPUrl = TUIUtils::NovoCampo(this, LForm, "EditRequisicaoHTTPUrl", "URL");
  ComboBoxRequisicaoHTTPTipoAutenticacao = TUIUtils::NovoCampo<QComboBox>(
      this, LForm, "ComboBoxRequisicaoHTTPTipoAutenticacao", "Tipo Autenticação");
  ComboBoxRequisicaoHTTPTipoRequestMethod = TUIUtils::NovoCampo<QComboBox>(
      this, LForm, "ComboBoxRequisicaoHTTPTipoRequestMethod", "Request Method");
  SpinEditRequisicaoHTTPTimeout =
      TUIUtils::NovoCampo<QSpinBox>(this, LForm, "SpinEditRequisicaoHTTPTimeout", "Timeout (ms)");
  // Timeouts are in milliseconds, from 1 to 300 seconds; Carregar leans on this range to clamp a
  // stored timeout that lies outside it.
  SpinEditRequisicaoHTTPTimeout->setRange(KTimeoutMinimo, KTimeoutMaximo);

  PageControlRequisicaoHTTP = new QTabWidget(this);
  PageControlRequisicaoHTTP->setObjectName("PageControlRequisicaoHTTP");
  PageControlRequisicaoHTTP->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  Preencher(this, PageControlRequisicaoHTTP);

  auto* LHeaders = new QWidget(PageControlRequisicaoHTTP);
  LHeaders->setObjectName("TabSheetRequisicaoHTTPCustomHeaders");
  auto* LHeadersLayout = new QVBoxLayout(LHeaders);
  LHeadersLayout->setContentsMargins(4, 4, 4, 4);
  // The grid starts with no rows; column 0 is the key and column 1 the value, the order that
  // Chave, Valor and the itemChanged handler rely on.
  ValueListEditorRequisicaoHTTPCustomHeaders = new QTableWidget(0, 2, LHeaders);
  auto* g = ValueListEditorRequisicaoHTTPCustomHeaders;
  g->setObjectName("ValueListEditorRequisicaoHTTPCustomHeaders");
  g->setAccessibleName("Customs Headers");
  g->setHorizontalHeaderLabels({"Key", "Value"});
  g->horizontalHeader()->resizeSection(0, 150);
  g->horizontalHeader()->setStretchLastSection(true);
  g->verticalHeader()->hide();
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Single row selection means currentRow names exactly the one row that Delete removes.
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  LHeadersLayout->addWidget(g, 1);
  auto* LBotoes = new QHBoxLayout;
  LBotoes->addStretch(1);
  QPushButton* LAppend = BotaoGrade(LHeaders, LBotoes, "ButtonAppend", "Append");
  QPushButton* LDelete = BotaoGrade(LHeaders, LBotoes, "ButtonDelete", "Delete");
  QPushButton* LClear = BotaoGrade(LHeaders, LBotoes, "ButtonClear", "Clear");
  LHeadersLayout->addLayout(LBotoes);
  // The headers tab is added first, so it is index 0, which Resetar and Construir bring forward
  // with setCurrentIndex(0).
  PageControlRequisicaoHTTP->addTab(LHeaders, "Customs Headers");

  TabSheetRequisicaoHTTPBody = new QWidget(PageControlRequisicaoHTTP);
  TabSheetRequisicaoHTTPBody->setObjectName("TabSheetRequisicaoHTTPBody");
  auto* LBodyLayout = new QVBoxLayout(TabSheetRequisicaoHTTPBody);
  LBodyLayout->setContentsMargins(4, 4, 4, 4);
  MemoRequisicaoHTTPBody = new QPlainTextEdit(TabSheetRequisicaoHTTPBody);
  MemoRequisicaoHTTPBody->setObjectName("MemoRequisicaoHTTPBody");
  MemoRequisicaoHTTPBody->setAccessibleName("Body");
  MemoRequisicaoHTTPBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LBodyLayout->addWidget(MemoRequisicaoHTTPBody);
  PageControlRequisicaoHTTP->addTab(TabSheetRequisicaoHTTPBody, "Body");

  // Both combo boxes are filled from the same description tables that Carregar and Construir map
  // through, so an entry's index matches its enum value in both directions.
  TUIUtils::InicializarComboBox(ComboBoxRequisicaoHTTPTipoAutenticacao,
                                Textos(TipoAutenticacaoDescricao));
  TUIUtils::InicializarComboBox(ComboBoxRequisicaoHTTPTipoRequestMethod,
                                Textos(TipoRequestMethodDescricao));
  // Append adds an empty row with signals blocked, then makes its key cell current; with 3 rows
  // the new one is row 3, the value rowCount() - 1 gives after the insert.
  connect(LAppend, &QPushButton::clicked, this, Protegido(this, [this] {
            AdicionarLinha(QString(), QString());
            auto* LGrade = ValueListEditorRequisicaoHTTPCustomHeaders;
            LGrade->setCurrentCell(LGrade->rowCount() - 1, 0);
          }));
  connect(LDelete, &QPushButton::clicked, this, Protegido(this, [this] {
            auto* LGrade = ValueListEditorRequisicaoHTTPCustomHeaders;
            // With no current row, currentRow is -1 and the click does nothing.
            if (LGrade->currentRow() >= 0) LGrade->removeRow(LGrade->currentRow());
          }));
  connect(LClear, &QPushButton::clicked, this,
          Protegido(this, [this] { ValueListEditorRequisicaoHTTPCustomHeaders->setRowCount(0); }));
  // Only key edits are checked, and value edits pass through. Rows filled by AdicionarLinha and
  // keys put back by ChaveAlterada never arrive here, because both block the grid's signals while
  // they change items.
  connect(g, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* AItem) {
    if (AItem->column() == 0) ExecutarProtegido(this, [&] { ChaveAlterada(AItem->row()); });
  });
}

// Blocking signals keeps the new items from firing itemChanged, so a loaded key is not checked
// here. The key item also stores AChave as its previous key, which a first refused edit then puts
// back.
void TPaginaRequisicaoHTTP::AdicionarLinha(const QString& AChave, const QString& AValor) {
  auto* LGrade = ValueListEditorRequisicaoHTTPCustomHeaders;
  const QSignalBlocker LBloqueio(LGrade);
  const int LLinha = LGrade->rowCount();
  LGrade->insertRow(LLinha);
  auto* LChave = new QTableWidgetItem(AChave);
  LChave->setData(KChaveAnterior, AChave);
  LGrade->setItem(LLinha, 0, LChave);
  LGrade->setItem(LLinha, 1, new QTableWidgetItem(AValor));
}

// A linear scan over every row that skips ALinha, so a row never matches its own key; the first
// other match wins.
int TPaginaRequisicaoHTTP::LinhaDaChave(const QString& AChave, int ALinha) const {
  const auto* LGrade = ValueListEditorRequisicaoHTTPCustomHeaders;
  for (int r = 0; r < LGrade->rowCount(); ++r)
    if (r != ALinha && Chave(LGrade, r) == AChave) return r;
  return -1;
}

// An empty key is always accepted. With rows "A" and "B", typing "A" into row 1 finds row 0, so
// the cell goes back to "B" and the error is raised; an accepted key becomes the row's new
// previous key.
void TPaginaRequisicaoHTTP::ChaveAlterada(int ALinha) {
  QTableWidgetItem* LItem = ValueListEditorRequisicaoHTTPCustomHeaders->item(ALinha, 0);
  const QString LChave = LItem->text();
  // The blocker stops setText, which restores the old key, from re-entering this method through
  // itemChanged; it is released when the throw leaves the scope.
  const QSignalBlocker LBloqueio(ValueListEditorRequisicaoHTTPCustomHeaders);
  if (!LChave.isEmpty() && LinhaDaChave(LChave, ALinha) >= 0) {
    LItem->setText(LItem->data(KChaveAnterior).toString());
    throw ChaveDuplicada(LChave);
  }
  LItem->setData(KChaveAnterior, LChave);
}

// Index 0 selects the first entry of each combo box, and the tab control returns to the headers
// tab.
void TPaginaRequisicaoHTTP::Resetar() {
  EditRequisicaoHTTPUrl->clear();
  ComboBoxRequisicaoHTTPTipoAutenticacao->setCurrentIndex(0);
  ComboBoxRequisicaoHTTPTipoRequestMethod->setCurrentIndex(0);
  SpinEditRequisicaoHTTPTimeout->setValue(KTimeoutMinimo);
  ValueListEditorRequisicaoHTTPCustomHeaders->setRowCount(0);
  MemoRequisicaoHTTPBody->clear();
  PageControlRequisicaoHTTP->setCurrentIndex(0);
}

void TPaginaRequisicaoHTTP::Carregar(const TProcessoAcao& AAcao) {
  // dynamic_cast on a reference throws std::bad_cast when AAcao is of another class; header rows
  // are appended after any rows already in the grid.
  const auto& a = dynamic_cast<const TProcessoAcaoRequisicaoHTTP&>(AAcao);
  EditRequisicaoHTTPUrl->setText(Q(a.Url()));
  SetValorComboBox(ComboBoxRequisicaoHTTPTipoAutenticacao, a.TipoAutenticacao(),
                   TipoAutenticacaoDescricao);
  SetValorComboBox(ComboBoxRequisicaoHTTPTipoRequestMethod, a.TipoRequestMethod(),
                   TipoRequestMethodDescricao);
  SpinEditRequisicaoHTTPTimeout->setValue(a.Timeout()); // the spin box keeps it within bounds
  for (const auto& [LChave, LValor] : a.CustomHeader())
    AdicionarLinha(Q(LChave), Q(LValor));
  MemoRequisicaoHTTPBody->setPlainText(Q(a.Body()));
}

// Every field is copied into the new action first, and the checks follow in a fixed order:
// duplicate header keys, then a blank URL, then a blank body for POST. The first broken rule is
// thrown.
std::unique_ptr<TProcessoAcao> TPaginaRequisicaoHTTP::Construir() const {
  auto a = Nova<TProcessoAcaoRequisicaoHTTP>();
  a->SetUrl(S(EditRequisicaoHTTPUrl->text()));
  a->SetTipoAutenticacao(GetValorComboBox<TTipoAutenticacao>(ComboBoxRequisicaoHTTPTipoAutenticacao,
                                                             TipoAutenticacaoDescricao));
  a->SetTipoRequestMethod(GetValorComboBox<TTipoRequestMethod>(
      ComboBoxRequisicaoHTTPTipoRequestMethod, TipoRequestMethodDescricao));
  a->SetTimeout(SpinEditRequisicaoHTTPTimeout->value());
  a->SetBody(S(MemoRequisicaoHTTPBody->toPlainText()));
  // Rows in order; a row without a key is dropped.
  const auto* LGrade = ValueListEditorRequisicaoHTTPCustomHeaders;
  for (int r = 0; r < LGrade->rowCount(); ++r) {
    const QString LChave = Chave(LGrade, r);
    if (LChave.isEmpty()) continue;
    // emplace reports false in .second when the key is already present, so the error points at the
    // later row: rows "X", "Y", "X" stop at row 2, which is focused on the headers tab. Keys are
    // compared as exact text, the same way LinhaDaChave compares them.
    if (!a->CustomHeader().emplace(S(LChave), S(Valor(LGrade, r))).second) {
      PageControlRequisicaoHTTP->setCurrentIndex(0);
      ValueListEditorRequisicaoHTTPCustomHeaders->setCurrentCell(r, 0);
      ValueListEditorRequisicaoHTTPCustomHeaders->setFocus();
      throw ChaveDuplicada(LChave);
    }
  }
  if (EditRequisicaoHTTPUrl->text().trimmed().isEmpty()) EmBranco("URL", EditRequisicaoHTTPUrl);
  // For POST the Body tab is brought forward even when the body is filled; a body holding only
  // whitespace counts as blank.
  if (a->TipoRequestMethod() == TTipoRequestMethod::trmPOST) {
    PageControlRequisicaoHTTP->setCurrentWidget(TabSheetRequisicaoHTTPBody);
    if (MemoRequisicaoHTTPBody->toPlainText().trimmed().isEmpty())
      EmBranco("Body", MemoRequisicaoHTTPBody);
  }
  return a;
}

// The URL form, then the memo taking the remaining height, then a second form for the return
// variable, so the memo sits between the two forms.
TPaginaAuthorizationBearer::TPaginaAuthorizationBearer(QWidget* AParent)
    : TPaginaAcao(AParent, TProcessoAcaoTipo::patAuthorizationBearer) {
  setObjectName("TabSheetAuthorizationBearer");
  auto* LForm = NovoFormulario(this);
  EditAuthorizationBearerUrl =
      TUIUtils::NovoCampo(this, LForm, "EditAuthorizationBearerUrl", "URL");
  MemoAuthorizationBearerBody = NovoMemo(this, "MemoAuthorizationBearerBody", "Body");
  EditAuthorizationBearerVariavelTokenRetorno =
      TUIUtils::NovoCampo(this, NovoFormulario(this), "EditAuthorizationBearerVariavelTokenRetorno",
                          "Variável Token Retorno");
}

void TPaginaAuthorizationBearer::Resetar() {
  EditAuthorizationBearerUrl->clear();
  MemoAuthorizationBearerBody->clear();
  EditAuthorizationBearerVariavelTokenRetorno->clear();
}

void TPaginaAuthorizationBearer::Carregar(const TProcessoAcao& AAcao) {
  const auto& a = dynamic_cast<const TProcessoAcaoAuthorizationBearer&>(AAcao);
  EditAuthorizationBearerUrl->setText(Q(a.Url()));
  MemoAuthorizationBearerBody->setPlainText(Q(a.Body()));
  EditAuthorizationBearerVariavelTokenRetorno->setText(Q(a.VariavelRetorno()));
}

// Builds the body from the memo's lines. "a\nb" splits into ["a","b"], giving "a\nb\n", with
// nothing chopped. "a\nb\n" splits into ["a","b",""], giving "a\nb\n\n", chopped to "a\nb\n". An
// empty memo gives "\n", chopped to "". Any text that is not empty therefore ends with exactly one
// added line break.
std::unique_ptr<TProcessoAcao> TPaginaAuthorizationBearer::Construir() const {
  auto a = Nova<TProcessoAcaoAuthorizationBearer>();
  a->SetUrl(S(EditAuthorizationBearerUrl->text()));
  // The body is the memo's lines, each ending with a line break.
  QString LBody;
  for (const QString& LLinha : MemoAuthorizationBearerBody->toPlainText().split('\n')) {
    LBody += LLinha;
    LBody += '\n';
  }
  if (MemoAuthorizationBearerBody->toPlainText().endsWith('\n') ||
      MemoAuthorizationBearerBody->toPlainText().isEmpty())
    LBody.chop(1); // the break after the last line is no line of its own
  a->SetBody(S(LBody));
  a->SetVariavelRetorno(S(EditAuthorizationBearerVariavelTokenRetorno->text()));
  // The checks run in order: URL, then body, then variable. The body is checked on the rebuilt
  // text, so one made only of spaces or line breaks is blank.
  if (EditAuthorizationBearerUrl->text().trimmed().isEmpty())
    EmBranco("URL", EditAuthorizationBearerUrl);
  if (LBody.trimmed().isEmpty()) EmBranco("Body", MemoAuthorizationBearerBody);
  if (EditAuthorizationBearerVariavelTokenRetorno->text().trimmed().isEmpty())
    EmBranco("Variável Token Retorno", EditAuthorizationBearerVariavelTokenRetorno);
  return a;
}

} // namespace vc::ui
