// A fleet through the built program: four instance folders (four machines) sharing one
// PostgreSQL store. Runs started together across them all run and are recorded.
#include <gtest/gtest.h>

#include <filesystem>

#include "StoreBackendSupport.h"
#include "TestProgram.h"
#include "engine/ubProcessoAcao.h"
#include "store/uSecretKeys.h"
#include "store/uVManager.h"
#include "store/ubHistorico.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

constexpr int KMaquinas = 4;

// "Rapido" logs one line.
void ConfigurarStore(const std::string& AUrl) {
  TVManager::Instance().Reset();
  TSession::FreeInstance();
  {
    TSession& s = TSession::Instance();
    s.SetDatabaseUrl(AUrl);
    s.Load();
    auto c = std::make_unique<TConnection>();
    c->SetName("Principal");
    s.SalvarConnection(c);
    auto r = std::make_unique<TProcesso>();
    r->SetNome("Rapido");
    r->SetIdConexao(1);
    auto l = std::make_unique<TProcessoAcaoLog>();
    l->SetTipo(TProcessoAcaoTipo::patLog);
    l->SetLogLevel(TAcaoLogLevel::allWarn);
    l->SetMensagem("rodou %PNOME%");
    r->Acoes().push_back(std::move(l));
    s.SalvarProcesso(r);
  }
  TSession::FreeInstance();
  TVManager::Instance().Reset();
}

} // namespace

TEST(Fleet, FourMachinesShareTheStoreAndEveryRunIsRecordedOnce) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TStoreBackend LStore(TBackendTeste::btPostgres);
  ConfigurarStore(LStore.Url());
  TTempDir LPrograma;
  const std::string LExe = InstallProgram(LPrograma.Path());
  std::vector<std::unique_ptr<TTempDir>> LCasas;
  std::vector<TProgramOptions> LOpcoes;
  for (int m = 0; m < KMaquinas; ++m) {
    LCasas.push_back(std::make_unique<TTempDir>());
    const std::string LCasa = LCasas.back()->Path().string();
    LOpcoes.push_back({{{"VARENTIM_CONNECT_HOME", LCasa},
                        {"VARENTIM_CONNECT_CONFIG_URL", LStore.Url()},
                        {"VARENTIM_CONNECT_KEY_FILE", LStore.Dir() / TSecretKeys::FileName}}});
  }

  // 64 runs started together, 16 on each machine: every one runs and is in its history.
  {
    std::vector<std::unique_ptr<TRunningProgram>> LRuns;
    for (int i = 0; i < 64; ++i)
      LRuns.push_back(std::make_unique<TRunningProgram>(LExe, std::vector<std::string>{"-Rapido"},
                                                        LCasas[i % KMaquinas]->Path().string(),
                                                        LOpcoes[i % KMaquinas]));
    int LSucessos = 0;
    for (auto& r : LRuns) {
      const TProgramResult LFim = r->Wait();
      LSucessos += LFim.ExitCode == 0;
      EXPECT_EQ(LFim.ExitCode, 0) << LFim.Stderr;
    }
    EXPECT_EQ(LSucessos, 64);
    int LRegistradas = 0;
    for (const auto& c : LCasas) {
      auto db = TDbConnection::OpenSQLite(*c / THistoricoBanco::ArquivoHistorico);
      LRegistradas += static_cast<int>(
          std::stoll(Consulta(*db, "SELECT COUNT(*) FROM EXECUCAO WHERE FLRESULTADO = 0")));
    }
    EXPECT_EQ(LRegistradas, 64);
  }
}
