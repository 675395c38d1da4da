// A fleet through the built program: four instance folders (four machines) sharing one
// PostgreSQL store. Runs started together across them all run and are recorded in the
// store's history; an exclusive process runs once at a time across the fleet, also after a
// runner holding it was killed; a restart of the store's server fails the runs in flight and
// not the next ones.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "FaultPeer.h"
#include "PostgresProprio.h"
#include "StoreBackendSupport.h"
#include "TestProcessos.h"
#include "TestProgram.h"
#include "base/uSecretKeys.h"
#include "base/ubEncryptUtils.h"
#include "engine/ubProcessoAcao.h"
#include "server_support.h"
#include "store/uVManager.h"
#include "store/ubConnection.h"
#include "store/ubHistorico.h"
#include "store/ubSession.h"
#include "store/ubStore.h"
#include "store/ubUsuario.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

constexpr int KMaquinas = 4;
// The embedded interpreter's own allocations at exit are not the program's leaks.
constexpr const char* KSupressoesPython = "suppressions=" VC_FIXTURES_DIR "/lsan_python.supp";

// Waits (at most 60 s) until ACondicao holds.
template <typename F> bool EsperarMinuto(F ACondicao) { return Esperar(ACondicao, 60); }

// "Rapido" logs one line. "Exclusivo" (exclusive) touches AMarcas/rodando, then waits for
// AMarcas/liberar. "Dorme" sleeps 30 s in a statement on connection "Proprio", which each
// machine's DBConexoes.ini defines.
void SalvarProcessos(TSession& s, const fs::path& AMarcas) {
  {
    auto c = std::make_unique<TConnection>();
    c->SetName("Principal");
    s.SalvarConnection(c);
    TProcessoTeste("Rapido").Conexao(1).Log(TAcaoLogLevel::allWarn, "rodou %PNOME%").Salvar(s);

    TProcessoTeste("Exclusivo")
        .Conexao(1)
        .Exclusiva()
        .Python("import os, time\n"
                "open(r'" +
                (AMarcas / "rodando").string() +
                "', 'w').close()\n"
                "for i in range(1200):\n"
                "    if os.path.exists(r'" +
                (AMarcas / "liberar").string() +
                "'): break\n"
                "    time.sleep(0.05)\n")
        .Salvar(s);

    auto conexao = std::make_unique<TConnection>();
    conexao->SetName("Proprio");
    const TConnection* proprio = conexao.get();
    s.SalvarConnection(conexao);
    TProcessoTeste("Dorme")
        .Conexao(proprio->Id())
        .Sql(proprio->Id(), TExecutarSqlTipo::estUpdate, "SELECT pg_sleep(30)")
        .Salvar(s);

    auto u = std::make_unique<TUsuario>();
    u->SetNomeUsuario(KUsuarioApi);
    u->SetNomePessoa(KUsuarioApi);
    u->SetSenha(THashUtils::SHA256(KSenhaApi));
    s.SalvarUsuario(u);
  }
}

void ConfigurarStore(const std::string& AUrl, const fs::path& AMarcas = {}) {
  {
    TSession s;
    s.SetDatabaseUrl(AUrl);
    s.Load();
    SalvarProcessos(s, AMarcas);
  }
}

// Four instance folders on one store: the program, each folder's environment, and the
// connection "Proprio" of every folder pointing at APortaProprio (when given).
struct TFrota {
  TFrota(const std::string& AUrl, const fs::path& AChave, int APortaProprio = 0) {
    Exe = InstallProgram(Programa.Path());
    for (int m = 0; m < KMaquinas; ++m) {
      Casas.push_back(std::make_unique<TTempDir>());
      const std::string casa = Casas.back()->Path().string();
      if (APortaProprio != 0)
        std::ofstream(Casas.back()->Path() / "DBConexoes.ini")
            << "[Proprio]\nDriverID=PG\nServer=127.0.0.1\nPort=" << APortaProprio
            << "\nUser_Name=postgres\nDatabase=postgres\n";
      Opcoes.push_back({{{"VARENTIM_CONNECT_HOME", casa},
                         {"VARENTIM_CONNECT_CONFIG_URL", AUrl},
                         {"VARENTIM_CONNECT_KEY_FILE", AChave.string()},
                         {"LSAN_OPTIONS", KSupressoesPython}}});
    }
  }
  std::unique_ptr<TRunningProgram> Iniciar(int AMaquina, const std::string& AProcesso) {
    const int m = AMaquina % KMaquinas;
    return std::make_unique<TRunningProgram>(Exe, std::vector<std::string>{"-" + AProcesso},
                                             Casas[m]->Path().string(), Opcoes[m]);
  }
  TTempDir Programa;
  std::string Exe;
  std::vector<std::unique_ptr<TTempDir>> Casas;
  std::vector<TProgramOptions> Opcoes;
};

