// The three import steps of the migration chain, run on real SQLite files in a temporary
// folder with legacy files written there.
#include <gtest/gtest.h>

#include <filesystem>

#include "StoreTestSupport.h"
#include "base/uIniFileReader.h"
#include "store/uVManager.h"
#include "store/ubSQLiteMigration.h"

using namespace vc;
using vc::test::ReadFileBytes;
using vc::test::TStoreDir;
using vc::test::WriteFileBytes;

namespace {

using vc::test::AbrirBanco;
using vc::test::Consulta;
using vc::test::TMigracaoAte;

class LegacyImportTest : public ::testing::Test {
protected:
  TVManager FManager; // the definitions the configurations bind to
  // Runs the whole chain; returns its error message, or "" when it went through.
  std::string Migrar(TDbConnection& AConn) {
    try {
      TDatabaseMigration(vc::test::StoreSQLite(), AConn).ExecutarTroca();
      return {};
    } catch (const Exception& e) {
      return e.Message();
    }
  }
  TStoreDir FDir;
};

} // namespace

TEST_F(LegacyImportTest, NoLegacyFilesImportNothingAndEveryStepIsRecorded) {
  // [EMAIL] HOST empty: no row, and ID keeps its old value.
  WriteFileBytes(FDir / "VarentimConnect.ini", "[EMAIL]\r\nID=7\r\nHOST=\r\n");
  auto LConn = AbrirBanco();
  ASSERT_EQ(Migrar(*LConn), "");
  EXPECT_EQ(Consulta(*LConn, "SELECT MAJOR, MINOR FROM VERSIONDATABASE"), "0,59;1,6;");
  for (const char* t : {"PROCESS", "PROCESSACTION", "EMAIL", "CONNECTION"})
    EXPECT_EQ(Consulta(*LConn, std::string("SELECT COUNT(*) FROM ") + t), "0;") << t;
  EXPECT_EQ(ReadFileBytes(FDir / "VarentimConnect.ini"), "[EMAIL]\r\nID=7\r\nHOST=\r\n");
  EXPECT_FALSE(std::filesystem::exists(FDir / "KVRIntegradorBI.prc"));
}

TEST_F(LegacyImportTest, ProcessFileThatIsNotJsonIsPassedOver) {
  WriteFileBytes(FDir / "KVRIntegradorBI.prc", "[{\"FNome\":\"cortado\"");
  auto LConn = AbrirBanco();
  ASSERT_EQ(Migrar(*LConn), "");
  EXPECT_EQ(Consulta(*LConn, "SELECT COUNT(*) FROM PROCESS"), "0;");
  EXPECT_EQ(Consulta(*LConn, "SELECT MINOR FROM VERSIONDATABASE"), "59;6;");
}

// A document that is JSON but cannot be imported stops the chain at step 0.7, rolled back
// (the processes before the bad one too), and the file stays.
TEST_F(LegacyImportTest, ProcessFileThatCannotBeImportedStopsAtItsStep) {
  struct Caso {
    const char* prc;
    const char* mensagem;
  };
  const Caso LCasos[] = {
      {R"({"type":"ubProcesso.TProcesso","id":1,"fields":{"FNome":"A"}})",
       "Arquivo de processos inválido: o documento não é uma lista de processos. - Troca: "
       "TDatabaseMigration_0_7"},
      {R"([{"FNome":"A","FAcoes":[{"FTipo":"patLog"}]},{"FNome":"B","FAcoes":[{"FTipo":"patEnviarEmail"}]}])",
       "TSQLMigrationFileToDatabaseProcessoDAO.InsertProcessoAcao - Enviar email - Troca: "
       "TDatabaseMigration_0_7"},
      {R"([{"FNome":"A","FAcoes":[{"FTipo":"patPythonScript"}]}])",
       "TSQLMigrationFileToDatabaseProcessoDAO.InsertProcessoAcao - Python Script - Troca: "
       "TDatabaseMigration_0_7"},
  };
  for (const auto& c : LCasos) {
    SCOPED_TRACE(c.prc);
    std::filesystem::remove(FDir / "VarentimConnect.db");
    WriteFileBytes(FDir / "KVRIntegradorBI.prc", c.prc);
    auto LConn = AbrirBanco();
    EXPECT_EQ(Migrar(*LConn), c.mensagem);
    EXPECT_EQ(Consulta(*LConn, "SELECT COUNT(*) FROM PROCESS"), "0;");
    EXPECT_EQ(Consulta(*LConn, "SELECT COUNT(*) FROM PROCESSACTION"), "0;");
    EXPECT_EQ(Consulta(*LConn, "SELECT MINOR FROM VERSIONDATABASE"), "6;");
    EXPECT_EQ(ReadFileBytes(FDir / "KVRIntegradorBI.prc"), c.prc);
    // The next run tries again and stops at the same place.
    EXPECT_EQ(Migrar(*LConn), c.mensagem);
  }
}

// NOMECONEXAO empty, NOMECONEXAO_1 set: the only CONNECTION row is id 1, so a process that
// used legacy connection 1 points at id 2, which does not exist, and step 0.44 fails.
TEST_F(LegacyImportTest, OnlySecondConnectionNameMakesStep44Fail) {
  auto LConn = AbrirBanco();
  TMigracaoAte(*LConn, "TDatabaseMigration_0_40").ExecutarTroca();
  LConn->ExecSQL(
      "INSERT INTO PROCESS(DSNAME, FLCOMPANY, FLCONNECTION) VALUES ('Zero', 0, 0), ('Um', 0, 1)");
  WriteFileBytes(FDir / "VarentimConnect.ini",
                 "[DB]\r\nNOMECONEXAO=\r\nNOMECONEXAO_1=Secundaria\r\n");

  EXPECT_EQ(Migrar(*LConn), "FOREIGN KEY constraint failed - Troca: TDatabaseMigration_0_44");
  EXPECT_EQ(Consulta(*LConn, "SELECT ID, NAME FROM CONNECTION"), "1,Secundaria;");
  EXPECT_EQ(Consulta(*LConn, "SELECT MINOR FROM VERSIONDATABASE"), "43;");
  EXPECT_EQ(Consulta(*LConn, "SELECT DSNAME, IDCONNECTION FROM PROCESS ORDER BY ID"),
            "Zero,1;Um,NULL;");
}
