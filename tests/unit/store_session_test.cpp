/*
 * Tests for TSession: a failed database migration is reported and then retried on the next Load,
 * connection settings are saved to two ini files, and the module catalogue is fetched through an
 * injected client. The fixture saves the global log level before each test and restores it
 * afterwards, so a level change made during a test does not reach later tests.
 */
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "base/uIniFileReader.h"
#include "base/ubIntegrador.h"
#include "store/uVManager.h"
#include "store/ubSQLiteMigration.h"
#include "store/ubSession.h"

using namespace vc;
using vc::test::TStoreDir;
using vc::test::WriteFileBytes;

namespace {

class SessionTest : public ::testing::Test {
protected:
  void SetUp() override { FNivel = GLogLevel; }
  void TearDown() override { GLogLevel = FNivel; }
  TStoreDir FDir;
  TLogLevel FNivel{};
};

} // namespace

TEST_F(SessionTest, MigrationFailureSurfacesAndIsRetriedByTheNextOperation) {
  {
    // The inner scope closes this connection before the session opens the same file. The pre-made
    // PROCESS table makes the first migration's CREATE fail.
    auto LConn = TDbConnection::OpenSQLite(FDir / "VarentimConnect.db");
    LConn->ExecSQL("CREATE TABLE VERSIONDATABASE(ID INTEGER PRIMARY KEY AUTOINCREMENT, MAJOR "
                   "INTEGER NOT NULL, "
                   "MINOR INTEGER NOT NULL)");
    LConn->ExecSQL("CREATE TABLE PROCESS(ID INTEGER)");
  }
  TSession LSessao;
  try {
    LSessao.Load();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "table PROCESS already exists - Troca: TDatabaseMigration_0_1");
  }
  // After the failure neither the migration flag nor Liberacao has advanced.
  EXPECT_FALSE(LSessao.GlobalMigrationExecuted());
  EXPECT_EQ(LSessao.Liberacao(), 0);
  // Deleting the database lets the next Load run every migration from an empty file.
  std::filesystem::remove(FDir / "VarentimConnect.db");
  LSessao.Load();
  EXPECT_TRUE(LSessao.GlobalMigrationExecuted());
  EXPECT_EQ(LSessao.Troca(), 6);
  EXPECT_EQ(LSessao.Liberacao(), 1);
}

TEST_F(SessionTest, SaveConexaoDBConfigWritesDefinitionsAndSettings) {
  TSession LSessao;
  LSessao.Load();
  auto LConexao = std::make_unique<TConnection>();
  LConexao->SetName("Nova");
  LSessao.SalvarConnection(LConexao);
  LSessao.ReloadConexaoDBConfig();
  // Index 0 assumes the connection just saved is the first entry after the reload.
  TConexaoDBConfig& LConfig = *LSessao.ConexaoDBConfigList()[0];
  LConfig.SetDriverID(TDriverIDConexaoDB::dbPostgreSQL);
  LConfig.SetHost("db.example");
  LConfig.SetLogLevel(TLogLevel::llInfo);
  LSessao.SaveConexaoDBConfig();
  const TIniFile LDefinicoes = TVIniFile::ReadFile(FDir / "DBConexoes.ini");
  EXPECT_EQ(LDefinicoes.ReadString("Nova", "Server"), "db.example");
  // The PostgreSQL driver is written under the code "PG", and the host is written under the key
  // "Server".
  EXPECT_EQ(LDefinicoes.ReadString("Nova", "DriverID"), "PG");
  // llInfo is stored in the LOG section as "4".
  EXPECT_EQ(LoadIniFile(FDir / "VarentimConnect.ini").ReadString("LOG", "LEVEL"), "4");
}

TEST_F(SessionTest, ModuleCatalogueThroughTheInstalledClient) {
  EXPECT_EQ(ModulosRequestUrl("https://portal.example"),
            "https://portal.example/portal/data/administrativo/view/modules/webservices/"
            "listaclientes.php?dados=%7B%22funcao%22%3A3%7D");
  std::string LPedido;
  TSession LSessao;
  // The stub records the URL it receives and returns a two-entry JSON array in place of a network
  // call.
  LSessao.SetBuscarModulos([&](const std::string& AUrl) {
    LPedido = AUrl;
    return std::string(R"([{"codigo": 7, "nome": "Financeiro"}, {"codigo": 9, "nome": "Vendas"}])");
  });
  LSessao.Load();
  EXPECT_TRUE(LSessao.Modulos().empty()); // no base address configured: not fetched
  WriteFileBytes(FDir / "VarentimConnect.ini", "[MODULOS]\r\nURL=https://portal.example\r\n");
  LSessao.Load();
  // A second Load checks that the list is replaced, not appended.
  LSessao.Load();
  EXPECT_EQ(LPedido, ModulosRequestUrl("https://portal.example"));
  ASSERT_EQ(LSessao.Modulos().size(), 2u); // the second load replaced the first one's
  EXPECT_EQ(LSessao.GetModulo(9)->Descricao(), "Vendas");
  EXPECT_EQ(LSessao.GetModulo(8), nullptr);

  // A reply that is not JSON makes Load throw ESession.
  LSessao.SetBuscarModulos([](const std::string&) { return std::string("<html>"); });
  try {
    LSessao.Load();
    FAIL();
  } catch (const ESession& e) {
    EXPECT_EQ(e.Message(), "The input value is not a valid Object");
  }
}
