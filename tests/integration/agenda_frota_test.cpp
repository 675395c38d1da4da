// The scheduler across a fleet: four programs (--agendador) on one PostgreSQL store, twenty
// schedules firing every minute of a clock that runs ten times as fast. Every tick runs
// exactly once, none twice, none missed; a program killed with -9 in the middle of a run
// hands the run's retry to another.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "PostgresProprio.h"
#include "StoreBackendSupport.h"
#include "StoreTestSupport.h"
#include "TestProcessos.h"
#include "TestProgram.h"
#include "base/uSecretKeys.h"
#include "engine/ubProcessoAcao.h"
#include "server_support.h"
#include "store/ubConnection.h"
#include "store/ubHistorico.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

constexpr int KServidores = 4;
constexpr int KRapidos = 20;

TAgendamento CadaMinuto(const std::string& AExpressao, std::int32_t ATentativas) {
  TAgendamento a;
  a.Expressao = AExpressao;
  a.FusoHorario = "UTC";
  a.Tentativas = ATentativas;
  a.PausaSegundos = 0;
  return a;
}

// The programs of a fleet, each in a folder of its own whose connection "Alvo" is the
// database ABanco on the PostgreSQL at APorta, all on the store at AUrl, with the schedules'
// clock ten times as fast.
struct TFrotaAgenda {
  TFrotaAgenda(int AServidores, const std::string& AUrl, const std::string& AChave,
               const std::string& APorta, const std::string& AUsuario, const std::string& ABanco) {
    const std::string exe = InstallProgram(Programa.Path().string());
    const std::string relogio = std::to_string(AgoraUtcMs()) + ":10";
    for (int m = 0; m < AServidores; ++m) {
      Casas.push_back(std::make_unique<TTempDir>());
      const fs::path casa = Casas.back()->Path();
      std::ofstream(casa / "VarentimConnect.ini")
          << "[LOG]\r\nLEVEL=7\r\n[AGENDADOR]\r\nGRACA=5\r\n";
      std::ofstream(casa / "DBConexoes.ini")
          << "[Alvo]\nDriverID=PG\nServer=127.0.0.1\nPort=" << APorta << "\nUser_Name=" << AUsuario
          << "\nDatabase=" << ABanco << "\n";
      Servidores.push_back(std::make_unique<TRunningProgram>(
          exe, std::vector<std::string>{"--agendador"}, casa.string(),
          TProgramOptions{{{"VARENTIM_CONNECT_HOME", casa.string()},
                           {"VARENTIM_CONNECT_CONFIG_URL", AUrl},
                           {"VARENTIM_CONNECT_KEY_FILE", AChave},
                           {"VARENTIM_CONNECT_RELOGIO_AGENDA", relogio}}}));
    }
  }
  void Parar() {
    for (auto& s : Servidores)
      if (s->Running()) s->Signal(SIGTERM);
    for (auto& s : Servidores)
      s->Wait();
  }
  TTempDir Programa;
  std::vector<std::unique_ptr<TTempDir>> Casas;
  std::vector<std::unique_ptr<TRunningProgram>> Servidores;
};

// Processes "T1".."TAQuantos", each writing its name and tick into ATabela every minute.
void SalvarRapidos(TSession& ASessao, std::int64_t AConexao, const std::string& ATabela,
                   int AQuantos) {
  for (int i = 1; i <= AQuantos; ++i) {
    TProcessoTeste("T" + std::to_string(i))
        .Conexao(AConexao)
        .Sql(AConexao, TExecutarSqlTipo::estUpdate,
             "INSERT INTO " + ATabela +
                 " (processo, tick) VALUES ('%PNOME%', '%DTAGENDA|yyyy-mm-dd hh:nn%')")
        // Not tried again: a run killed after its row was written would write it twice.
        .Agendamentos({CadaMinuto("* * * * *", 0)})
        .Salvar(ASessao);
  }
}

} // namespace

