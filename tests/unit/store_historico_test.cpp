// The run history: what a run leaves in the history file (outcome, the actions with their
// passes and figures), the settings, and a history that cannot be written never failing a
// run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "StoreTestSupport.h"
#include "db/sqlite/uDbSQLiteArquivo.h"
#include "engine_support.h"
#include "execucao/ubExecucaoProcesso.h"
#include "execucao/ubGravadorHistorico.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

template <typename T> T& Acao(TRun& ARun) { return ARun.Add<T>(); }

// Opens a loop of three passes (N from 0 to 3); its body and end follow.
void AbrirLoopDeTres(TRun& ARun) {
  ARun.M().SetVariavel("N", "0");
  auto& loop = Acao<TProcessoAcaoInicioLoop>(ARun);
  loop.SetTipoDado(TLoopTipoDado::ltdInteiro);
  loop.SetVariavelInicio("N");
  loop.SetValorFim(3);
}

// Runs ARun recorded from the window; answers the runs of its process, newest first.
std::vector<THistoricoExecucao> Rodar(TRun& ARun, int AEsperaMs = 10000) {
  TGravadorHistorico h(ARun.Processo, TOrigemExecucao::oeJanela, THistoricoBanco::ArquivoHistorico,
                       AEsperaMs);
  h.Acompanhar(ARun.M());
  ARun.Executar();
  h.Concluir(ARun.M());
  return THistoricoBanco().Execucoes(ARun.Processo.Id(), 50);
}

} // namespace

// A loop of three passes over a set-variable; the failing log after it ends the run.
TEST(Historico, RecordsRunActionsPassesAndFirstError) {
  TStoreDir dir;
  TRun run;
  run.Processo.SetId(7);
  AbrirLoopDeTres(run);
  Acao<TProcessoAcaoSetVariavel>(run).SetVariavel("X");
  Acao<TProcessoAcaoFimLoop>(run);
  Acao<TProcessoAcaoLog>(run).SetMensagem("%NADA%");
  Acao<TProcessoAcaoLog>(run).SetMensagem("nunca");

  const auto execucoes = Rodar(run);
  ASSERT_EQ(execucoes.size(), 1u);
  const THistoricoExecucao& e = execucoes[0];
  EXPECT_EQ(e.NomeProcesso, "Teste");
  EXPECT_EQ(e.Resultado, TResultadoExecucao::reFalha);
  EXPECT_EQ(e.Erro, "Variável 'NADA' desconhecida.");
  EXPECT_EQ(e.Origem, TOrigemExecucao::oeJanela);
  EXPECT_FALSE(e.CodigoSaida);
  EXPECT_LE(e.InicioMs, e.FimMs);
  EXPECT_GT(e.InicioMs, AgoraUtcMs() - 60000);

  const auto acoes = THistoricoBanco().Acoes(e.Id);
  ASSERT_EQ(acoes.size(), 3u); // the end marker is no step, the last action never ran
  EXPECT_EQ(acoes[0].Posicao, 0);
  EXPECT_EQ(acoes[0].Figuras[static_cast<size_t>(TFiguraAcao::faIteracoes)], 3);
  EXPECT_EQ(acoes[0].Execucoes, 1);
  EXPECT_GE(acoes[0].DuracaoUs, acoes[1].DuracaoUs); // the loop holds its body
  EXPECT_EQ(acoes[1].Execucoes, 3);
  EXPECT_EQ(acoes[1].Tipo, static_cast<std::int64_t>(TProcessoAcaoTipo::patSetVariavel));
  EXPECT_EQ(acoes[1].Resultado, TResultadoExecucao::reSucesso);
  EXPECT_EQ(acoes[2].Posicao, 3);
  EXPECT_EQ(acoes[2].Resultado, TResultadoExecucao::reFalha);
  EXPECT_EQ(acoes[2].Erro, "Variável 'NADA' desconhecida.");
}

// Descriptions keep no address password or query value.
TEST(Historico, DescriptionsAreMasked) {
  TStoreDir dir;
  TRun run;
  Acao<TProcessoAcaoLog>(run).SetMensagem("enviar a sftp://u:pw@h/x?chave=v %NADA%");
  const auto execucoes = Rodar(run);
  ASSERT_EQ(execucoes.size(), 1u);
  const auto acoes = THistoricoBanco().Acoes(execucoes[0].Id);
  ASSERT_EQ(acoes.size(), 1u);
  EXPECT_NE(acoes[0].Descricao.find("enviar a sftp://u:***@h/x?chave=*** %NADA%"),
            std::string::npos)
      << acoes[0].Descricao;
  EXPECT_EQ(acoes[0].Descricao.find("pw"), std::string::npos);
}