std::string ResultadosDe(TDbConnection& AStore, const std::string& AProcesso) {
  return Consulta(AStore, "SELECT FLRESULTADO FROM EXECUCAO WHERE NMPROCESSO = '" + AProcesso +
                              "' ORDER BY IDEXECUCAO");
}

} // namespace

TEST(Fleet, FourMachinesShareTheStoreAndEveryRunIsRecordedOnce) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TStoreBackend LStore(TBackendTeste::btPostgres);
  ConfigurarStore(LStore.Url());
  TFrota LFrota(LStore.Url(), LStore.Dir() / TSecretKeys::FileName);

  // 64 runs started together, 16 on each machine: every one runs and is in its history.
  {
    std::vector<std::unique_ptr<TRunningProgram>> LRuns;
    for (int i = 0; i < 64; ++i)
      LRuns.push_back(LFrota.Iniciar(i, "Rapido"));
    int LSucessos = 0;
    for (auto& r : LRuns) {
      const TProgramResult LFim = r->Wait();
      LSucessos += LFim.ExitCode == 0;
      EXPECT_EQ(LFim.ExitCode, 0) << LFim.Stderr;
    }
    EXPECT_EQ(LSucessos, 64);
    // The history is the store's: one row per run, none left in the folders.
    auto LBanco = LStore.Abrir();
    EXPECT_EQ(Consulta(*LBanco, "SELECT COUNT(*), COUNT(DISTINCT IDEXECUCAO) FROM EXECUCAO "
                                "WHERE NMPROCESSO = 'Rapido' AND FLRESULTADO = 0"),
              "64,64;");
    for (const auto& c : LFrota.Casas)
      EXPECT_FALSE(fs::exists(*c / THistoricoBanco::ArquivoHistorico));
  }
}

TEST(Fleet, AnExclusiveProcessRunsOnceAcrossTheFleetAndAKilledRunnerFreesIt) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TStoreBackend LStore(TBackendTeste::btPostgres);
  TTempDir LMarcas;
  ConfigurarStore(LStore.Url(), LMarcas.Path());
  TFrota LFrota(LStore.Url(), LStore.Dir() / TSecretKeys::FileName);

  // Eight starts at once: one runs (held until released), the other seven are refused.
  std::vector<std::unique_ptr<TRunningProgram>> LRuns;
  for (int i = 0; i < 8; ++i)
    LRuns.push_back(LFrota.Iniciar(i, "Exclusivo"));
  const auto Terminados = [&] {
    int n = 0;
    for (auto& r : LRuns)
      n += !r->Running();
    return n;
  };
  ASSERT_TRUE(EsperarMinuto([&] { return Terminados() == 7; }));
  std::ofstream(LMarcas / "liberar").close();
  int LRodaram = 0;
  for (auto& r : LRuns) {
    const TProgramResult LFim = r->Wait();
    if (LFim.ExitCode == 0) {
      ++LRodaram;
      continue;
    }
    EXPECT_EQ(LFim.ExitCode, 75) << LFim.Stderr;
    EXPECT_NE(LFim.Stderr.find("Processo 'Exclusivo' já em execução."), std::string::npos)
        << LFim.Stderr;
  }
  EXPECT_EQ(LRodaram, 1);

  // A runner killed mid-run: its lock goes with its connection, and the next run records
  // the killed one as interrupted.
  fs::remove(LMarcas / "liberar");
  fs::remove(LMarcas / "rodando");
  {
    auto LMorto = LFrota.Iniciar(1, "Exclusivo");
    ASSERT_TRUE(EsperarMinuto([&] { return fs::exists(LMarcas / "rodando"); }));
    LMorto->Signal(SIGKILL);
    EXPECT_EQ(LMorto->Wait().ExitCode, 128 + SIGKILL);
  }
  std::ofstream(LMarcas / "liberar").close();
  TProgramResult LSeguinte;
  // The server notices the dead connection at once, but not necessarily before the next start.
  ASSERT_TRUE(EsperarMinuto([&] {
    LSeguinte = LFrota.Iniciar(2, "Exclusivo")->Wait();
    return LSeguinte.ExitCode != 75;
  }));
  EXPECT_EQ(LSeguinte.ExitCode, 0) << LSeguinte.Stderr;
  auto LBanco = LStore.Abrir();
  // sucesso, interrompida, sucesso; the refused starts left no row.
  EXPECT_EQ(ResultadosDe(*LBanco, "Exclusivo"), "0;4;0;");
}

