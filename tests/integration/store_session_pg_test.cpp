/*
 * Checks against a live PostgreSQL server that a session opens each saved connection through the
 * DBConexoes.ini section of the same name. When the section has MetaCurSchema, that value becomes
 * search_path. Each test writes the file into a fresh store folder and creates the schemas through
 * a separate preparatory session's registry. It then loads a second session and saves connections
 * in a fixed order, so their ids are 1, 2, 3 and so on. The configuration is reloaded before any
 * connection is opened.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "StoreTestSupport.h"
#include "engine/ubProcessoExecutavel.h"
#include "execucao/ubAmbienteExecucao.h"
#include "store/uVManager.h"
#include "store/ubSession.h"

using namespace vc;
using vc::test::ServiceValue;
using vc::test::TStoreDir;
using vc::test::WriteFileBytes;

namespace {

// Opens ASql and returns the first column of its first row as text, for single-value queries such
// as current_schema() or SHOW.
std::string Valor(TDbConnection& AConn, const std::string& ASql) {
  auto LQuery = AConn.CreateQuery(ASql);
  LQuery->Open();
  return LQuery->Fields(0).AsString();
}

} // namespace

TEST(SessionPostgres, CreateConnectionOpensTheNamedDefinitionWithItsSchema) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TStoreDir LDir;
  // The connection keys every section shares; sections differ only in whether a MetaCurSchema line
  // follows them.
  const std::string LBase =
      "DriverID=PG\nServer=" + ServiceValue("PG_HOST") + "\nPort=" + ServiceValue("PG_PORT") +
      "\nDatabase=" + ServiceValue("PG_DATABASE") + "\nUser_Name=" + ServiceValue("PG_USER") + "\n";
  WriteFileBytes(LDir / "DBConexoes.ini", "[ComSchema]\n" + LBase +
                                              "MetaCurSchema=vc_store_vendas\n\n"
                                              "[SemSchema]\n" +
                                              LBase);
  {
    // A separate session used only to find the SemSchema definition and create the schema; it and
    // its connection end with the block, before the session under test is built.
    TSession LPreparo;
    TDbDefinition LDef = *LPreparo.Manager().Registry().Find("SemSchema");
    auto LConn = TDbConnection::Open(LDef);
    LConn->ExecSQL("CREATE SCHEMA IF NOT EXISTS vc_store_vendas");
  }

  TSession LSessao;
  LSessao.Load();
  // Saved in this order the names get ids 1, 2 and 3, which the CreateConnection calls below rely
  // on; SemDefinicao has no section in the file.
  for (const char* LNome : {"ComSchema", "SemSchema", "SemDefinicao"}) {
    auto c = std::make_unique<TConnection>();
    c->SetName(LNome);
    LSessao.SalvarConnection(c);
  }
  // Pairs the saved names with their sections; a connection saved after this call has no
  // configuration until the next reload, as id 4 below shows.
  LSessao.ReloadConexaoDBConfig();

  auto LComSchema = LSessao.CreateConnection(1);
  EXPECT_EQ(LComSchema->DriverName(), "PG");
  EXPECT_EQ(Valor(*LComSchema, "SELECT current_schema()"), "vc_store_vendas");
  // Without MetaCurSchema the server's default search_path stays as it is.
  EXPECT_EQ(Valor(*LSessao.CreateConnection(2), "SHOW search_path"), "\"$user\", public");

  // An unknown id, and a named connection saved after the last reload (so without a
  // configuration of its name): one message.
  auto LSemConfig = std::make_unique<TConnection>();
  LSemConfig->SetName("Depois");
  LSessao.SalvarConnection(LSemConfig);
  // 99 belongs to no saved connection; 4 is Depois, saved after the reload.
  for (std::int64_t LId : {std::int64_t{99}, std::int64_t{4}}) {
    try {
      LSessao.CreateConnection(LId);
      FAIL();
    } catch (const ESession& e) {
      EXPECT_EQ(e.Message(), "Nenhuma conexão configurada! > Configuração de BD <");
    }
  }
  // "SemDefinicao" has a configuration but no server behind its new, empty definition.
  EXPECT_ANY_THROW(LSessao.CreateConnection(3));

  // The engine's runs open their connections through the session (the program's services).
  TProcesso LProcesso;
  LProcesso.SetIdConexao(1);
  TProcessoExecutavel LExecutavel;
  LExecutavel.Assign(LProcesso);
  LExecutavel.SetConnectionFactory(ServicosDoPrograma(LSessao).ConnectionFactory);
  // Even when called with -1, the run's connection reports vc_store_vendas, the schema of the
  // process's id 1, opened through the session's factory.
  EXPECT_EQ(Valor(LExecutavel.GetConexao(-1), "SELECT current_schema()"), "vc_store_vendas");
}

// The schema reaches search_path as one quoted identifier, never as SQL text: a plain name
// folds to lower case as the server folds it, a name in double quotes keeps its case, and
// any other text is one name as written.
TEST(SessionPostgres, SchemaIsOneIdentifierNeverSql) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TStoreDir LDir;
  const std::string LBase =
      "DriverID=PG\nServer=" + ServiceValue("PG_HOST") + "\nPort=" + ServiceValue("PG_PORT") +
      "\nDatabase=" + ServiceValue("PG_DATABASE") + "\nUser_Name=" + ServiceValue("PG_USER") + "\n";
  // Each pair is the MetaCurSchema text as written in the file and the current_schema() the server
  // must then report; the SQL-like text must stay one name.
  const std::vector<std::pair<std::string, std::string>> LCasos = {
      {"Vc_Store_Vendas", "vc_store_vendas"},
      {"\"Vc Area\"", "Vc Area"},
      {"vc_x; DROP SCHEMA vc_store_vendas", "vc_x; DROP SCHEMA vc_store_vendas"},
      {"vc\"aspas", "vc\"aspas"},
  };
  std::string LIni = "[Plano]\n" + LBase + "\n";
  // Sections S0 to S3, saved below in that order, become ids 1 to 4.
  for (size_t i = 0; i < LCasos.size(); ++i)
    LIni += "[S" + std::to_string(i) + "]\n" + LBase + "MetaCurSchema=" + LCasos[i].first + "\n\n";
  WriteFileBytes(LDir / "DBConexoes.ini", LIni);
  {
    TSession LPreparo;
    auto LConn = TDbConnection::Open(*LPreparo.Manager().Registry().Find("Plano"));
    for (const auto& c : LCasos) {
      // Builds a double-quoted identifier by doubling each inner quote, so vc"aspas becomes
      // "vc""aspas" once the closing quote is appended.
      std::string LNome = "\"";
      for (char ch : c.second)
        LNome += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      LConn->ExecSQL("CREATE SCHEMA IF NOT EXISTS " + LNome + "\"");
    }
  }

  TSession LSessao;
  LSessao.Load();
  for (size_t i = 0; i < LCasos.size(); ++i) {
    auto c = std::make_unique<TConnection>();
    c->SetName("S" + std::to_string(i));
    LSessao.SalvarConnection(c);
  }
  LSessao.ReloadConexaoDBConfig();
  for (size_t i = 0; i < LCasos.size(); ++i) {
    SCOPED_TRACE(LCasos[i].first);
    auto LConn = LSessao.CreateConnection(static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(Valor(*LConn, "SELECT current_schema()"), LCasos[i].second);
  }
  auto LConn = LSessao.CreateConnection(1);
  // The schema named inside the third case's text still exists, so connecting with that text ran
  // no DROP.
  EXPECT_EQ(Valor(*LConn, "SELECT count(*) FROM pg_namespace WHERE nspname = 'vc_store_vendas'"),
            "1");
}