TEST(Historico, SuccessAndStopAreTheirOwnOutcomes) {
  TStoreDir dir;
  TRun ok;
  Acao<TProcessoAcaoLog>(ok).SetMensagem("x");
  EXPECT_EQ(Rodar(ok)[0].Resultado, TResultadoExecucao::reSucesso);
  EXPECT_EQ(Rodar(ok)[0].Erro, "");
  TRun parado;
  Acao<TProcessoAcaoLog>(parado).SetMensagem("x");
  parado.Processo.SolicitarParada();
  EXPECT_EQ(Rodar(parado)[0].Resultado, TResultadoExecucao::reParada);
}

// The figures of real SQL actions on an SQLite file: rows read by a select, rows written
// by the insert it feeds (on the insert's own row) and by an update.
TEST(Historico, SqlFiguras) {
  TStoreDir dir;
  TRun run;
  run.Processo.SetConnectionFactory([&](std::int64_t) {
    return TDbConnection::OpenSQLite("DriverID=SQLite;Database=" + (dir / "dados.db"));
  });
  auto sql = [&](TExecutarSqlTipo ATipo, const char* ASql) {
    auto& a = Acao<TProcessoAcaoExecutarSQL>(run);
    a.SetIdConexao(1);
    a.SetExecutarSqlTipo(ATipo);
    a.SetSql(ASql);
  };
  sql(TExecutarSqlTipo::estUpdate, "CREATE TABLE A (N INTEGER)");
  sql(TExecutarSqlTipo::estUpdate, "INSERT INTO A VALUES (1), (2), (3), (4)");
  sql(TExecutarSqlTipo::estUpdate, "CREATE TABLE B (N INTEGER)");
  sql(TExecutarSqlTipo::estSelect, "SELECT N FROM A");
  sql(TExecutarSqlTipo::estInsert, "INSERT INTO B VALUES (:N)");
  sql(TExecutarSqlTipo::estUpdate, "UPDATE B SET N = N + 1 WHERE N > 2");

  const auto e = Rodar(run);
  ASSERT_EQ(e[0].Resultado, TResultadoExecucao::reSucesso) << e[0].Erro;
  const auto acoes = THistoricoBanco().Acoes(e[0].Id);
  ASSERT_EQ(acoes.size(), 6u);
  auto figura = [&](size_t APos, TFiguraAcao AFigura) {
    return acoes[APos].Figuras[static_cast<size_t>(AFigura)];
  };
  EXPECT_EQ(figura(1, TFiguraAcao::faLinhasGravadas), 4);
  EXPECT_EQ(figura(3, TFiguraAcao::faLinhasLidas), 4);
  EXPECT_EQ(figura(3, TFiguraAcao::faLinhasGravadas), 0);
  EXPECT_EQ(figura(4, TFiguraAcao::faLinhasGravadas), 4);
  EXPECT_EQ(acoes[4].Execucoes, 1);
  EXPECT_EQ(figura(5, TFiguraAcao::faLinhasGravadas), 2);
}

TEST(Historico, SettingsSwitchOffAndRemoveOldRuns) {
  TStoreDir dir;
  TRun run;
  run.Processo.SetId(3);
  Acao<TProcessoAcaoLog>(run).SetMensagem("x");

  WriteFileBytes("VarentimConnect.ini", "[HISTORICO]\r\nATIVO=0\r\n");
  {
    TGravadorHistorico h(run.Processo, TOrigemExecucao::oeLinhaComando);
    EXPECT_FALSE(h.Gravando());
  }
  EXPECT_FALSE(fs::exists(THistoricoBanco::ArquivoHistorico));

  WriteFileBytes("VarentimConnect.ini", "[HISTORICO]\r\nDIAS=2\r\n");
  THistoricoExecucao velha, recente;
  velha.IdProcesso = recente.IdProcesso = 3;
  velha.InicioMs = AgoraUtcMs() - 3LL * 24 * 3600 * 1000;
  recente.InicioMs = AgoraUtcMs() - 1LL * 24 * 3600 * 1000;
  velha.Acoes.resize(2);
  velha.Acoes[1].Posicao = 1;
  THistoricoBanco().Gravar(velha);
  THistoricoBanco().Gravar(recente);
  EXPECT_EQ(Rodar(run).size(), 2u); // the run itself and the recent one
  EXPECT_TRUE(THistoricoBanco().Acoes(velha.Id).empty());
}

