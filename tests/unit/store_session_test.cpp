#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "base/ubIntegrador.h"
#include "store/uIniFileReader.h"
#include "store/uVManager.h"
#include "store/ubSQLiteMigration.h"
#include "store/ubSession.h"

using namespace vc;
using vc::test::TStoreDir;
using vc::test::WriteFileBytes;

namespace {

class SessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    TVManager::Instance().Reset();
    FNivel = GLogLevel;
  }
  void TearDown() override {
    SetModulosFetcher(nullptr);
    TVManager::Instance().Reset();
    GLogLevel = FNivel;
  }
  TStoreDir FDir;
  TLogLevel FNivel{};
};

std::unique_ptr<TProcesso> ProcessoComEmail(std::int64_t AIdConexao, std::int64_t AIdEmail) {
  auto p = std::make_unique<TProcesso>();
  p->SetNome("Vendas");
  p->SetIdConexao(AIdConexao);
  auto a = std::make_unique<TProcessoAcaoEnviarEmail>();
  a->SetTipo(TProcessoAcaoTipo::patEnviarEmail);
  a->SetIdEmail(AIdEmail);
  p->Acoes().push_back(std::move(a));
  return p;
}

} // namespace

TEST_F(SessionTest, FirstLoadMigratesThenSavesDeletesAndGetsKeepListsInStep) {
  WriteFileBytes(FDir / "VarentimConnect.ini", "[LOG]\r\nLEVEL=5\r\n");
  GLogLevel = TLogLevel::llError;
  TSession LSessao;
  LSessao.Load();
  EXPECT_TRUE(std::filesystem::exists(FDir / "VarentimConnect.db"));
  EXPECT_TRUE(LSessao.GlobalMigrationExecuted());
  EXPECT_EQ(LSessao.Liberacao(), 1);
  EXPECT_EQ(LSessao.Troca(), 0);
  EXPECT_TRUE(LSessao.Processos().empty());
  EXPECT_EQ(GLogLevel, TLogLevel::llError); // no named connection: threshold untouched

  auto LConexao = std::make_unique<TConnection>();
  LConexao->SetName("Principal");
  TConnection* LConexaoPtr = LConexao.get();
  LSessao.SalvarConnection(LConexao);
  EXPECT_FALSE(LConexao);
  EXPECT_EQ(LConexaoPtr->Id(), 1);
  EXPECT_EQ(LSessao.GetConnection(1), LConexaoPtr);

  auto LEmail = std::make_unique<TEmail>();
  LEmail->SetHost("smtp");
  LEmail->SetConta("c");
  LEmail->SetUsuario("u");
  LEmail->SetDestinatario("d");
  LEmail->SetSenha("s");
  TEmail* LEmailPtr = LEmail.get();
  LSessao.SalvarEmail(LEmail);
  EXPECT_EQ(LSessao.Emails().size(), 1u);
  EXPECT_EQ(LSessao.GetEmail(LEmailPtr->Id()), LEmailPtr);
  LEmailPtr->SetHost("smtp2");
  LSessao.SalvarEmail(*LEmailPtr); // saved again: an update

  auto LProcesso = ProcessoComEmail(1, LEmailPtr->Id());
  LSessao.SalvarProcesso(LProcesso);
  EXPECT_NE(LSessao.GetProcesso("Vendas"), nullptr);
  EXPECT_EQ(LSessao.GetProcesso("vendas"), nullptr);
  EXPECT_EQ(LSessao.GetProcesso(LSessao.GetProcesso("Vendas")->Id()),
            LSessao.GetProcesso("Vendas"));

  auto LUsuario = std::make_unique<TUsuario>();
  LUsuario->SetNomeUsuario("ana");
  LUsuario->SetNomePessoa("Ana");
  LSessao.SalvarUsuario(LUsuario);
  auto LDuplicado = std::make_unique<TUsuario>();
  LDuplicado->SetNomeUsuario("ana");
  LDuplicado->SetNomePessoa("Outra");
  EXPECT_ANY_THROW(LSessao.SalvarUsuario(LDuplicado));
  EXPECT_TRUE(LDuplicado); // a failed insert leaves the object with the caller
  EXPECT_EQ(LSessao.Usuarios().size(), 1u);
  EXPECT_EQ(LSessao.GetUsuario("ana"), LSessao.Usuarios()[0].get());

  // A second session reads it all back, and the configurations set the log threshold.
  TSession LOutra;
  LOutra.Load();
  EXPECT_EQ(LOutra.Emails()[0]->Host(), "smtp2");
  EXPECT_EQ(LOutra.Emails()[0]->Senha(), "s");
  EXPECT_EQ(LOutra.Processos()[0]->Acoes().size(), 1u);
  ASSERT_EQ(LOutra.ConexaoDBConfigList().size(), 1u);
  EXPECT_EQ(LOutra.ConexaoDBConfigList()[0]->NomeConexao(), "Principal");
  EXPECT_EQ(GLogLevel, TLogLevel::llDebug);

  // A referenced account cannot go; the object stays in the list.
  EXPECT_ANY_THROW(LSessao.DeletarEmail(*LEmailPtr));
  EXPECT_EQ(LSessao.Emails().size(), 1u);
  LSessao.DeletarProcesso(*LSessao.GetProcesso("Vendas"));
  EXPECT_TRUE(LSessao.Processos().empty());
  LSessao.DeletarEmail(*LEmailPtr);
  LSessao.DeletarUsuario(*LSessao.GetUsuario("ana"));
  EXPECT_TRUE(LSessao.Emails().empty());
  EXPECT_TRUE(LSessao.Usuarios().empty());
}

