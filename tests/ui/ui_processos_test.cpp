// The process list and the process editor: clone and duplicate names, the Salvar rules, the
// action list's moves, the hidden settings and a process with every kind of action kept
// field by field through the editor, the database and a clone.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "TestProcessos.h"
#include "UiTestSupport.h"
#include "engine/ubProcessoAcaoTipos.h"
#include "store/ubConnection.h"
#include "ui/ubMessageBox.h"
#include "ui/ubProcessoCadView.h"
#include "ui/ubProcessoGridView.h"

using namespace vc;
using namespace vc::ui;
using vc::test::AoAbrirModal;
using vc::test::Clicar;
using vc::test::PorCaption;
using vc::test::TConfiguracaoUi;
using vc::test::TProcessoTeste;

namespace {

std::int64_t NovaConexao(const std::string& ANome) {
  auto c = std::make_unique<TConnection>();
  c->SetName(ANome);
  // The id is read through this pointer, not through c, which SalvarConnection receives itself.
  TConnection* p = c.get();
  vc::test::SessaoUi().SalvarConnection(c);
  return p->Id();
}

// Every field of every action, by the kind table: "kind.field=value" lines.
QStringList Campos(const TProcesso& AProcesso) {
  // Builds one line per action: the kind's name followed by " field=value" for each field of the
  // kind table; integers are printed as numbers, strings as they are.
  QStringList LLinhas;
  for (const auto& a : AProcesso.Acoes()) {
    const TTipoAcao& k = TipoAcao(a->Tipo());
    QString LLinha = k.Nome;
    for (const TCampoAcao& c : k.Campos) {
      const TValorCampo v = c.Ler(*a);
      QString LTexto;
      if (const auto* i = std::get_if<std::int64_t>(&v))
        LTexto = QString::number(*i);
      else if (const auto* s = std::get_if<std::string>(&v))
        LTexto = QString::fromStdString(*s);
      else
        for (const auto& [n, x] : std::get<THeaderDictionary>(v))
          LTexto += QString::fromStdString(n + ":" + x + ";");
      LLinha += QString(" %1=%2").arg(c.Nome, LTexto);
    }
    LLinhas << LLinha;
  }
  return LLinhas;
}

// One action of every kind, each field set to a value of its own (ordinals to 1, which
// keeps the select rule: the select comes right before the CSV transmission); the SQL
// action's connection and the e-mail action's account are stored ones (ids 1).
TProcessoAcaoList TodosOsTipos() {
  // Creates one action per kind, in TiposAcao() order; n counts each kind's fields from 1.
  TProcessoAcaoList LAcoes;
  for (const TTipoAcao& k : TiposAcao()) {
    auto a = k.Criar();
    int n = 0;
    for (const TCampoAcao& c : k.Campos) {
      ++n;
      switch (c.Tipo) {
      case TCampoTipo::ctInteiro:
        // Integer fields named "Id..." get 1, the stored connection or e-mail account; the others
        // get 1000 + n, so a third field gets 1003, which sets each field apart from the others.
        c.Gravar(*a, std::string_view(c.Nome).starts_with("Id") ? 1 : 1000 + n);
        break;
      // Booleans and ordinals are set to 1, so a booleano reads as true.
      case TCampoTipo::ctBooleano: c.Gravar(*a, std::int64_t{1}); break;
      case TCampoTipo::ctOrdinal: c.Gravar(*a, std::int64_t{1}); break;
      case TCampoTipo::ctDicionario:
        // The second header carries the kind's name, so no two kinds share a dictionary.
        c.Gravar(*a, THeaderDictionary{{"X-Um", "1"}, {"X-Dois", std::string(k.Nome)}});
        break;
      // Every other field type gets text of its own, "Kind.Field é ação".
      default: c.Gravar(*a, std::string(k.Nome) + "." + c.Nome + " é ação"); break;
      }
    }
    LAcoes.push_back(std::move(a));
  }
  return LAcoes;
}

} // namespace

