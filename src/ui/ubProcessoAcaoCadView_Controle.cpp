// The pages of the log, loop, e-mail, for-each, variable and Python script actions.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qsciscintilla.h>
#include <utility>

#include "ui/ubEmailLookup.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubProcessoAcaoCadView_Paginas.h"
#include "ui/ubUIUtils.h"

namespace vc::ui {

namespace {

// Highlighting colours that read on the window's paper: the lexer's own on a light one,
// brighter ones on a dark one.
void Colorir(QsciScintilla* AEditor, QsciLexerPython* ALexer) {
  // Colours are taken from the editor's palette, so they follow the current theme.
  const QPalette LPaleta = AEditor->palette();
  const QColor LFundo = LPaleta.color(QPalette::Base);
  const QColor LTexto = LPaleta.color(QPalette::Text);
  ALexer->setDefaultPaper(LFundo);
  ALexer->setPaper(LFundo); // every style
  ALexer->setDefaultColor(LTexto);
  AEditor->setCaretForegroundColor(LTexto);
  AEditor->setSelectionBackgroundColor(LPaleta.color(QPalette::Highlight));
  AEditor->setSelectionForegroundColor(LPaleta.color(QPalette::HighlightedText));
  // Paper with a lightness below 128 counts as dark; only then are the lexer's styles recoloured.
  if (LFundo.lightness() >= 128) return;
  // Sets every style to the text colour first, so styles not listed below lose the colours the
  // lexer chose for light paper.
  ALexer->setColor(LTexto); // every style, then the ones that stand out
  using L = QsciLexerPython;
  // Each pair is a lexer style and its colour on dark paper; all string styles share one colour
  // and both comment styles share another.
  const std::pair<int, QColor> LCores[] = {{L::Comment, QColor(0x98, 0xc3, 0x79)},
                                           {L::CommentBlock, QColor(0x98, 0xc3, 0x79)},
                                           {L::Number, QColor(0xd1, 0x9a, 0x66)},
                                           {L::Keyword, QColor(0x8c, 0xb4, 0xff)},
                                           {L::DoubleQuotedString, QColor(0xe5, 0xc0, 0x7b)},
                                           {L::SingleQuotedString, QColor(0xe5, 0xc0, 0x7b)},
                                           {L::TripleSingleQuotedString, QColor(0xe5, 0xc0, 0x7b)},
                                           {L::TripleDoubleQuotedString, QColor(0xe5, 0xc0, 0x7b)},
                                           {L::UnclosedString, QColor(0xff, 0x8a, 0x80)},
                                           {L::ClassName, QColor(0x61, 0xd6, 0xd6)},
                                           {L::FunctionMethodName, QColor(0x61, 0xd6, 0xd6)},
                                           {L::Decorator, QColor(0xc6, 0x8a, 0xf0)},
                                           {L::HighlightedIdentifier, QColor(0xc6, 0x8a, 0xf0)}};
  for (const auto& [LEstilo, LCor] : LCores)
    ALexer->setColor(LCor, LEstilo);
}

} // namespace

TPaginaLog::TPaginaLog(QWidget* AParent) : TPaginaAcao(AParent, TProcessoAcaoTipo::patLog) {
  setObjectName("TabSheetLog");
  auto* LForm = NovoFormulario(this);
  ComboBoxLogLevel = TUIUtils::NovoCampo<QComboBox>(this, LForm, "ComboBoxLogLevel", "Level");
  MemoLog = NovoMemo(this, "MemoLog", "Mensagem");
  TUIUtils::InicializarComboBox(ComboBoxLogLevel, Textos(AcaoLogLevelDescricao));
}

void TPaginaLog::Resetar() {
  ComboBoxLogLevel->setCurrentIndex(0);
  MemoLog->clear();
}

void TPaginaLog::Carregar(const TProcessoAcao& AAcao) {
  // The dialog picks this page by the action's kind, so the cast matches; an action of another
  // kind would throw std::bad_cast.
  const auto& a = dynamic_cast<const TProcessoAcaoLog&>(AAcao);
  SetValorComboBox(ComboBoxLogLevel, a.LogLevel(), AcaoLogLevelDescricao);
  MemoLog->setPlainText(Q(a.Mensagem()));
}

// No checks are made here; an empty message is accepted.
std::unique_ptr<TProcessoAcao> TPaginaLog::Construir() const {
  auto a = Nova<TProcessoAcaoLog>();
  a->SetLogLevel(GetValorComboBox<TAcaoLogLevel>(ComboBoxLogLevel, AcaoLogLevelDescricao));
  a->SetMensagem(S(MemoLog->toPlainText()));
  return a;
}

TPaginaInicioLoop::TPaginaInicioLoop(QWidget* AParent)
    : TPaginaAcao(AParent, TProcessoAcaoTipo::patInicioLoop) {
  setObjectName("TabSheetInicioLoop");
  auto* LForm = NovoFormulario(this);
  ComboBoxLoopTipoVariavel =
      TUIUtils::NovoCampo<QComboBox>(this, LForm, "ComboBoxLoopTipoVariavel", "Tipo de variável");
  ComboBoxLoopDataInicial =
      TUIUtils::NovoCampo<QComboBox>(this, LForm, "ComboBoxLoopDataInicial", "Data inicial");
  EditLoopVariavelInicial =
      TUIUtils::NovoCampo(this, LForm, "EditLoopVariavelInicial", "Variável inicial");
  ComboBoxLoopDataFinal =
      TUIUtils::NovoCampo<QComboBox>(this, LForm, "ComboBoxLoopDataFinal", "Data final");
  ComboBoxLoopDataIncremento = TUIUtils::NovoCampo<QComboBox>(
      this, LForm, "ComboBoxLoopDataIncremento", "Modo de incremento");
  EditLoopConstanteFinal =
      TUIUtils::NovoCampo(this, LForm, "EditLoopConstanteFinal", "Constante de incremento");
  SoDigitos(EditLoopConstanteFinal);

  TUIUtils::InicializarComboBox(ComboBoxLoopTipoVariavel, Textos(LoopTipoDadoDescricao));
  TUIUtils::InicializarComboBox(ComboBoxLoopDataInicial, Textos(DataInicioDescricao));
  TUIUtils::InicializarComboBox(ComboBoxLoopDataFinal, Textos(DataFimDescricao));
  TUIUtils::InicializarComboBox(ComboBoxLoopDataIncremento, Textos(DataIncrementoDescricao));
  // A change in any of the four combos re-evaluates which fields are enabled.
  for (QComboBox* c : {ComboBoxLoopTipoVariavel, ComboBoxLoopDataInicial, ComboBoxLoopDataFinal,
                       ComboBoxLoopDataIncremento})
    connect(c, &QComboBox::currentIndexChanged, this, Protegido(this, [this] { AplicarRegras(); }));
}

void TPaginaInicioLoop::Resetar() {
  for (QComboBox* c : {ComboBoxLoopTipoVariavel, ComboBoxLoopDataInicial, ComboBoxLoopDataFinal,
                       ComboBoxLoopDataIncremento})
    c->setCurrentIndex(0);
  EditLoopVariavelInicial->clear();
  EditLoopConstanteFinal->clear();
}

void TPaginaInicioLoop::Carregar(const TProcessoAcao& AAcao) {
  const auto& a = dynamic_cast<const TProcessoAcaoInicioLoop&>(AAcao);
  SetValorComboBox(ComboBoxLoopTipoVariavel, a.TipoDado(), LoopTipoDadoDescricao);
  SetValorComboBox(ComboBoxLoopDataInicial, a.DataInicio(), DataInicioDescricao);
  EditLoopVariavelInicial->setText(Q(a.VariavelInicio()));
  SetValorComboBox(ComboBoxLoopDataFinal, a.DataFim(), DataFimDescricao);
  SetValorComboBox(ComboBoxLoopDataIncremento, a.DataIncremento(), DataIncrementoDescricao);
  // Shown as a number, so a constant of 0 reads "0" and Construir parses it back as 0.
  EditLoopConstanteFinal->setText(QString::number(a.ConstanteFim()));
}

// The date combos are enabled only for date loops. The start-variable edit is enabled for any
// other type, or for dates that start from a variable. The constant edit is enabled for integers,
// or for dates that end at a constant. For example, type Data with end Constante enables the
// constant edit.
void TPaginaInicioLoop::AplicarRegras() {
  const int LTipo = ComboBoxLoopTipoVariavel->currentIndex();
  const bool LData = LTipo == static_cast<int>(TLoopTipoDado::ltdData);
  const bool LInteiro = LTipo == static_cast<int>(TLoopTipoDado::ltdInteiro);
  for (QComboBox* c : {ComboBoxLoopDataInicial, ComboBoxLoopDataFinal, ComboBoxLoopDataIncremento})
    Habilitar(c, LData);
  Habilitar(EditLoopVariavelInicial, !LData || ComboBoxLoopDataInicial->currentIndex() ==
                                                   static_cast<int>(TDataInicio::diVariavel));
  Habilitar(EditLoopConstanteFinal,
            LInteiro || (LData && ComboBoxLoopDataFinal->currentIndex() ==
                                      static_cast<int>(TDataFim::dfConstante)));
}

std::unique_ptr<TProcessoAcao> TPaginaInicioLoop::Construir() const {
  auto a = Nova<TProcessoAcaoInicioLoop>();
  a->SetTipoDado(GetValorComboBox<TLoopTipoDado>(ComboBoxLoopTipoVariavel, LoopTipoDadoDescricao));
  a->SetDataInicio(GetValorComboBox<TDataInicio>(ComboBoxLoopDataInicial, DataInicioDescricao));
  a->SetVariavelInicio(S(EditLoopVariavelInicial->text()));
  a->SetDataFim(GetValorComboBox<TDataFim>(ComboBoxLoopDataFinal, DataFimDescricao));
  a->SetDataIncremento(
      GetValorComboBox<TDataIncremento>(ComboBoxLoopDataIncremento, DataIncrementoDescricao));
  // Integer loops are refused after the combos are read, so their fields can be filled in but
  // never saved.
  if (a->TipoDado() == TLoopTipoDado::ltdInteiro)
    throw EProcessoAcao("Loop com inteiros ainda não implementado!");
  // An empty constant leaves ConstanteFim unset; a non-empty one must parse as an int.
  if (!EditLoopConstanteFinal->text().isEmpty())
    a->SetConstanteFim(Inteiro(EditLoopConstanteFinal, "Constante de incremento"));
  return a;
}

TPaginaEnviarEmail::TPaginaEnviarEmail(QWidget* AParent, TSession& ASessao)
    : TPaginaAcao(AParent, TProcessoAcaoTipo::patEnviarEmail) {
  setObjectName("TabSheetEnviarEmail");
  auto* LForm = NovoFormulario(this);
  PanelEnviarEmailIdEmail = new QWidget(this);
  PanelEnviarEmailIdEmail->setObjectName("PanelEnviarEmailIdEmail");
  LForm->addRow(PanelEnviarEmailIdEmail);
  // The lookup is placed inside the panel and owned by FEmailLookup, which is released by the
  // defaulted destructor.
  FEmailLookup = std::make_unique<TEmailLookup>(PanelEnviarEmailIdEmail, ASessao);
  FEmailLookup->SetLabel("Email");
  ComboBoxEnviarEmailConteudo =
      TUIUtils::NovoCampo<QComboBox>(this, LForm, "ComboBoxEnviarEmailConteudo", "Conteúdo");
  EditEnviarEmailArquivo = TUIUtils::NovoCampo(this, LForm, "EditEnviarEmailArquivo", "Arquivo");
  EditEnviarEmailAssunto = TUIUtils::NovoCampo(this, LForm, "EditEnviarEmailAssunto", "Assunto");
  MemoEnviarEmailMensagem = NovoMemo(this, "MemoEnviarEmailMensagem", "Mensagem");
  TUIUtils::InicializarComboBox(ComboBoxEnviarEmailConteudo, Textos(EnviarEmailConteudoDescricao));
  connect(ComboBoxEnviarEmailConteudo, &QComboBox::currentIndexChanged, this,
          Protegido(this, [this] { AplicarRegras(); }));
}

TPaginaEnviarEmail::~TPaginaEnviarEmail() = default;

void TPaginaEnviarEmail::Resetar() {
  // Id 0 clears the lookup, and Construir treats 0 as no account chosen.
  FEmailLookup->SetObject(0);
  ComboBoxEnviarEmailConteudo->setCurrentIndex(0);
  EditEnviarEmailArquivo->clear();
  EditEnviarEmailAssunto->clear();
  MemoEnviarEmailMensagem->clear();
}

void TPaginaEnviarEmail::Carregar(const TProcessoAcao& AAcao) {
  const auto& a = dynamic_cast<const TProcessoAcaoEnviarEmail&>(AAcao);
  FEmailLookup->SetObject(a.IdEmail());
  SetValorComboBox(ComboBoxEnviarEmailConteudo, a.Conteudo(), EnviarEmailConteudoDescricao);
  EditEnviarEmailArquivo->setText(Q(a.Arquivo()));
  EditEnviarEmailAssunto->setText(Q(a.Assunto()));
  MemoEnviarEmailMensagem->setPlainText(Q(a.Mensagem()));
}

// A file can be entered unless the content is set to none.
void TPaginaEnviarEmail::AplicarRegras() {
  Habilitar(EditEnviarEmailArquivo, ComboBoxEnviarEmailConteudo->currentIndex() !=
                                        static_cast<int>(TEnviarEmailConteudo::eecNenhum));
}

std::unique_ptr<TProcessoAcao> TPaginaEnviarEmail::Construir() const {
  auto a = Nova<TProcessoAcaoEnviarEmail>();
  a->SetIdEmail(FEmailLookup->GetIdObject());
  a->SetConteudo(GetValorComboBox<TEnviarEmailConteudo>(ComboBoxEnviarEmailConteudo,
                                                        EnviarEmailConteudoDescricao));
  a->SetArquivo(S(EditEnviarEmailArquivo->text()));
  a->SetAssunto(S(EditEnviarEmailAssunto->text()));
  a->SetMensagem(S(MemoEnviarEmailMensagem->toPlainText()));
  // The checks run after every field has been copied, and the first failure throws, so only one
  // blank field is reported at a time.
  if (a->IdEmail() == 0) EmBranco("Email", FEmailLookup->EditLookup());
  // A file is required only when some content is chosen, which matches the enabling in
  // AplicarRegras.
  if (a->Conteudo() != TEnviarEmailConteudo::eecNenhum && a->Arquivo().empty())
    EmBranco("Arquivo", EditEnviarEmailArquivo);
  return a;
}

TPaginaInicioForEach::TPaginaInicioForEach(QWidget* AParent)
    : TPaginaAcao(AParent, TProcessoAcaoTipo::patInicioForEach) {
  setObjectName("TabSheetInicioForEach");
  auto* LForm = NovoFormulario(this);
  EditForEachVariavel = TUIUtils::NovoCampo(this, LForm, "EditForEachVariavel", "Variável");
  EditForEachVariavelLoop =
      TUIUtils::NovoCampo(this, LForm, "EditForEachVariavelLoop", "Variável do loop");
}

void TPaginaInicioForEach::Resetar() {
  EditForEachVariavel->clear();
  EditForEachVariavelLoop->clear();
}

void TPaginaInicioForEach::Carregar(const TProcessoAcao& AAcao) {
  const auto& a = dynamic_cast<const TProcessoAcaoInicioForEach&>(AAcao);
  EditForEachVariavel->setText(Q(a.Variavel()));
  EditForEachVariavelLoop->setText(Q(a.VariavelLoop()));
}

std::unique_ptr<TProcessoAcao> TPaginaInicioForEach::Construir() const {
  auto a = Nova<TProcessoAcaoInicioForEach>();
  a->SetVariavel(S(EditForEachVariavel->text()));
  a->SetVariavelLoop(S(EditForEachVariavelLoop->text()));
  // A null focus target means no field receives focus when a name is missing.
  if (a->Variavel().empty()) EmBranco("Variável", nullptr);
  if (a->VariavelLoop().empty()) EmBranco("Variável do loop", nullptr);
  return a;
}

TPaginaSetVariavel::TPaginaSetVariavel(QWidget* AParent)
    : TPaginaAcao(AParent, TProcessoAcaoTipo::patSetVariavel) {
  setObjectName("TabSheetSetVariavel");
  auto* LForm = NovoFormulario(this);
  EditSetVariavelVariavel = TUIUtils::NovoCampo(this, LForm, "EditSetVariavelVariavel", "Variável");
  EditSetVariavelValor = TUIUtils::NovoCampo(this, LForm, "EditSetVariavelValor", "Valor");
  CheckBoxSetVarSomenteSeVazio =
      TUIUtils::NovaCaixa(this, "CheckBoxSetVarSomenteSeVazio", "Somente se vazio");
  LForm->addRow(CheckBoxSetVarSomenteSeVazio);
}

void TPaginaSetVariavel::Resetar() {
  EditSetVariavelVariavel->clear();
  EditSetVariavelValor->clear();
  CheckBoxSetVarSomenteSeVazio->setChecked(false);
}

void TPaginaSetVariavel::Carregar(const TProcessoAcao& AAcao) {
  const auto& a = dynamic_cast<const TProcessoAcaoSetVariavel&>(AAcao);
  EditSetVariavelVariavel->setText(Q(a.Variavel()));
  EditSetVariavelValor->setText(Q(a.Valor()));
  CheckBoxSetVarSomenteSeVazio->setChecked(a.SomenteSeVazio());
}

std::unique_ptr<TProcessoAcao> TPaginaSetVariavel::Construir() const {
  auto a = Nova<TProcessoAcaoSetVariavel>();
  a->SetVariavel(S(EditSetVariavelVariavel->text()));
  a->SetValor(S(EditSetVariavelValor->text()));
  // The value may be empty; only the variable name is required.
  a->SetSomenteSeVazio(CheckBoxSetVarSomenteSeVazio->isChecked());
  if (a->Variavel().empty()) EmBranco("Variável", EditSetVariavelVariavel);
  return a;
}

TPaginaPythonScript::TPaginaPythonScript(QWidget* AParent)
    : TPaginaAcao(AParent, TProcessoAcaoTipo::patPythonScript) {
  setObjectName("TabSheetPythonScript");
  auto* LLayout = new QVBoxLayout(this);
  LLayout->setContentsMargins(6, 6, 6, 6);
  FPythonScriptSynEdit = new QsciScintilla(this);
  FPythonScriptSynEdit->setObjectName("PythonScriptSynEdit");
  FPythonScriptSynEdit->setAccessibleName("Script");
  // The lexer is parented to the editor, so it is deleted together with it.
  FPythonScriptSynPythonSyn = new QsciLexerPython(FPythonScriptSynEdit);
  const QFont LFonte = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  FPythonScriptSynPythonSyn->setDefaultFont(LFonte);
  // The fixed-width font is applied to the lexer's styles and then to the editor itself.
  FPythonScriptSynPythonSyn->setFont(LFonte); // every style of the lexer
  FPythonScriptSynEdit->setLexer(FPythonScriptSynPythonSyn);
  // Runs after setLexer so the colours are set on the lexer the editor now uses.
  Colorir(FPythonScriptSynEdit, FPythonScriptSynPythonSyn);
  FPythonScriptSynEdit->setFont(LFonte);
  // No gutter and no right-margin line; wrapped lines, so only a vertical scroll bar.
  for (int m = 0; m < FPythonScriptSynEdit->margins(); ++m)
    FPythonScriptSynEdit->setMarginWidth(m, 0);
  FPythonScriptSynEdit->setEdgeMode(QsciScintilla::EdgeNone);
  FPythonScriptSynEdit->setWrapMode(QsciScintilla::WrapWord);
  FPythonScriptSynEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Turns off Scintilla's own horizontal bar as well as the Qt scroll bar policy above.
  FPythonScriptSynEdit->SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, 0UL);
  // The Tab key inserts a tab character.
  FPythonScriptSynEdit->setIndentationsUseTabs(true);
  FPythonScriptSynEdit->setTabIndents(false);
  FPythonScriptSynEdit->setTabWidth(4);
  LLayout->addWidget(FPythonScriptSynEdit);
}

void TPaginaPythonScript::Resetar() { FPythonScriptSynEdit->clear(); }

void TPaginaPythonScript::Carregar(const TProcessoAcao& AAcao) {
  const auto& a = dynamic_cast<const TProcessoAcaoPythonScript&>(AAcao);
  FPythonScriptSynEdit->setText(Q(a.Script()));
}

std::unique_ptr<TProcessoAcao> TPaginaPythonScript::Construir() const {
  auto a = Nova<TProcessoAcaoPythonScript>();
  a->SetScript(S(FPythonScriptSynEdit->text()));
  // A script made only of whitespace, such as "  \n", counts as blank, but a script that passes is
  // stored untrimmed.
  if (FPythonScriptSynEdit->text().trimmed().isEmpty()) EmBranco("Script", FPythonScriptSynEdit);
  return a;
}

} // namespace vc::ui