TEST(AgendaFrota, AStoreRestartedInTheMiddleRunsNoTickTwice) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TPostgresProprio pg;
  TStoreDir chave; // the fleet's key file lives here
  auto abrir = [&] {
    TDbDefinition d;
    d.SetParam("DriverID", "PG");
    d.SetParam("URL", pg.Url());
    return TDbConnection::Open(d);
  };
  abrir()->ExecSQL("CREATE TABLE public.rodadas (processo TEXT NOT NULL, tick TEXT NOT NULL)");
  {
    TSession s;
    s.SetDatabaseUrl(pg.Url());
    s.Load();
    auto c = std::make_unique<TConnection>();
    c->SetName("Alvo");
    const TConnection* alvo = c.get();
    s.SalvarConnection(c);
    SalvarRapidos(s, alvo->Id(), "public.rodadas", 10);
  }
  TFrotaAgenda frota(2, pg.Url(), chave / TSecretKeys::FileName, std::to_string(pg.Porta()),
                     "postgres", "postgres");
  const auto sucessos = [&] {
    try {
      return std::stoi(Consulta(*abrir(), "SELECT COUNT(*) FROM SCHEDULETICK WHERE FLSTATE = 2"));
    } catch (const std::exception&) {
      return 0; // the server is restarting
    }
  };
  ASSERT_TRUE(Esperar([&] { return sucessos() >= 20; }, 60));
  const int antes = sucessos();
  pg.Reiniciar();
  EXPECT_TRUE(Esperar([&] { return sucessos() >= antes + 30; }, 90));
  frota.Parar();
  auto banco = abrir();
  EXPECT_EQ(Consulta(*banco, "SELECT processo, tick, COUNT(*) FROM public.rodadas GROUP BY "
                             "processo, tick HAVING COUNT(*) > 1"),
            "");
  // Nobody took the other's ticks for a dead server's.
  EXPECT_EQ(Consulta(*banco, "SELECT COUNT(*) FROM SCHEDULETICK WHERE NRTAKEOVER > 0"), "0;");
}

