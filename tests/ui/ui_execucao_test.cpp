// The run window against the test PostgreSQL: a run whose second action fails still ends
// with "Processo[%d] executado." and shows the failure in red; a process marked to run in
// one transaction shows only the error box; "Parar" cancels a long statement and the run's
// transaction is rolled back.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>
#include <unistd.h>

#include "TestProcessos.h"
#include "UiTestSupport.h"
#include "actions/ubExecutarAcoes.h"
#include "base/ubIntegrador.h"
#include "db/uDatabase.h"
#include "store/ubConnection.h"
#include "store/ubHistorico.h"
#include "ui/ubExecucaoView.h"
#include "ui/ubMessageBox.h"
#include "ui/ubProcessoGridView.h"

using namespace vc;
using namespace vc::ui;
using vc::test::AoAbrirModal;
using vc::test::ServiceValue;
using vc::test::TConfiguracaoUi;
using vc::test::TProcessoTeste;

namespace {

// PostgreSQL is missing when the PG_PORT service value is empty.
bool SemPg() { return ServiceValue("PG_PORT").empty(); }

// The configuration folder with the named connection "PG" (id 1) on the test PostgreSQL.
void ConexaoPg(TConfiguracaoUi& APasta) {
  // The definition has no Password line. The session is loaded from the folder, the connection
  // "PG" is saved, and the definitions are reloaded so the connection can open.
  vc::test::WriteFileBytes(APasta.Pasta() / "DBConexoes.ini",
                           "[PG]\nDriverID=PG\nServer=" + ServiceValue("PG_HOST") +
                               "\nPort=" + ServiceValue("PG_PORT") +
                               "\nDatabase=" + ServiceValue("PG_DATABASE") +
                               "\nUser_Name=" + ServiceValue("PG_USER") + "\n");
  TSession& s = APasta.Carregar();
  auto c = std::make_unique<TConnection>();
  c->SetName("PG");
  s.SalvarConnection(c);
  s.ReloadConexaoDBConfig();
}

std::string Valor(const std::string& ASql) {
  // Each call opens a new connection 1 and returns the result as text, such as "0;" for a single
  // zero.
  auto LConn = vc::test::SessaoUi().CreateConnection(1);
  return vc::test::Consulta(*LConn, ASql);
}
void Exec(const std::string& ASql) { vc::test::SessaoUi().CreateConnection(1)->ExecSQL(ASql); }

struct TLinha {
  QString Texto;
  bool Vermelha;
};
// A line counts as red when its block is not empty and its first fragment's colour equals CorErro.
// Empty blocks are never red, and later fragments are not checked.
QList<TLinha> Linhas(TExecucaoView* AJanela) {
  QList<TLinha> LLinhas;
  for (QTextBlock b = AJanela->Linhas()->document()->begin(); b.isValid(); b = b.next())
    LLinhas << TLinha{b.text(), b.begin() != b.end() &&
                                    b.begin().fragment().charFormat().foreground().color() ==
                                        TExecucaoView::CorErro()};
  return LLinhas;
}
// The lines holding ATexto; checks that there is exactly one and returns whether it is red.
int Contar(const QList<TLinha>& ALinhas, const QString& ATexto, bool* AVermelha = nullptr) {
  int n = 0;
  for (const TLinha& l : ALinhas)
    if (l.Texto.contains(ATexto)) {
      ++n;
      if (AVermelha) *AVermelha = l.Vermelha;
    }
  return n;
}

// Runs the process of the list's only row; AAcao sees the run window once it is open.
void Executar(std::function<void(TExecucaoView*)> AAcao) {
  // A new list on the session's process runs it. ButtonExecutar opens the run window modally, and
  // the callback's ButtonFechar lets the click return.
  TProcessoGridView LLista(nullptr, vc::test::SessaoUi(), vc::test::ServicosUi());
  LLista.show();
  AoAbrirModal([&](QWidget* w) {
    auto* LJanela = qobject_cast<TExecucaoView*>(w);
    QVERIFY(LJanela != nullptr);
    AAcao(LJanela);
    // The window stays open at the end until closed.
    QVERIFY(LJanela->isVisible());
    LJanela->findChild<QPushButton*>("ButtonFechar")->click();
  });
  LLista.findChild<QToolButton*>("ButtonExecutar")->click();
}

} // namespace

class TExecucaoTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { TMessageBox::SetAnsweringMode(true); }
  void init() {
    TMessageBox::Clear();
    // Every test here needs the server, so the check runs before each one. It fails instead of
    // skipping when services are required.
    if (SemPg()) {
      if (vc::test::ServicesRequired()) QFAIL("test server missing: PG_PORT");
      QSKIP("PostgreSQL test server not running; start it with tests/services/start");
    }
  }

  // The second action selects from a missing table. The first action logs, the third never runs,
  // and the history keeps two actions.
  void SegundaAcaoFalhaETerminaExecutado() {
    TConfiguracaoUi LPasta;
    ConexaoPg(LPasta);
    const std::int64_t LId =
        TProcessoTeste("Noturno")
            .Conexao(1)
            .Log(TAcaoLogLevel::allInfo, "primeira ação")
            .Sql(1, TExecutarSqlTipo::estUpdate, "SELECT * FROM tabela_que_nao_existe_ui")
            .Log(TAcaoLogLevel::allInfo, "terceira")
            .Salvar(vc::test::SessaoUi())
            .Id();
    Executar([&](TExecucaoView* w) {
      // Polls, processing events, for up to 20 s until the run ends.
      QTRY_VERIFY_WITH_TIMEOUT(!w->EmExecucao(), 20000);
      const auto LLinhas = Linhas(w);
      bool LVermelha = true;
      QCOMPARE(Contar(LLinhas, "[INFO] primeira ação", &LVermelha), 1);
      QVERIFY(!LVermelha);
      // The failure: one ERROR line, naming the table, in red.
      QCOMPARE(Contar(LLinhas, "[ERROR]", &LVermelha), 1);
      QVERIFY(LVermelha);
      for (const TLinha& l : LLinhas)
        if (l.Texto.contains("[ERROR]")) QVERIFY(l.Texto.contains("tabela_que_nao_existe_ui"));
      QCOMPARE(Contar(LLinhas, "terceira"), 0);
      QCOMPARE(w->AcaoAtual(), QString("Execução concluída com falha."));
      QCOMPARE(TMessageBox::Shown().size(), 1);
      QCOMPARE(TMessageBox::Shown()[0].Tipo, TTipoMensagem::tmPlain);
      QCOMPARE(TMessageBox::Shown()[0].Texto, QString("Processo[%1] executado.").arg(LId));
      // Once the run has ended, "Parar" is disabled.
      QVERIFY(!w->findChild<QPushButton*>("ButtonParar")->isEnabled());
    });
    // Closing the window adds no box.
    QCOMPARE(TMessageBox::Shown().size(), 1);
    // The run is in the history: from the window, failed, with its two actions.
    THistoricoBanco LHistorico;
    const auto LExecucoes = LHistorico.Execucoes(LId, 10);
    QCOMPARE(LExecucoes.size(), size_t{1});
    QCOMPARE(LExecucoes[0].Origem, TOrigemExecucao::oeJanela);
    QCOMPARE(LExecucoes[0].Resultado, TResultadoExecucao::reFalha);
    QVERIFY(LExecucoes[0].Erro.find("tabela_que_nao_existe_ui") != std::string::npos);
    const auto LAcoes = LHistorico.Acoes(LExecucoes[0].Id);
    QCOMPARE(LAcoes.size(), size_t{2});
    QCOMPARE(LAcoes[0].Resultado, TResultadoExecucao::reSucesso);
    QCOMPARE(LAcoes[1].Resultado, TResultadoExecucao::reFalha);
  }

  void ProcessoEmTransacaoSoMostraOErro() {
    TConfiguracaoUi LPasta;
    ConexaoPg(LPasta);
    // The run's log goes to a file in the folder. It is reset after the window closes so later
    // tests do not write there.
    SetLogFileName(LPasta.Pasta() / "execucao.log");
    TProcessoTeste("Noturno")
        .Conexao(1)
        .Transacao()
        .Log(TAcaoLogLevel::allInfo, "nunca")
        .Salvar(vc::test::SessaoUi());
    Executar([&](TExecucaoView* w) {
      QTRY_VERIFY_WITH_TIMEOUT(!w->EmExecucao(), 20000);
      bool LVermelha = false;
      // With the transaction flag set, the run stops with this message before any action. The log
      // action's text never appears.
      QCOMPARE(Contar(Linhas(w), "Executar em transação não implementado!", &LVermelha), 1);
      QVERIFY(LVermelha);
      QCOMPARE(Contar(Linhas(w), "nunca"), 0);
    });
    SetLogFileName("");
    QCOMPARE(TMessageBox::Shown().size(), 1);
    QCOMPARE(TMessageBox::Shown()[0].Tipo, TTipoMensagem::tmError);
    QCOMPARE(TMessageBox::Shown()[0].Texto, QString("Executar em transação não implementado!"));
    const std::string LLog = vc::test::ReadFileBytes(LPasta.Pasta() / "execucao.log");
    QVERIFY2(LLog.find("[ERROR]: Executar em transa") != std::string::npos, LLog.c_str());
  }

  void PararDuranteComandoLongoDesfazATransacao() {
    TConfiguracaoUi LPasta;
    ConexaoPg(LPasta);
    // The process id in the table name keeps concurrent test runs on the same server apart.
    const std::string LTabela = "ui_parada_" + std::to_string(::getpid());
    Exec("DROP TABLE IF EXISTS " + LTabela);
    Exec("CREATE TABLE " + LTabela + " (id INTEGER)");
    TProcessoTeste("Noturno")
        .Conexao(1)
        .Acao<TProcessoAcaoIniciarTransacao>()
        .Sql(1, TExecutarSqlTipo::estUpdate, "INSERT INTO " + LTabela + " (id) VALUES (1)")
        .Sql(1, TExecutarSqlTipo::estUpdate, "select pg_sleep(30)")
        .Acao<TProcessoAcaoComitarTransacao>()
        .Salvar(vc::test::SessaoUi());
    qint64 LSegundos = -1;
    Executar([&](TExecucaoView* w) {
      // Waits for the fourth-to-last... the third of four actions, the sleep, and then for the
      // statement to show as active in pg_stat_activity. "Parar" must hit a statement already
      // running on the server.
      QTRY_VERIFY_WITH_TIMEOUT(w->AcaoAtual().startsWith("3/4 Executar SQL"), 20000);
      // Stopped once the statement runs on the server.
      QTRY_VERIFY_WITH_TIMEOUT(Valor("SELECT COUNT(*) FROM pg_stat_activity WHERE state = 'active' "
                                     "AND query = 'select pg_sleep(30)'") != "0;",
                               20000);
      QVERIFY(w->EmExecucao());
      QElapsedTimer LRelogio;
      LRelogio.start();
      w->findChild<QPushButton*>("ButtonParar")->click();
      // A hang guard only: the statement would run for 30 s.
      QTRY_VERIFY_WITH_TIMEOUT(!w->EmExecucao(), 25000);
      // Whole seconds from the click to the end of the run. Under 20 shows the sleep was cancelled
      // and not waited out.
      LSegundos = LRelogio.elapsed() / 1000;
      bool LVermelha = false;
      QCOMPARE(Contar(Linhas(w), "Execução interrompida pelo usuário.", &LVermelha), 1);
      QVERIFY(LVermelha);
    });
    QVERIFY2(LSegundos >= 0 && LSegundos < 20, qPrintable(QString::number(LSegundos)));
    QCOMPARE(TMessageBox::Shown().size(), 1);
    // The process is the first one saved, with id 1. The run still ends with the usual message
    // after being stopped.
    QCOMPARE(TMessageBox::Shown()[0].Texto, QString("Processo[1] executado."));
    // A count of 0 shows the insert made inside the run's transaction was rolled back.
    QCOMPARE(Valor("SELECT COUNT(*) FROM " + LTabela), std::string("0;"));
    Exec("DROP TABLE " + LTabela);
  }
};

QTEST_MAIN(TExecucaoTest)
#include "ui_execucao_test.moc"