TEST(Fleet, ARestartOfTheStoresServerFailsTheRunsInFlightAndNotTheNext) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TPostgresProprio LServidor;
  TStoreDir LChave; // the fleet's key file lives here
  ConfigurarStore(LServidor.Url());
  TFrota LFrota(LServidor.Url(), LChave / TSecretKeys::FileName, LServidor.Porta());

  std::vector<std::unique_ptr<TRunningProgram>> LRuns;
  for (int m = 0; m < KMaquinas; ++m)
    LRuns.push_back(LFrota.Iniciar(m, "Dorme"));
  auto LVisao = AbrirStoreConfigurado(LServidor.Url())->Conectar();
  ASSERT_TRUE(EsperarMinuto([&] {
    return Consulta(*LVisao, "SELECT COUNT(*) FROM pg_stat_activity WHERE state = 'active' AND "
                             "query = 'SELECT pg_sleep(30)'") == std::to_string(KMaquinas) + ";";
  }));
  LVisao.reset();
  LServidor.Reiniciar();
  for (auto& r : LRuns) {
    const TProgramResult LFim = r->Wait();
    EXPECT_EQ(LFim.ExitCode, 9) << LFim.Stderr;
  }
  // Their rows were completed once the server was back.
  auto LBanco = AbrirStoreConfigurado(LServidor.Url())->Conectar();
  EXPECT_EQ(ResultadosDe(*LBanco, "Dorme"), "1;1;1;1;");
  for (int m = 0; m < KMaquinas; ++m) {
    const TProgramResult LFim = LFrota.Iniciar(m, "Rapido")->Wait();
    EXPECT_EQ(LFim.ExitCode, 0) << LFim.Stderr;
  }
  EXPECT_EQ(ResultadosDe(*LBanco, "Rapido"), "0;0;0;0;");
}