TEST(AgendaFrota, FourServersRunEveryTickOnceAndRetryTheRunOfOneKilled) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TStoreBackend loja(TBackendTeste::btPostgres);
  const std::string tabela = "public.agenda_frota_" + std::to_string(::getpid());
  auto banco = loja.Abrir();
  banco->ExecSQL("CREATE TABLE " + tabela + " (processo TEXT NOT NULL, tick TEXT NOT NULL)");
  {
    TSession s;
    loja.Configurar(s);
    s.Load();
    auto c = std::make_unique<TConnection>();
    c->SetName("Alvo");
    const TConnection* alvo = c.get();
    s.SalvarConnection(c);
    const std::string insert =
        "INSERT INTO " + tabela +
        " (processo, tick) VALUES ('%PNOME%', '%DTAGENDA|yyyy-mm-dd hh:nn%')";
    SalvarRapidos(s, alvo->Id(), tabela, KRapidos);
    // Its row is written in a transaction that lasts four seconds: a run killed meanwhile
    // leaves nothing behind.
    TProcessoTeste("Lento")
        .Conexao(alvo->Id())
        .Acao<TProcessoAcaoIniciarTransacao>()
        .Sql(alvo->Id(), TExecutarSqlTipo::estUpdate, insert)
        .Sql(alvo->Id(), TExecutarSqlTipo::estUpdate, "SELECT pg_sleep(4)")
        .Acao<TProcessoAcaoComitarTransacao>()
        .Agendamentos({CadaMinuto("*/3 * * * *", 1)})
        .Salvar(s);
  }
  const std::string url = loja.Url();
  const std::string nomeBanco = url.substr(url.rfind('/') + 1, url.find('?') - url.rfind('/') - 1);

  TFrotaAgenda frota(KServidores, url, loja.Dir() / TSecretKeys::FileName, ServiceValue("PG_PORT"),
                     ServiceValue("PG_USER"), nomeBanco);
  auto& servidores = frota.Servidores;

  // The slow process's run going on: its server is killed while the transaction is open.
  const std::string emExecucao =
      "SELECT t.DSSERVER, t.ID FROM SCHEDULETICK t JOIN PROCESSSCHEDULE s ON s.ID = "
      "t.IDSCHEDULE JOIN PROCESS p ON p.ID = s.IDPROCESS WHERE p.DSNAME = 'Lento' AND "
      "t.FLSTATE = 1 AND t.NRATTEMPT = 0";
  std::string linha;
  ASSERT_TRUE(Esperar(
      [&] {
        linha = Consulta(*banco, emExecucao);
        return !linha.empty();
      },
      30));
  std::istringstream partes(linha);
  std::string host;
  pid_t pid = 0;
  partes >> host >> pid;
  const std::string idTick =
      linha.substr(linha.find(',') + 1, linha.find(';') - linha.find(',') - 1);
  bool morto = false;
  for (auto& s : servidores)
    if (s->Pid() == pid) {
      s->Signal(SIGKILL);
      morto = true;
    }
  ASSERT_TRUE(morto) << linha;

  // The retry of the killed run, by another server, after the grace period.
  EXPECT_TRUE(Esperar(
      [&] {
        return Consulta(*banco, "SELECT FLSTATE, NRATTEMPT FROM SCHEDULETICK WHERE ID = " +
                                    idTick) == "2,1;";
      },
      40))
      << Consulta(*banco,
                  "SELECT FLSTATE, NRATTEMPT, DSSERVER, DSERROR FROM SCHEDULETICK WHERE ID = " +
                      idTick);
  // Long enough for a few minutes of every schedule to settle.
  const std::string fim =
      "(SELECT MAX(DTTICK) - 120000 FROM SCHEDULETICK WHERE IDSCHEDULE = t.IDSCHEDULE)";
  const std::string assentados = "SELECT COUNT(*) FROM SCHEDULETICK t WHERE t.DTTICK < " + fim;
  EXPECT_TRUE(Esperar([&] { return std::stoi(Consulta(*banco, assentados)) >= KRapidos * 3; }, 90));
  frota.Parar();

  // None twice.
  EXPECT_EQ(Consulta(*banco, "SELECT processo, tick, COUNT(*) FROM " + tabela +
                                 " GROUP BY processo, tick HAVING COUNT(*) > 1"),
            "");
  // None missed: every minute from each schedule's first tick to the last settled one ran,
  // once, and its row says so (the last two minutes may have been stopped by the end).
  // A run of the killed server ends "interrupted" (no try left), and the tick after it may
  // have come while that run still read as going on: skipped, as the schedule says. (So
  // were the slow process's ticks that came while its killed run waited for its retry.)
  const std::string rapidos =
      " AND t.IDSCHEDULE IN (SELECT ID FROM PROCESSSCHEDULE WHERE DSEXPRESSION = '* * * * *') "
      "AND NOT (t.FLSTATE = 5 AND t.IDSCHEDULE IN (SELECT IDSCHEDULE FROM SCHEDULETICK WHERE "
      "FLSTATE = 8))";
  EXPECT_EQ(Consulta(*banco, "SELECT COUNT(*) FROM SCHEDULETICK t WHERE t.DTTICK < " + fim +
                                 " AND t.FLSTATE NOT IN (2, 8)" + rapidos),
            "0;")
      << Consulta(*banco, "SELECT IDSCHEDULE, DTTICK, FLSTATE, DSERROR FROM SCHEDULETICK WHERE "
                          "FLSTATE <> 2 ORDER BY DTTICK");
  const std::string lacunas =
      "SELECT COUNT(*) FROM SCHEDULETICK t JOIN PROCESSSCHEDULE s ON s.ID = t.IDSCHEDULE WHERE "
      "s.DSEXPRESSION = '* * * * *' AND t.DTTICK < " +
      fim +
      " AND NOT EXISTS (SELECT 1 FROM SCHEDULETICK u WHERE u.IDSCHEDULE = t.IDSCHEDULE AND "
      "u.DTTICK = t.DTTICK + 60000)";
  EXPECT_EQ(Consulta(*banco, lacunas), "0;");
  // Each settled tick left its row (a run stopped by the end may have left one too).
  EXPECT_GE(std::stoi(Consulta(*banco, "SELECT COUNT(*) FROM " + tabela)),
            std::stoi(Consulta(*banco, assentados + " AND t.FLSTATE = 2")));
}