// Fewer than one day kept counts as one: the runs of the last day stay. A new history file
// is the owner's alone, whatever the umask.
TEST(Historico, DaysKeptAreAtLeastOne) {
  for (const char* dias : {"0", "-5"}) {
    SCOPED_TRACE(dias);
    TStoreDir dir;
    TRun run;
    run.Processo.SetId(3);
    Acao<TProcessoAcaoLog>(run).SetMensagem("x");
    WriteFileBytes("VarentimConnect.ini", std::string("[HISTORICO]\r\nDIAS=") + dias + "\r\n");
    EXPECT_EQ(LerConfiguracaoHistorico().Dias, 1);
    THistoricoExecucao antiga, recente;
    antiga.IdProcesso = recente.IdProcesso = 3;
    antiga.InicioMs = AgoraUtcMs() - 2LL * 24 * 3600 * 1000;
    recente.InicioMs = AgoraUtcMs() - 3600LL * 1000;
    const mode_t anterior = ::umask(022);
    THistoricoBanco().Gravar(antiga);
    ::umask(anterior);
    THistoricoBanco().Gravar(recente);
    EXPECT_EQ(fs::status(THistoricoBanco::ArquivoHistorico).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    const auto execucoes = Rodar(run);
    ASSERT_EQ(execucoes.size(), 2u); // the run itself and the one of an hour ago
    EXPECT_EQ(execucoes[1].Id, recente.Id);
  }
}

// A history that cannot be written: the run succeeds and one WARN line says why.
TEST(Historico, UnwritableHistoryNeverFailsTheRun) {
  struct TCaso {
    const char* Nome;
    std::function<std::shared_ptr<void>()> Preparar; // holds what keeps the fault
  };
  const std::vector<TCaso> casos = {
      {"damaged",
       [] {
         WriteFileBytes(THistoricoBanco::ArquivoHistorico, std::string(8192, 'x'));
         return nullptr;
       }},
      {"locked",
       [] {
         sqlite3* b = nullptr;
         THistoricoBanco(); // the schema exists
         sqlite3_open(THistoricoBanco::ArquivoHistorico, &b);
         sqlite3_exec(b, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
         return std::shared_ptr<void>(b, [](void* p) { sqlite3_close(static_cast<sqlite3*>(p)); });
       }},
      {"a folder in its place",
       [] {
         fs::create_directory(THistoricoBanco::ArquivoHistorico);
         return nullptr;
       }},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TStoreDir dir;
    TRun run;
    Acao<TProcessoAcaoLog>(run).SetMensagem("x");
    const auto falha = caso.Preparar();
    TLogCapture log(TLogLevel::llWarn);
    TGravadorHistorico h(run.Processo, TOrigemExecucao::oeLinhaComando,
                         THistoricoBanco::ArquivoHistorico, 100);
    h.Acompanhar(run.M());
    run.Executar();
    h.Concluir(run.M(), 0);
    EXPECT_EQ(run.M().ErrorCode(), 0);
    int avisos = 0;
    for (const auto& l : log.Linhas())
      avisos += l.find("[WARN]") != std::string::npos &&
                l.find("Histórico de execuções não gravado: ") != std::string::npos;
    EXPECT_EQ(avisos, 1);
  }
}

// The run's row exists from its start, "Executando", with who asked for it; the end
// completes the same row (same Id) with the outcome and the actions.
TEST(Historico, RowWrittenAtStartAndCompletedAtEnd) {
  TStoreDir dir;
  TRun run;
  run.Processo.SetId(5);
  std::vector<THistoricoExecucao> durante;
  size_t acoesDurante = 1;
  run.Processo.Acoes().push_back(std::make_unique<TAcaoTeste>([&](TProcessoManager&) {
    durante = THistoricoBanco().Execucoes(5, 10);
    if (!durante.empty()) acoesDurante = THistoricoBanco().Acoes(durante[0].Id).size();
  }));
  TOpcoesExecucao opcoes;
  opcoes.Origem = TOrigemExecucao::oeApi;
  opcoes.Usuario = "integrador";
  THistoricoExecucao inicio;
  opcoes.AoIniciar = [&](const THistoricoExecucao& AExecucao) { inicio = AExecucao; };
  const TDesfechoExecucao desfecho = ExecutarProcesso(run.Processo, opcoes);

  ASSERT_TRUE(desfecho.Sucesso) << desfecho.Erro;
  EXPECT_NE(inicio.Id, 0);
  EXPECT_EQ(inicio.Resultado, TResultadoExecucao::reExecutando);
  ASSERT_EQ(durante.size(), 1u);
  EXPECT_EQ(durante[0].Id, inicio.Id);
  EXPECT_EQ(durante[0].Resultado, TResultadoExecucao::reExecutando);
  EXPECT_EQ(durante[0].Usuario, "integrador");
  EXPECT_EQ(acoesDurante, 0u); // kept in memory until the end

  const auto depois = THistoricoBanco().Execucoes(5, 10);
  ASSERT_EQ(depois.size(), 1u);
  EXPECT_EQ(depois[0].Id, inicio.Id);
  EXPECT_EQ(depois[0].Resultado, TResultadoExecucao::reSucesso);
  EXPECT_EQ(depois[0].Origem, TOrigemExecucao::oeApi);
  EXPECT_EQ(depois[0].Usuario, "integrador");
  EXPECT_EQ(desfecho.IdHistorico, inicio.Id);
  EXPECT_EQ(THistoricoBanco().Acoes(inicio.Id).size(), 1u);
  EXPECT_STREQ(ResultadoExecucaoApi[static_cast<size_t>(TResultadoExecucao::reInterrompida)],
               "interrompida");
}

// A run of more actions than one insert statement writes: every action has its row, with
// the passes of its loop.
TEST(Historico, ManyActionsEachKeepTheirRow) {
  TStoreDir dir;
  TRun run;
  run.Processo.SetId(9);
  AbrirLoopDeTres(run);
  constexpr int KCorpo = 40;
  for (int i = 0; i < KCorpo; ++i)
    Acao<TProcessoAcaoSetVariavel>(run).SetVariavel("X" + std::to_string(i));
  Acao<TProcessoAcaoFimLoop>(run);
  Acao<TProcessoAcaoLog>(run).SetMensagem("fim");

  const auto execucoes = Rodar(run);
  ASSERT_EQ(execucoes.size(), 1u);
  EXPECT_EQ(execucoes[0].Resultado, TResultadoExecucao::reSucesso);
  const auto acoes = THistoricoBanco().Acoes(execucoes[0].Id);
  ASSERT_EQ(acoes.size(), KCorpo + 2u); // the end marker is no step
  EXPECT_EQ(acoes[0].Figuras[static_cast<size_t>(TFiguraAcao::faIteracoes)], 3);
  for (int i = 1; i <= KCorpo; ++i) {
    const THistoricoAcao& a = acoes[static_cast<size_t>(i)];
    EXPECT_EQ(a.Posicao, i);
    EXPECT_EQ(a.Execucoes, 3) << i;
    EXPECT_NE(a.Descricao.find("X" + std::to_string(i - 1)), std::string::npos) << a.Descricao;
  }
  EXPECT_EQ(acoes.back().Posicao, KCorpo + 2);
  EXPECT_EQ(acoes.back().Tipo, static_cast<std::int64_t>(TProcessoAcaoTipo::patLog));
}

// A program killed with -9 in the middle of a run leaves the start row; it reads back as
// "Interrompida" once that program is gone, while a run of a living program stays
// "Executando".
TEST(Historico, RunOfAKilledProgramReadsInterrupted) {
  TStoreDir dir;
  THistoricoBanco(); // the schema exists before the child writes
  const pid_t filho = ::fork();
  if (filho == 0) {
    TRun run;
    run.Processo.SetId(8);
    run.Processo.Acoes().push_back(
        std::make_unique<TAcaoTeste>([](TProcessoManager&) { ::raise(SIGKILL); }));
    ExecutarProcesso(run.Processo, TOpcoesExecucao{});
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(filho, &status, 0), filho);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  THistoricoExecucao viva;
  viva.IdProcesso = 8;
  viva.InicioMs = AgoraUtcMs() + 1000;
  viva.Resultado = TResultadoExecucao::reExecutando;
  THistoricoBanco banco;
  banco.Iniciar(viva); // this program's own run, still going

  const auto execucoes = banco.Execucoes(8, 10);
  ASSERT_EQ(execucoes.size(), 2u);
  EXPECT_EQ(execucoes[0].Resultado, TResultadoExecucao::reExecutando);
  EXPECT_EQ(execucoes[1].Resultado, TResultadoExecucao::reInterrompida);
  EXPECT_TRUE(banco.Acoes(execucoes[1].Id).empty());
}

// A history file of the first version (no user, no running runs) is brought up to date in
// place: its runs and actions are kept and new runs are written beside them.
TEST(Historico, MigratesVersionOneInPlace) {
  TStoreDir dir;
  {
    sqlite3* b = nullptr;
    ASSERT_EQ(sqlite3_open(THistoricoBanco::ArquivoHistorico, &b), SQLITE_OK);
    const char* v1 = R"(
      CREATE TABLE EXECUCAO (IDEXECUCAO INTEGER PRIMARY KEY, IDPROCESSO INTEGER NOT NULL,
        NMPROCESSO TEXT NOT NULL, DTINICIO INTEGER NOT NULL, DTFIM INTEGER NOT NULL,
        NRDURACAOUS INTEGER NOT NULL, FLRESULTADO INTEGER NOT NULL, NRCODIGOSAIDA INTEGER,
        DSERRO TEXT NOT NULL, FLORIGEM INTEGER NOT NULL);
      CREATE TABLE EXECUCAOACAO (IDEXECUCAO INTEGER NOT NULL REFERENCES EXECUCAO (IDEXECUCAO)
        ON DELETE CASCADE, NRPOSICAO INTEGER NOT NULL, FLTIPO INTEGER NOT NULL,
        DSACAO TEXT NOT NULL, DTINICIO INTEGER NOT NULL, NRDURACAOUS INTEGER NOT NULL,
        NREXECUCOES INTEGER NOT NULL, FLRESULTADO INTEGER NOT NULL, DSERRO TEXT NOT NULL,
        NRLINHASLIDAS INTEGER NOT NULL, NRLINHASGRAVADAS INTEGER NOT NULL,
        NRBYTESENVIADOS INTEGER NOT NULL, NREMAILSENVIADOS INTEGER NOT NULL,
        NRITERACOES INTEGER NOT NULL, PRIMARY KEY (IDEXECUCAO, NRPOSICAO));
      INSERT INTO EXECUCAO VALUES (41, 2, 'Vendas', 4102444800000, 4102444801000, 1000000, 1,
        9, 'sem rede', 0);
      INSERT INTO EXECUCAOACAO VALUES (41, 0, 11, '[tfHttp] http://bi', 4102444800000, 900, 1,
        1, 'sem rede', 0, 0, 512, 0, 0);
      PRAGMA user_version = 1;)";
    ASSERT_EQ(sqlite3_exec(b, v1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(b);
    sqlite3_close(b);
  }
  THistoricoBanco banco;
  THistoricoExecucao nova;
  nova.IdProcesso = 2;
  nova.Usuario = "ana";
  banco.Gravar(nova);

  const auto execucoes = banco.Execucoes(2, 10);
  ASSERT_EQ(execucoes.size(), 2u);
  const THistoricoExecucao& antiga = execucoes[0]; // started in 2100
  EXPECT_EQ(antiga.Id, 41);
  EXPECT_EQ(antiga.NomeProcesso, "Vendas");
  EXPECT_EQ(antiga.Resultado, TResultadoExecucao::reFalha);
  EXPECT_EQ(antiga.CodigoSaida, 9);
  EXPECT_EQ(antiga.Erro, "sem rede");
  EXPECT_EQ(antiga.Usuario, "");
  EXPECT_EQ(execucoes[1].Usuario, "ana");
  const auto acoes = banco.Acoes(41);
  ASSERT_EQ(acoes.size(), 1u);
  EXPECT_EQ(acoes[0].Figuras[static_cast<size_t>(TFiguraAcao::faBytesEnviados)], 512);
  auto conexao = TDbConnection::OpenSQLite(THistoricoBanco::ArquivoHistorico);
  EXPECT_EQ(SQLiteUserVersion(*conexao), THistoricoBanco::Versao);
}