// Each slot builds its own folder with TConfiguracaoUi and loads it before saving into
// vc::test::SessaoUi().
class TProcessosTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { TMessageBox::SetAnsweringMode(true); }
  void init() { TMessageBox::Clear(); }

  void ClonarAcrescentaCopiaERecusaNomeRepetido() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    const std::int64_t LConexao = NovaConexao("Producao");
    TProcesso& LCarga = TProcessoTeste("Carga").Conexao(LConexao).Salvar(vc::test::SessaoUi());
    // IdTemplate is set on the saved process in memory, so the clone can show that it is not
    // copied (its IdTemplate is 0).
    LCarga.SetIdTemplate(7);
    TProcessoTeste("Outro").Conexao(LConexao).Salvar(vc::test::SessaoUi());
    TProcessoGridView LLista(nullptr, vc::test::SessaoUi(), vc::test::ServicosUi());
    LLista.show();
    // On opening, the list selects its last row, here "Outro" with id 2.
    QCOMPARE(LLista.IdSelecionado(), std::int64_t{2}); // the last row on opening
    // The selection is moved to "Carga", so the clone is made from it.
    LLista.Locate(LCarga.Id());

    // The clone's editor proposes the name with " (COPIA)" and opens with the header expanded.
    AoAbrirModal([](QWidget* w) {
      QCOMPARE(PorCaption<QLineEdit>(w, "Nome")->text(), QString("Carga (COPIA)"));
      QVERIFY(!static_cast<TProcessoCadView*>(w)->HeaderCollapsed());
      Clicar(w, "ButtonSalvar");
    });
    Clicar(&LLista, "ButtonClone");
    // If any box was shown, its text is printed; value(0) gives an empty entry when the list is
    // empty.
    QVERIFY2(TMessageBox::Shown().isEmpty(), qPrintable(TMessageBox::Shown().value(0).Texto));
    const TProcesso* LCopia = vc::test::SessaoUi().GetProcesso(std::string_view("Carga (COPIA)"));
    QVERIFY(LCopia != nullptr);
    QCOMPARE(LCopia->IdTemplate(), std::int64_t{0});
    QCOMPARE(LLista.IdSelecionado(), LCopia->Id());

    // A second clone finds its name taken: refused, the editor stays open.
    bool LAberto = false;
    // Cloning "Carga" again proposes "Carga (COPIA)", a name that is now taken.
    LLista.Locate(LCarga.Id());
    AoAbrirModal([&](QWidget* w) {
      Clicar(w, "ButtonSalvar");
      // Visibility is read after the refused save and before Cancelar closes the editor.
      LAberto = w->isVisible();
      Clicar(w, "ButtonCancelar");
    });
    Clicar(&LLista, "ButtonClone");
    QVERIFY(LAberto);
    QCOMPARE(TMessageBox::Shown().size(), 1);
    QCOMPARE(TMessageBox::Shown()[0].Texto, QString("Já existe outro processo com este nome."));
    // Still three processes: Carga, Outro and the first copy.
    QCOMPARE(vc::test::SessaoUi().Processos().size(), size_t{3});

    // Removal asks with the name and leaves the cursor on the first row.
    TMessageBox::Clear();
    LLista.Locate(LCopia->Id());
    // The next confirmation box is answered Yes.
    TMessageBox::SetNextAnswer(true);
    Clicar(&LLista, "ButtonRemove");
    QCOMPARE(TMessageBox::Shown().last().Texto,
             QString("Deseja excluir o processo 'Carga (COPIA)'?"));
    QCOMPARE(vc::test::SessaoUi().Processos().size(), size_t{2});
    // After the removal the cursor sits on the first row, id 1, not on a neighbour of the removed
    // row.
    QCOMPARE(LLista.IdSelecionado(), std::int64_t{1});
    // Export, import and history are present and not hidden.
    for (const char* b : {"ButtonExport", "ButtonImport", "ButtonHistorico"})
      QVERIFY(!LLista.findChild<QToolButton*>(b)->isHidden());
  }

  // Each row gives the name typed, whether a connection is set, which actions caso builds, and the
  // expected error; an empty error means the save succeeds.
  void RegrasDoSalvar_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<bool>("conexao");
    QTest::addColumn<int>("caso");
    QTest::addColumn<QString>("erro");
    const QString LInsercao =
        "Antes de um processo de inserção deve haver um processo de consulta.";
    const QString LCsv =
        "Antes de um processo de transmissão de CSV deve haver um processo de consulta.";
    const QString LEmail =
        "Antes de um processo de envio de email com CSV deve haver um processo de consulta.";
    // A name made only of blanks counts as empty.
    QTest::newRow("nome vazio") << "   " << true << 0 << "Nome do processo não pode ser vazio.";
    QTest::newRow("sem conexao") << "Novo" << false << 0 << "Conexão não pode ser vazio.";
    // Blanks around the name are trimmed before comparing, while the next row shows that a
    // difference in letter case alone is accepted.
    QTest::newRow("nome de outro com brancos")
        << "  Carga " << true << 0 << "Já existe outro processo com este nome.";
    QTest::newRow("so muda a caixa") << "carga" << true << 0 << "";
    // Action rules: an insert needs an earlier select; a CSV transmission needs a plain select
    // right before it (a select JSON or a Log in between is refused); an e-mail with a CSV
    // attachment needs a select, and an update does not count.
    QTest::newRow("insercao primeiro") << "Novo" << true << 1 << LInsercao;
    QTest::newRow("select e insercao") << "Novo" << true << 2 << "";
    QTest::newRow("select json e csv") << "Novo" << true << 3 << LCsv;
    QTest::newRow("select e csv") << "Novo" << true << 4 << "";
    QTest::newRow("select longe do csv") << "Novo" << true << 5 << LCsv;
    QTest::newRow("update e email csv") << "Novo" << true << 6 << LEmail;
    QTest::newRow("select e email csv") << "Novo" << true << 7 << "";
  }
  void RegrasDoSalvar() {
    QFETCH(QString, nome);
    QFETCH(bool, conexao);
    QFETCH(int, caso);
    QFETCH(QString, erro);
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    const std::int64_t LConexao = NovaConexao("Producao");
    TProcessoTeste("Carga").Conexao(LConexao).Salvar(vc::test::SessaoUi());
    using E = TExecutarSqlTipo;
    const auto Csv = [](TProcessoAcaoTransmitir& a) {
      a.SetTransmitirConteudo(TTransmitirConteudo::ttCsv);
    };
    const auto AnexoCsv = [](TProcessoAcaoEnviarEmail& a) {
      a.SetConteudo(TEnviarEmailConteudo::eecCsv);
    };
    TProcessoTeste LProcesso;
    // Connection id 0 means none, giving "Conexão não pode ser vazio."
    LProcesso.Conexao(conexao ? LConexao : 0);
    switch (caso) {
    case 1: LProcesso.Sql(0, E::estInsert, "select 1"); break;
    case 2: LProcesso.Sql(0, E::estSelect, "select 1").Sql(0, E::estInsert, "select 1"); break;
    case 3:
      LProcesso.Sql(0, E::estSelectJSON, "select 1").Acao<TProcessoAcaoTransmitir>(Csv);
      break;
    case 4: LProcesso.Sql(0, E::estSelect, "select 1").Acao<TProcessoAcaoTransmitir>(Csv); break;
    case 5:
      LProcesso.Sql(0, E::estSelect, "select 1").Log("entre").Acao<TProcessoAcaoTransmitir>(Csv);
      break;
    case 6:
      LProcesso.Sql(0, E::estUpdate, "select 1").Acao<TProcessoAcaoEnviarEmail>(AnexoCsv);
      break;
    case 7:
      LProcesso.Sql(0, E::estSelect, "select 1").Acao<TProcessoAcaoEnviarEmail>(AnexoCsv);
      break;
    default: break;
    }
    const auto LModelo = LProcesso.Criar();
    TProcessoCadView LEditor(nullptr, vc::test::SessaoUi());
    LEditor.SetProcesso(LModelo.get());
    // The name is typed after SetProcesso, so it is the text that Salvar checks.
    PorCaption<QLineEdit>(&LEditor, "Nome")->setText(nome);
    LEditor.show();
    Clicar(&LEditor, "ButtonSalvar");
    // Success: no box, and the dialog ends Accepted. Failure: exactly one error box, with the
    // editor still open.
    if (erro.isEmpty()) {
      QVERIFY2(TMessageBox::Shown().isEmpty(), qPrintable(TMessageBox::Shown().value(0).Texto));
      QCOMPARE(LEditor.result(), int(QDialog::Accepted));
    } else {
      QCOMPARE(TMessageBox::Shown().size(), 1);
      QCOMPARE(TMessageBox::Shown()[0].Tipo, TTipoMensagem::tmError);
      QCOMPARE(TMessageBox::Shown()[0].Texto, erro);
      QVERIFY(LEditor.isVisible());
    }
  }

  void SobeDesceEditaERemoveAcoes() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    // Three Log actions "a", "b" and "c"; Ordem concatenates their messages to show the current
    // order.
    const auto LModelo = TProcessoTeste().Log("a").Log("b").Log("c").Criar();
    TProcessoCadView LEditor(nullptr, vc::test::SessaoUi());
    LEditor.SetProcesso(LModelo.get());
    LEditor.show();
    auto* LGrid = LEditor.findChild<QTableView*>("DBGridAcoes");
    QCOMPARE(LGrid->model()->headerData(0, Qt::Horizontal).toString(), QString("TIPO"));
    QCOMPARE(LGrid->model()->headerData(1, Qt::Horizontal).toString(), QString("DESCRICAO"));
    QCOMPARE(LGrid->model()->index(0, 0).data().toString(), QString("Log"));
    // The editor opens on the last row.
    QCOMPARE(LEditor.LinhaAtual(), 2);
    auto Ordem = [&] {
      QString s;
      for (const auto& a : LEditor.Acoes())
        s += QString::fromStdString(static_cast<const TProcessoAcaoLog&>(*a).Mensagem());
      return s;
    };
    struct TPasso {
      int Linha;
      const char* Botao;
      const char* Ordem;
      int Atual;
    };
    // Up on the top row and Down on the bottom row change nothing; Down from row 0 gives bac at
    // row 1, Up from row 2 gives bca at row 1, and Up from row 1 gives cba at row 0.
    for (const TPasso& p : {TPasso{0, "ButtonUp", "abc", 0}, TPasso{0, "ButtonDown", "bac", 1},
                            TPasso{2, "ButtonDown", "bac", 2}, TPasso{2, "ButtonUp", "bca", 1},
                            TPasso{1, "ButtonUp", "cba", 0}}) {
      LGrid->setCurrentIndex(LGrid->model()->index(p.Linha, 0));
      Clicar(&LEditor, p.Botao);
      QCOMPARE(Ordem(), QString(p.Ordem));
      QCOMPARE(LEditor.LinhaAtual(), p.Atual);
      // The grid's description cell moves with its action.
      QCOMPARE(LGrid->model()->index(p.Atual, 1).data().toString(),
               QString::fromStdString(LEditor.Acoes()[size_t(p.Atual)]->Descricao()));
    }

    // Edit goes through the action editor; its answer replaces the action in place.
    LGrid->setCurrentIndex(LGrid->model()->index(0, 0));
    // An accepted action editor returns a new object, and the editor puts it in the old one's
    // place, so the pointer differs while the order stays cba.
    const TProcessoAcao* LAntes = LEditor.Acoes()[0].get();
    AoAbrirModal([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    Clicar(&LEditor, "ButtonEdit");
    QVERIFY(LEditor.Acoes()[0].get() != LAntes);
    QCOMPARE(Ordem(), QString("cba"));
    QCOMPARE(LEditor.LinhaAtual(), 2);

    // Removal asks with kind and description; No keeps it.
    LGrid->setCurrentIndex(LGrid->model()->index(1, 0));
    // The question is built from row 1's description before anything is removed.
    const QString LPergunta = QString("Deseja excluir a ação 'Log - %1'?")
                                  .arg(LGrid->model()->index(1, 1).data().toString());
    // The first pass answers No and keeps "b"; the second answers Yes and removes it. Row 1 is
    // selected again after each pass.
    for (bool LSim : {false, true}) {
      TMessageBox::SetNextAnswer(LSim);
      Clicar(&LEditor, "ButtonRemove");
      QCOMPARE(TMessageBox::Shown().last().Texto, LPergunta);
      LGrid->setCurrentIndex(LGrid->model()->index(1, 0));
    }
    QCOMPARE(Ordem(), QString("ca"));

    // The collapser keeps the name line and restores the height.
    auto* LHeader = LEditor.findChild<QWidget*>("PanelHeader");
    auto* LCollapser = LEditor.findChild<QToolButton*>("SpeedButtonHeaderCollapser");
    // processEvents lets the layout settle, so the heights read are the ones on screen.
    QApplication::processEvents();
    const int LAltura = LHeader->height();
    LCollapser->click();
    QApplication::processEvents();
    QCOMPARE(LCollapser->text(), QString("vvv"));
    // Collapsed, the header is 18 pixels tall and keeps only the name line; the description is
    // hidden.
    QCOMPARE(LHeader->height(), 18);
    QVERIFY(PorCaption<QLineEdit>(&LEditor, "Nome")->isVisible());
    QVERIFY(!PorCaption<QLineEdit>(&LEditor, "Descrição")->isVisible());
    LCollapser->click();
    QApplication::processEvents();
    QCOMPARE(LCollapser->text(), QString("^^^"));
    QCOMPARE(LHeader->height(), LAltura);
  }

  void TodosOsTiposSalvosReabertosEClonados() {
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    const std::int64_t LConexao = NovaConexao("Producao");
    auto LConta = std::make_unique<TEmail>();
    LConta->SetConta("avisos");
    vc::test::SessaoUi().SalvarEmail(LConta);
    // Stored with every hidden setting away from its fixed value.
    TProcesso& LAntigo = TProcessoTeste("Antigo").Conexao(LConexao).Salvar(vc::test::SessaoUi());
    // Each hidden setting is moved away from its fixed value and saved, so the later edit can show
    // they are reset.
    LAntigo.SetConsultaEmpresas(TConsultaEmpresas::ceOlvadi);
    LAntigo.SetFlagExecucao(TFlagExecucao::feConsulta);
    LAntigo.SetConsultaFlagExecucao("select flag");
    LAntigo.SetTransacao(true);
    vc::test::SessaoUi().SalvarProcesso(LAntigo);

    TProcesso LModelo;
    LModelo.SetIdConexao(LConexao);
    LModelo.SetAcoes(TodosOsTipos());
    TProcessoGridView LLista(nullptr, vc::test::SessaoUi(), vc::test::ServicosUi());
    LLista.show();
    AoAbrirModal([&](QWidget* w) {
      auto* e = static_cast<TProcessoCadView*>(w);
      e->SetProcesso(&LModelo); // the actions come from code, not from the action editor
      PorCaption<QLineEdit>(e, "Nome")->setText("  Todos  ");
      PorCaption<QLineEdit>(e, "Descrição")->setText(" com brancos ");
      PorCaption<QCheckBox>(e, "Retornar JSON(Servidor)")->setChecked(true);
      Clicar(e, "ButtonSalvar");
    });
    Clicar(&LLista, "ButtonAdd");
    QVERIFY2(TMessageBox::Shown().isEmpty(), qPrintable(TMessageBox::Shown().value(0).Texto));

    // Edit the old one without changes: the hidden settings take their fixed values.
    LLista.Locate(LAntigo.Id());
    AoAbrirModal([](QWidget* w) {
      // An existing process opens with the header collapsed, unlike the clone at the start of the
      // first slot.
      QVERIFY(static_cast<TProcessoCadView*>(w)->HeaderCollapsed());
      Clicar(w, "ButtonSalvar");
    });
    Clicar(&LLista, "ButtonEdit");

    // Everything again from the database.
    TSession& s = LPasta.Carregar();
    const TProcesso* LAntigoLido = s.GetProcesso(std::string_view("Antigo"));
    QVERIFY(LAntigoLido != nullptr);
    // The edit without changes stored the fixed values: cePersonalizada, feSempre, an empty flag
    // query and no transaction.
    QCOMPARE(LAntigoLido->ConsultaEmpresas(), TConsultaEmpresas::cePersonalizada);
    QCOMPARE(LAntigoLido->FlagExecucao(), TFlagExecucao::feSempre);
    QCOMPARE(LAntigoLido->ConsultaFlagExecucao(), std::string());
    QCOMPARE(LAntigoLido->Transacao(), false);

    const TProcesso* LLido = s.GetProcesso(std::string_view("Todos"));
    QVERIFY(LLido != nullptr);
    QCOMPARE(LLido->Descricao(), std::string(" com brancos "));
    QCOMPARE(LLido->RetornarJSON(), true);
    QCOMPARE(LLido->IdConexao(), LConexao);
    QCOMPARE(LLido->Acoes().size(), TiposAcao().size());
    TProcesso LOriginal;
    LOriginal.SetAcoes(TodosOsTipos());
    const QStringList LCampos = Campos(LOriginal);
    QCOMPARE(Campos(*LLido), LCampos);
    // Loading leaves the order at 0; the stored positions are the editor's numbering.
    QString LOrdem;
    // The expected text is "i,i;" for each kind, for example "0,0;1,1;2,2;" for three kinds: each
    // action's FLTYPE equals its NRORDER, and both equal its place in TiposAcao().
    for (int i = 0; i < int(TiposAcao().size()); ++i)
      LOrdem += QString("%1,%1;").arg(i);
    QCOMPARE(QString::fromStdString(
                 vc::test::Consulta(*vc::test::AbrirBanco(),
                                    "SELECT FLTYPE, NRORDER FROM PROCESSACTION WHERE IDPROCESS = " +
                                        std::to_string(LLido->Id()) + " ORDER BY NRORDER")),
             LOrdem);

    // Reopened in the editor (an action edited through the action editor on the way) and
    // cloned: the clone holds the same fields.
    TProcessoGridView LOutra(nullptr, vc::test::SessaoUi(), vc::test::ServicosUi());
    LOutra.show();
    LOutra.Locate(LLido->Id());
    AoAbrirModal([](QWidget* w) {
      auto* LGrid = w->findChild<QTableView*>("DBGridAcoes");
      QCOMPARE(LGrid->model()->rowCount(), int(TiposAcao().size()));
      // The grid's type column shows each kind's Texto, in TiposAcao() order.
      for (int r = 0; r < LGrid->model()->rowCount(); ++r)
        QCOMPARE(LGrid->model()->index(r, 0).data().toString(),
                 QString::fromUtf8(TiposAcao()[size_t(r)].Texto));
      // The sixth action goes through the action editor, which is accepted unchanged before the
      // process is saved.
      LGrid->setCurrentIndex(LGrid->model()->index(5, 0));
      AoAbrirModal([](QWidget* a) { qobject_cast<QDialog*>(a)->accept(); });
      Clicar(w, "ButtonEdit");
      Clicar(w, "ButtonSalvar");
    });
    Clicar(&LOutra, "ButtonEdit");
    QVERIFY2(TMessageBox::Shown().isEmpty(), qPrintable(TMessageBox::Shown().value(0).Texto));
    AoAbrirModal([](QWidget* w) { Clicar(w, "ButtonSalvar"); });
    Clicar(&LOutra, "ButtonClone");
    QVERIFY2(TMessageBox::Shown().isEmpty(), qPrintable(TMessageBox::Shown().value(0).Texto));
    TSession& s2 = LPasta.Reabrir();
    const TProcesso* LClone = s2.GetProcesso(std::string_view("Todos (COPIA)"));
    QVERIFY(LClone != nullptr);
    QCOMPARE(Campos(*LClone), LCampos);
    QCOMPARE(Campos(*s2.GetProcesso(std::string_view("Todos"))), LCampos);
  }

  // "Variáveis aceitas pela API": names split at commas and blanks, each once, saved in
  // their order and shown again; a name the API would refuse stops the save, named.
  void VariaveisAceitasPelaApi_data() {
    // texto is typed into the field, nomes are the names expected once stored, and invalido is the
    // name expected in the refusal, empty when the save succeeds.
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QStringList>("nomes");
    QTest::addColumn<QString>("invalido");
    QTest::newRow("nenhuma") << "  " << QStringList{} << "";
    // Commas, blanks and tabs all split; empty pieces are dropped, and the second DATA is kept
    // only once, in first-seen order.
    QTest::newRow("virgulas e brancos")
        << " DATA, cliente_1,,\tDATA  _x9 " << QStringList{"DATA", "cliente_1", "_x9"} << "";
    // One bad name refuses the whole save, even though DATA alone is valid.
    QTest::newRow("comeca por digito") << "DATA, 1X" << QStringList{} << "1X";
    QTest::newRow("hifen") << "A-B" << QStringList{} << "A-B";
  }
  void VariaveisAceitasPelaApi() {
    QFETCH(QString, texto);
    QFETCH(QStringList, nomes);
    QFETCH(QString, invalido);
    const QString LCaption = "Variáveis aceitas pela API";
    TConfiguracaoUi LPasta;
    LPasta.Carregar();
    TProcesso LModelo;
    LModelo.SetIdConexao(NovaConexao("Producao"));
    TProcessoGridView LLista(nullptr, vc::test::SessaoUi(), vc::test::ServicosUi());
    LLista.show();
    AoAbrirModal([&](QWidget* w) {
      static_cast<TProcessoCadView*>(w)->SetProcesso(&LModelo);
      PorCaption<QLineEdit>(w, "Nome")->setText("Api");
      auto* LCampo = PorCaption<QLineEdit>(w, LCaption);
      QVERIFY(LCampo != nullptr);
      LCampo->setText(texto);
      Clicar(w, "ButtonSalvar");
      // After a refused save the editor is still open, so it is cancelled to let the modal call
      // return.
      if (w->isVisible()) Clicar(w, "ButtonCancelar");
    });
    Clicar(&LLista, "ButtonAdd");

    // The process is read back from the database; after a refusal none named "Api" exists.
    TSession& s = LPasta.Carregar(); // again from the database
    const TProcesso* LSalvo = s.GetProcesso(std::string_view("Api"));
    if (!invalido.isEmpty()) {
      QCOMPARE(TMessageBox::Shown().size(), 1);
      QCOMPARE(TMessageBox::Shown()[0].Texto,
               QString("Nome de variável inválido em \"%1\": %2 (letras, dígitos e _, até 64, "
                       "começando por letra ou _).")
                   .arg(LCaption, invalido));
      QVERIFY(LSalvo == nullptr);
      return;
    }
    QVERIFY2(TMessageBox::Shown().isEmpty(), qPrintable(TMessageBox::Shown().value(0).Texto));
    QVERIFY(LSalvo != nullptr);
    QStringList LLidos;
    for (const std::string& n : LSalvo->VariaveisApi())
      LLidos << QString::fromStdString(n);
    QCOMPARE(LLidos, nomes);
    TProcessoCadView LEditor(nullptr, s);
    LEditor.SetProcesso(LSalvo);
    // The stored names are shown again in the editor, joined with ", ".
    QCOMPARE(PorCaption<QLineEdit>(&LEditor, LCaption)->text(), nomes.join(", "));
  }
};

// QTEST_MAIN supplies main(), and the .moc include is needed for the Q_OBJECT class declared in
// this .cpp.
QTEST_MAIN(TProcessosTest)
#include "ui_processos_test.moc"
