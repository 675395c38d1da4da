// The action editor: every kind's fields through its page and back, the rules of Salvar,
// the custom header grid, the Amazon S3 relabelling and the Python code editor.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QtTest>
#include <functional>

#include "TestProcessos.h"
#include "UiTestSupport.h"
#include "engine/ubProcessoAcaoTipos.h"
#include "ui/ubMessageBox.h"
#include "ui/ubProcessoAcaoCadView.h"

using namespace vc;
using namespace vc::ui;
using vc::test::PorCaption;
using vc::test::TConfiguracaoUi;

namespace {

// Two connections and two e-mail accounts, so that id 2 of each exists.
void Cadastros(TSession& ASessao) {
  // Saved in order, so Producao and vendas get id 1 and BI and avisos get id 2.
  for (const char* n : {"Producao", "BI"}) {
    auto c = std::make_unique<TConnection>();
    c->SetName(n);
    ASessao.SalvarConnection(c);
  }
  for (const char* n : {"vendas", "avisos"}) {
    auto e = std::make_unique<TEmail>();
    e->SetConta(n);
    e->SetDestinatario("ti");
    e->SetHost("smtp.x");
    e->SetPorta(25);
    ASessao.SalvarEmail(e);
  }
}

// A value other than the fresh one that the page can hold and its rules accept.
TValorCampo ValorNaoPadrao(const TTipoAcao& ATipo, const TCampoAcao& ACampo) {
  const std::string LNome = ACampo.Nome;
  switch (ACampo.Tipo) {
  case TCampoTipo::ctInteiro:
    // 4321 differs from the fresh timeout of 1000 and stays under the spin box's upper bound of
    // 300000.
    if (LNome == "Timeout") return std::int64_t{4321};
    // Id 2 exists because Cadastros saved two of each.
    if (LNome == "IdConexao" || LNome == "IdEmail") return std::int64_t{2};
    return std::int64_t{7};
  case TCampoTipo::ctBooleano: return std::int64_t{1};
  case TCampoTipo::ctOrdinal: // the last value: S3 with a file, a date loop, PATCH...
    // The last index of the field's choices; for three choices this is 2.
    return static_cast<std::int64_t>(ACampo.Enumeradores.size() - 1);
  case TCampoTipo::ctDicionario:
    // A second key and a non-ASCII value check that the header grid keeps order and encoding.
    return THeaderDictionary{{"Accept", "application/json"}, {"X-Trace", "ção 1"}};
  default:
    // The bearer body is taken as lines each ending with a break.
    if (ATipo.Tipo == TProcessoAcaoTipo::patAuthorizationBearer && LNome == "Body")
      return std::string("grant_type=client\nscope=ção\n");
    // The "ção" text checks that accented characters survive the page's controls.
    return "valor de " + LNome + " com ção";
  }
}

// Fields the editor does not edit: the start and end of an integer loop, which cannot be
// saved from the editor anyway.
bool Editado(const TCampoAcao& ACampo) {
  // Only these two loop bounds are skipped when the round trip compares fields.
  return std::string(ACampo.Nome) != "ValorInicio" && std::string(ACampo.Nome) != "ValorFim";
}

// The control of that caption on the page shown ("Tipo" above the pages).
template <typename T = QWidget> T* Campo(QWidget* AJanela, const QString& ACaption) {
  QWidget* LPagina = AJanela->findChild<QStackedWidget*>("PageControl1")->currentWidget();
  // "Tipo" is searched in the whole window because it sits above the stacked pages; every other
  // caption is searched only on the current page.
  T* w = PorCaption<T>(ACaption == "Tipo" ? AJanela : LPagina, ACaption);
  // qFatal aborts the whole test run, not just the current test function.
  if (w == nullptr) qFatal("no control captioned %s", qPrintable(ACaption));
  return w;
}

void Escolher(QWidget* AJanela, const QString& ACaption, const QString& ATexto) {
  auto* c = Campo<QComboBox>(AJanela, ACaption);
  // findText gives -1 for a missing text, which clears the combo, so the QCOMPARE then fails with
  // the wanted text.
  c->setCurrentIndex(c->findText(ATexto));
  QCOMPARE(c->currentText(), ATexto);
}

QString UltimoErro() {
  const auto& LBoxes = TMessageBox::Shown();
  // An empty string unless the last box shown is an error; an earlier error followed by another
  // kind of box is not returned.
  if (LBoxes.isEmpty() || LBoxes.back().Tipo != TTipoMensagem::tmError) return QString();
  return LBoxes.back().Texto;
}

// What a control shows: the text, the choice, the number, or "1"/"0" for a check box.
QString Mostrado(QWidget* AControle) {
  // The combo is checked first, then the line edit, spin box, text edit and check box; any other
  // control shows "?", which matches no expected value.
  if (auto* c = qobject_cast<QComboBox*>(AControle)) return c->currentText();
  if (auto* e = qobject_cast<QLineEdit*>(AControle)) return e->text();
  if (auto* n = qobject_cast<QSpinBox*>(AControle)) return n->text();
  if (auto* m = qobject_cast<QPlainTextEdit*>(AControle)) return m->toPlainText();
  if (auto* b = qobject_cast<QCheckBox*>(AControle)) return b->isChecked() ? "1" : "0";
  return "?";
}

void Salvar(TProcessoAcaoCadView& AJanela) {
  AJanela.findChild<QPushButton*>("ButtonSalvar")->click();
}

} // namespace

class TAcaoTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { TMessageBox::SetAnsweringMode(true); }
  // Message boxes are recorded in Shown(); clearing them before each test function keeps earlier
  // tests' boxes out of UltimoErro and the isEmpty checks.
  void init() { TMessageBox::Clear(); }

  void TodoCampoVaiEVoltaPelaPagina_data() {
    QTest::addColumn<int>("tipo");
    // One data row per action kind, named by the kind's name.
    for (const TTipoAcao& t : TiposAcao())
      QTest::newRow(t.Nome) << static_cast<int>(t.Tipo);
  }
  void TodoCampoVaiEVoltaPelaPagina() {
    QFETCH(int, tipo);
    TConfiguracaoUi LPasta;
    Cadastros(LPasta.Carregar());
    const TTipoAcao& LTipo = TipoAcao(static_cast<TProcessoAcaoTipo>(tipo));
    auto LOrigem = LTipo.Criar();
    // Every field gets a non-default value, so a control that never loads or saves its field makes
    // the comparison fail.
    for (const TCampoAcao& c : LTipo.Campos)
      c.Gravar(*LOrigem, ValorNaoPadrao(LTipo, c));

    TProcessoAcaoCadView w(nullptr, vc::test::SessaoUi());
    w.SetProcessoAcao(LOrigem.get());
    // Loading the action switches the kind combo to that kind's text and shows its page.
    QCOMPARE(w.findChild<QComboBox*>("ComboBoxTipo")->currentText(), QString(LTipo.Texto));
    const auto LLida = w.GetProcessoAcao();
    // The action read back must belong to the same kind before its fields are read.
    QVERIFY(LTipo.Pertence(*LLida));
    QCOMPARE(LLida->Tipo(), LTipo.Tipo);
    for (const TCampoAcao& c : LTipo.Campos) {
      if (!Editado(c)) continue;
      QVERIFY2(c.Ler(*LLida) == c.Ler(*LOrigem), c.Nome);
    }
    // Salvar closes with OK.
    Salvar(w);
    QCOMPARE(w.result(), int(QDialog::Accepted));
    // A valid action saves with no box of any kind.
    QVERIFY(TMessageBox::Shown().isEmpty());
  }

  // A fresh editor: each caption on its kind's page, what it shows and whether it is enabled.
  void ValoresDeUmEditorNovo() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    TProcessoAcaoCadView w(nullptr, vc::test::SessaoUi());
    // Showing the window makes isEnabled reflect the state the page sets.
    w.show();
    struct TCaso {
      const char* Tipo;
      const char* Caption;
      const char* Valor;
      bool Habilitado;
    };
    // Each row is a kind, a caption on its page, the fresh value as Mostrado returns it, and
    // whether the control starts enabled.
    const TCaso LCasos[] = {
        {"Executar SQL", "Tipo de comando", "Update", true},
        {"Executar SQL", "Conexão", "", true},
        {"Executar SQL", "Variáveis (separadas por vírgulas)", "", false},
        {"Executar SQL", "CSV Separador de valores", ";", true},
        {"Executar SQL", "CSV utiliza cabeçalho", "0", true},
        {"Executar SQL", "CSV sempre usar \" em strings", "0", true},
        {"Executar SQL", "SQL", "", true},
        {"Transmitir", "URL", "", true},
        {"Transmitir", "Protocolo", "HTTP", true},
        {"Transmitir", "Conteúdo", "JSON", true},
        {"Transmitir", "Tentar novamente em caso de erros", "0", true},
        {"Transmitir", "Usuário", "", false},
        {"Transmitir", "Senha do arquivo chave", "", false},
        {"Transmitir", "Arquivo destino", "", false},
        {"Transmitir", "Arquivo origem", "", false},
        {"Transmitir", "FTP com SSL", "0", false},
        {"Requisição HTTP", "Tipo Autenticação", "Sem autenticação", true},
        {"Requisição HTTP", "Request Method", "POST", true},
        {"Requisição HTTP", "Timeout (ms)", "1000", true},
        {"Log", "Level", "TRACE", true},
        {"Inicio de laço", "Tipo de variável", "Valor de variável não vazio", true},
        {"Inicio de laço", "Data inicial", "Ontem", false},
        {"Inicio de laço", "Variável inicial", "", true},
        {"Inicio de laço", "Data final", "Ontem", false},
        {"Inicio de laço", "Modo de incremento", "Dia", false},
        {"Inicio de laço", "Constante de incremento", "", false},
        {"Enviar email", "Email", "", true},
        {"Enviar email", "Conteúdo", "Nenhum", true},
        {"Enviar email", "Arquivo", "", false},
        {"Enviar email", "Assunto", "", true},
        {"Enviar email", "Mensagem", "", true},
        {"Inicio de foreach", "Variável do loop", "", true},
        {"Setar valor de variável", "Somente se vazio", "0", true},
        {"Authorization Bearer", "Variável Token Retorno", "", true}};
    for (const TCaso& c : LCasos) {
      Escolher(&w, "Tipo", c.Tipo);
      QWidget* LControle = Campo(&w, c.Caption);
      QVERIFY2(Mostrado(LControle) == c.Valor, c.Caption);
      QVERIFY2(LControle->isEnabled() == c.Habilitado, c.Caption);
    }
    Escolher(&w, "Tipo", "Requisição HTTP");
    auto* LAbas = w.findChild<QTabWidget*>("PageControlRequisicaoHTTP");
    // A fresh HTTP request opens on the custom-headers tab, with an empty grid.
    QCOMPARE(LAbas->tabText(LAbas->currentIndex()), QString("Customs Headers"));
    QCOMPARE(w.findChild<QTableWidget*>("ValueListEditorRequisicaoHTTPCustomHeaders")->rowCount(),
             0);
  }

  // Each broken rule is reported through the error box; the editor stays open and the
  // offending control, when the rule names one, has the focus.
  void RegrasDeSalvar_data() {
    QTest::addColumn<int>("caso");
    QTest::addColumn<QString>("mensagem");
    // When set, the focus column must match the focused control's object name after the failed
    // save.
    QTest::addColumn<QString>("foco"); // name of the focused control, "" when none
    QTest::newRow("http com arquivo") << 0 << "O conteúdo Arquivo é inválido para o protocol HTTP."
                                      << "";
    QTest::newRow("retries vazio")
        << 1 << "Valor de \"Tentar novamente em caso de erros\" não é um valor válido."
        << "EditTransmitirTentarNovamente";
    QTest::newRow("post sem body") << 2 << "Body não pode ficar em branco."
                                   << "MemoRequisicaoHTTPBody";
    QTest::newRow("laço de inteiros") << 3 << "Loop com inteiros ainda não implementado!"
                                      << "";
    QTest::newRow("salvar arquivo sem nome") << 4 << "Salvar arquivo não pode ficar em branco."
                                             << "EditExecutarSqlSalvarArquivo";
    QTest::newRow("constante não numérica")
        << 5 << "Valor de \"Constante de incremento\" não é um valor válido."
        << "EditLoopConstanteFinal";
  }
  void RegrasDeSalvar() {
    QFETCH(int, caso);
    QFETCH(QString, mensagem);
    QFETCH(QString, foco);
    TConfiguracaoUi LPasta;
    Cadastros(LPasta.Carregar());
    TProcessoAcaoCadView w(nullptr, vc::test::SessaoUi());
    w.show();
    // Waiting for exposure gives the window real focus, so focusWidget can be checked.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Indexed by the caso column: each setup breaks exactly one rule.
    const std::function<void()> LPreparar[] = {
        [&] {
          Escolher(&w, "Tipo", "Transmitir");
          Escolher(&w, "Conteúdo", "Arquivo");
        },
        [&] {
          Escolher(&w, "Tipo", "Transmitir");
          Campo<QLineEdit>(&w, "Tentar novamente em caso de erros")->clear();
        },
        [&] {
          Escolher(&w, "Tipo", "Requisição HTTP");
          Campo<QLineEdit>(&w, "URL")->setText("http://127.0.0.1/x");
          Campo<QPlainTextEdit>(&w, "Body")->setPlainText(" \n\t ");
        },
        [&] {
          Escolher(&w, "Tipo", "Inicio de laço");
          Escolher(&w, "Tipo de variável", "Inteiro");
          Campo<QLineEdit>(&w, "Constante de incremento")->setText("3");
        },
        [&] {
          auto a = vc::test::AcaoSql(1, TExecutarSqlTipo::estUpdate, "select 1");
          w.SetProcessoAcao(a.get());
          w.findChild<QCheckBox*>("CheckBoxExecutarSqlSalvarArquivo")->setChecked(true);
        },
        [&] {
          Escolher(&w, "Tipo", "Inicio de laço");
          Escolher(&w, "Tipo de variável", "Data");
          Escolher(&w, "Data final", "Constante");
          // Digits only as typed; a number too large for an integer still gets in.
          Campo<QLineEdit>(&w, "Constante de incremento")->setText("99999999999");
        }};
    // Runs only the setup for this row.
    LPreparar[caso]();
    Salvar(w);
    QCOMPARE(UltimoErro(), mensagem);
    QVERIFY(w.isVisible());
    // Rejected, because a broken rule leaves the dialog open.
    QCOMPARE(w.result(), int(QDialog::Rejected));
    if (!foco.isEmpty()) QCOMPARE(w.focusWidget()->objectName(), foco);
    if (caso == 2) {
      auto* LAbas = w.findChild<QTabWidget*>("PageControlRequisicaoHTTP");
      // The failed rule also brings the Body tab forward.
      QCOMPARE(LAbas->tabText(LAbas->currentIndex()), QString("Body"));
      // A GET needs no body.
      Escolher(&w, "Request Method", "GET");
      // Clears the first error so the second save is judged on its own.
      TMessageBox::Clear();
      Salvar(w);
      QCOMPARE(w.result(), int(QDialog::Accepted));
    }
  }

  void CabecalhosDeChaveUnicaSemChavesVazias() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    TProcessoAcaoCadView w(nullptr, vc::test::SessaoUi());
    auto a = std::make_unique<TProcessoAcaoRequisicaoHTTP>();
    a->SetUrl("http://127.0.0.1/api");
    a->SetTipoRequestMethod(TTipoRequestMethod::trmGET);
    // 999999 exceeds the spin box's upper bound, so it is shown clamped to 300000.
    a->SetTimeout(999999); // shown at the upper bound
    a->SetCustomHeader({{"Accept", "json"}});
    w.SetProcessoAcao(a.get());
    QCOMPARE(Campo<QSpinBox>(&w, "Timeout (ms)")->value(), 300000);
    auto* g = w.findChild<QTableWidget*>("ValueListEditorRequisicaoHTTPCustomHeaders");
    auto* LAppend = w.findChild<QPushButton*>("ButtonAppend");
    // The one preloaded header fills row 0.
    QCOMPARE(g->rowCount(), 1);
    LAppend->click();
    LAppend->click();
    LAppend->click();
    // Three appended rows make four, the new ones with empty keys.
    QCOMPARE(g->rowCount(), 4);
    g->item(1, 0)->setText("X-Um");
    g->item(1, 1)->setText("1");
    // Typing a key that another row holds is refused and the row keeps its old key.
    g->item(2, 0)->setText("Accept");
    QCOMPARE(UltimoErro(), QString("Já existe uma chave com o nome \"Accept\"."));
    // The refused key is undone, and the row's old key, the empty one, comes back.
    QCOMPARE(g->item(2, 0)->text(), QString());
    // A value with no key is not part of the result below.
    g->item(2, 1)->setText("sem chave");
    g->item(3, 0)->setText("X-Dois");
    g->item(3, 1)->setText("2");
    // The current cell picks the row that ButtonDelete removes, here X-Dois.
    g->setCurrentCell(3, 0);
    w.findChild<QPushButton*>("ButtonDelete")->click();
    QCOMPARE(g->rowCount(), 3);
    auto LLida = w.GetProcessoAcao();
    const auto& LHeaders = dynamic_cast<TProcessoAcaoRequisicaoHTTP&>(*LLida).CustomHeader();
    // Only rows with keys remain, in grid order: Accept then X-Um.
    QCOMPARE(LHeaders, (THeaderDictionary{{"Accept", "json"}, {"X-Um", "1"}}));
    w.findChild<QPushButton*>("ButtonClear")->click();
    // ButtonClear empties the grid.
    QCOMPARE(g->rowCount(), 0);
  }

  void AmazonS3RenomeiaEMostraOBucket() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    TProcessoAcaoCadView w(nullptr, vc::test::SessaoUi());
    w.show();
    Escolher(&w, "Tipo", "Transmitir");
    auto* LGrupo = w.findChild<QWidget*>("PanelTransmitirArquivoGrupo");
    // The file group stays hidden for the default protocol.
    QVERIFY(!LGrupo->isVisible());
    Escolher(&w, "Protocolo", "Amazon S3");
    auto* LUrl = Campo<QLineEdit>(&w, "Storage endpoint");
    // Amazon S3 only relabels existing controls: the object names stay the same while the captions
    // change, and the endpoint field is disabled.
    QCOMPARE(LUrl->objectName(), QString("EditTransmitirUrl"));
    QVERIFY(!LUrl->isEnabled());
    QCOMPARE(Campo(&w, "Nome das credenciais")->objectName(), QString("EditTransmitirUsuario"));
    QCOMPARE(Campo(&w, "Chave das credenciais")->objectName(), QString("EditTransmitirSenha"));
    QCOMPARE(Campo(&w, "Bucket")->objectName(), QString("EditTransmitirArquivoGrupoDestino"));
    QVERIFY(LGrupo->isVisible());
    Escolher(&w, "Protocolo", "FTP");
    // Going back to FTP restores the URL's enabled state, the original captions and the hidden
    // group.
    QVERIFY(Campo<QLineEdit>(&w, "URL")->isEnabled());
    QCOMPARE(Campo(&w, "Usuário")->objectName(), QString("EditTransmitirUsuario"));
    QVERIFY(!LGrupo->isVisible());
  }

  void PythonComTabulacaoEQuebraDeLinha() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    TProcessoAcaoCadView w(nullptr, vc::test::SessaoUi());
    w.show();
    Escolher(&w, "Tipo", "Python Script");
    auto* LEditor = w.findChild<QsciScintilla*>("PythonScriptSynEdit");
    QVERIFY(LEditor->lexer() != nullptr);
    QCOMPARE(QString(LEditor->lexer()->language()), QString("Python"));
    // Word wrap and a Python lexer are set when the page is shown.
    QCOMPARE(LEditor->wrapMode(), QsciScintilla::WrapWord);
    LEditor->setFocus();
    QTest::keyClicks(LEditor, "if x:");
    QTest::keyClick(LEditor, Qt::Key_Return);
    // In the editor Tab inserts a tab character rather than moving focus, so the text ends with a
    // tab before y().
    QTest::keyClick(LEditor, Qt::Key_Tab);
    QTest::keyClicks(LEditor, "y()");
    QVERIFY2(LEditor->text().endsWith("\ty()"), qPrintable(LEditor->text()));
    Salvar(w);
    // Code with tabs and line breaks passes the save rules.
    QCOMPARE(w.result(), int(QDialog::Accepted));
  }
};

QTEST_MAIN(TAcaoTest)
#include "ui_acao_test.moc"