TEST(Fleet, TheServerFaceServesTheSharedStoreAndRefusesASecondExclusiveRun) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TStoreBackend LStore(TBackendTeste::btPostgres);
  TTempDir LMarcas;
  ConfigurarStore(LStore.Url(), LMarcas.Path());
  TFrota LFrota(LStore.Url(), LStore.Dir() / TSecretKeys::FileName);
  const int LPorta = PortaLivre();
  std::ofstream(LFrota.Casas[0]->Path() / "VarentimConnect.ini")
      << "[SERVIDOR]\r\nPORTA=" << LPorta << "\r\n";
  TRunningProgram LServidor(LFrota.Exe, {"--servidor"}, LFrota.Casas[0]->Path().string(),
                            LFrota.Opcoes[0]);
  const std::string LBase = "http://127.0.0.1:" + std::to_string(LPorta);
  ASSERT_TRUE(EsperarMinuto([&] { return Curl({LBase + "/saude"}).Status == 200; }));
  const auto Pedir = [&](const std::string& AMetodo, const std::string& ACaminho) {
    return Curl(
        {"-X", AMetodo, "-u", std::string(KUsuarioApi) + ":" + KSenhaApi, LBase + ACaminho});
  };

  TRespostaCurl r = Pedir("GET", "/api/v1/processos");
  ASSERT_EQ(r.Status, 200) << r.Corpo;
  EXPECT_NE(r.Corpo.find("\"Exclusivo\""), std::string::npos) << r.Corpo;

  // Another machine holds the exclusive process: the server's start is refused.
  auto LMaquina = LFrota.Iniciar(1, "Exclusivo");
  ASSERT_TRUE(EsperarMinuto([&] { return fs::exists(LMarcas / "rodando"); }));
  r = Pedir("POST", "/api/v1/processos/Exclusivo/execucoes");
  EXPECT_EQ(r.Status, 409) << r.Corpo;
  EXPECT_EQ(r.Corpo, R"({"erro":"Processo 'Exclusivo' já em execução."})");
  std::ofstream(LMarcas / "liberar").close();
  EXPECT_EQ(LMaquina->Wait().ExitCode, 0);

  // The other machine's run, as the server reads it from the shared history.
  auto LBanco = LStore.Abrir();
  std::string LId = Consulta(*LBanco, "SELECT IDEXECUCAO FROM EXECUCAO");
  LId.pop_back(); // the row's ";"
  r = Pedir("GET", "/api/v1/execucoes/" + LId);
  EXPECT_EQ(r.Status, 200) << r.Corpo;
  EXPECT_NE(r.Corpo.find(R"("processo":"Exclusivo","origem":"linha_de_comando")"),
            std::string::npos)
      << r.Corpo;
  EXPECT_NE(r.Corpo.find(R"("resultado":"sucesso")"), std::string::npos) << r.Corpo;

  // A run through the server is in the store's history.
  r = Pedir("POST", "/api/v1/processos/Rapido/execucoes?aguardar=1");
  EXPECT_EQ(r.Status, 200) << r.Corpo;
  EXPECT_EQ(Consulta(*LBanco, "SELECT FLRESULTADO, FLORIGEM, DSUSUARIO FROM EXECUCAO WHERE "
                              "NMPROCESSO = 'Rapido'"),
            "0,2,api;");
  LServidor.Signal(SIGTERM);
  EXPECT_EQ(LServidor.Wait().ExitCode, 0);
}

// The same rule in one folder on SQLite: a lock file instead of the advisory lock.
TEST(Fleet, AnExclusiveProcessRunsOnceInAFolderOnSQLite) {
  TTempDir LCasa, LMarcas;
  ConfigureProgramFolder(LCasa.Path(), 4, "",
                         [&](TSession& s) { SalvarProcessos(s, LMarcas.Path()); });
  const std::string LExe = InstallProgram(LCasa.Path().string());
  const auto Iniciar = [&] {
    return std::make_unique<TRunningProgram>(
        LExe, std::vector<std::string>{"-Exclusivo"}, LCasa.Path().string(),
        TProgramOptions{{{"LSAN_OPTIONS", KSupressoesPython}}});
  };
  auto LPrimeiro = Iniciar();
  ASSERT_TRUE(EsperarMinuto([&] { return fs::exists(LMarcas / "rodando"); }));
  const TProgramResult LSegundo = Iniciar()->Wait();
  EXPECT_EQ(LSegundo.ExitCode, 75) << LSegundo.Stderr;
  EXPECT_NE(LSegundo.Stderr.find("Processo 'Exclusivo' já em execução."), std::string::npos);
  LPrimeiro->Signal(SIGKILL);
  LPrimeiro->Wait();
  std::ofstream(LMarcas / "liberar").close();
  const TProgramResult LTerceiro = Iniciar()->Wait();
  EXPECT_EQ(LTerceiro.ExitCode, 0) << LTerceiro.Stderr;
  auto LHistorico = TDbConnection::OpenSQLite(LCasa / THistoricoBanco::ArquivoHistorico);
  // The killed run recorded as interrupted by the next; the refused start left no row.
  EXPECT_EQ(ResultadosDe(*LHistorico, "Exclusivo"), "4;0;");
}
