// The run history: what a run leaves in the history file (outcome, the actions with their
// passes and figures), the settings, and a history that cannot be written never failing a
// run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sqlite3.h>

#include <filesystem>

#include "StoreTestSupport.h"
#include "engine_support.h"
#include "store/ubGravadorHistorico.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

template <typename T> T& Acao(TRun& ARun, TProcessoAcaoTipo ATipo) {
  T& a = ARun.Add<T>();
  a.SetTipo(ATipo);
  return a;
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
  run.M().SetVariavel("N", "0");
  auto& loop = Acao<TProcessoAcaoInicioLoop>(run, TProcessoAcaoTipo::patInicioLoop);
  loop.SetTipoDado(TLoopTipoDado::ltdInteiro);
  loop.SetVariavelInicio("N");
  loop.SetValorFim(3);
  Acao<TProcessoAcaoSetVariavel>(run, TProcessoAcaoTipo::patSetVariavel).SetVariavel("X");
  Acao<TProcessoAcaoFimLoop>(run, TProcessoAcaoTipo::patFimLoop);
  Acao<TProcessoAcaoLog>(run, TProcessoAcaoTipo::patLog).SetMensagem("%NADA%");
  Acao<TProcessoAcaoLog>(run, TProcessoAcaoTipo::patLog).SetMensagem("nunca");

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
  Acao<TProcessoAcaoLog>(run, TProcessoAcaoTipo::patLog)
      .SetMensagem("enviar a sftp://u:pw@h/x?chave=v %NADA%");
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
  Acao<TProcessoAcaoLog>(ok, TProcessoAcaoTipo::patLog).SetMensagem("x");
  EXPECT_EQ(Rodar(ok)[0].Resultado, TResultadoExecucao::reSucesso);
  EXPECT_EQ(Rodar(ok)[0].Erro, "");
  TRun parado;
  Acao<TProcessoAcaoLog>(parado, TProcessoAcaoTipo::patLog).SetMensagem("x");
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
    auto& a = Acao<TProcessoAcaoExecutarSQL>(run, TProcessoAcaoTipo::patExecutarSQL);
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
  Acao<TProcessoAcaoLog>(run, TProcessoAcaoTipo::patLog).SetMensagem("x");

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
    Acao<TProcessoAcaoLog>(run, TProcessoAcaoTipo::patLog).SetMensagem("x");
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
    Acao<TProcessoAcaoLog>(run, TProcessoAcaoTipo::patLog).SetMensagem("x");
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