TEST_F(SessionTest, MigrationFailureSurfacesAndIsRetriedByTheNextOperation) {
  {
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
  EXPECT_FALSE(LSessao.GlobalMigrationExecuted());
  EXPECT_EQ(LSessao.Liberacao(), 0);
  std::filesystem::remove(FDir / "VarentimConnect.db");
  LSessao.Load();
  EXPECT_TRUE(LSessao.GlobalMigrationExecuted());
  EXPECT_EQ(LSessao.Troca(), 0);
  EXPECT_EQ(LSessao.Liberacao(), 1);
}

TEST_F(SessionTest, SaveConexaoDBConfigWritesDefinitionsAndSettings) {
  TSession LSessao;
  LSessao.Load();
  auto LConexao = std::make_unique<TConnection>();
  LConexao->SetName("Nova");
  LSessao.SalvarConnection(LConexao);
  LSessao.ReloadConexaoDBConfig();
  TConexaoDBConfig& LConfig = *LSessao.ConexaoDBConfigList()[0];
  LConfig.SetDriverID(TDriverIDConexaoDB::dbPostgreSQL);
  LConfig.SetHost("db.example");
  LConfig.SetLogLevel(TLogLevel::llInfo);
  LSessao.SaveConexaoDBConfig();
  const TIniFile LDefinicoes = TVIniFile::ReadFile(FDir / "DBConexoes.ini");
  EXPECT_EQ(LDefinicoes.ReadString("Nova", "Server"), "db.example");
  EXPECT_EQ(LDefinicoes.ReadString("Nova", "DriverID"), "PG");
  EXPECT_EQ(LoadIniFile(FDir / "VarentimConnect.ini").ReadString("LOG", "LEVEL"), "4");
}

TEST_F(SessionTest, ModuleCatalogueThroughTheInstalledClient) {
  EXPECT_EQ(ModulosRequestUrl("https://portal.example"),
            "https://portal.example/portal/data/administrativo/view/modules/webservices/"
            "listaclientes.php?dados=%7B%22funcao%22%3A3%7D");
  std::string LPedido;
  SetModulosFetcher([&](const std::string& AUrl) {
    LPedido = AUrl;
    return std::string(R"([{"codigo": 7, "nome": "Financeiro"}, {"codigo": 9, "nome": "Vendas"}])");
  });
  TSession LSessao;
  LSessao.Load();
  EXPECT_TRUE(LSessao.Modulos().empty()); // no base address configured: not fetched
  WriteFileBytes(FDir / "VarentimConnect.ini", "[MODULOS]\r\nURL=https://portal.example\r\n");
  LSessao.Load();
  LSessao.Load();
  EXPECT_EQ(LPedido, ModulosRequestUrl("https://portal.example"));
  ASSERT_EQ(LSessao.Modulos().size(), 2u); // the second load replaced the first one's
  EXPECT_EQ(LSessao.GetModulo(9)->Descricao(), "Vendas");
  EXPECT_EQ(LSessao.GetModulo(8), nullptr);

  SetModulosFetcher([](const std::string&) { return std::string("<html>"); });
  try {
    LSessao.Load();
    FAIL();
  } catch (const ESession& e) {
    EXPECT_EQ(e.Message(), "The input value is not a valid Object");
  }
}
