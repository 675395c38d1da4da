// The three import steps of the migration chain, run on real SQLite files in a temporary
// folder with legacy files written there.
#include <gtest/gtest.h>

#include <filesystem>

#include "StoreTestSupport.h"
#include "store/uIniFileReader.h"
#include "store/uVManager.h"
#include "store/ubEncryptUtils.h"
#include "store/ubProcessoDAO.h"
#include "store/ubSQLiteMigration.h"

using namespace vc;
using vc::test::ReadFileBytes;
using vc::test::TStoreDir;
using vc::test::WriteFileBytes;

namespace {

using vc::test::AbrirBanco;
using vc::test::Consulta;
using vc::test::TMigracaoAte;

std::string Fixture(const std::string& ANome) {
  return ReadFileBytes(std::string(VC_FIXTURES_DIR) + "/legacy/" + ANome);
}

class LegacyImportTest : public ::testing::Test {
protected:
  void SetUp() override { TVManager::Instance().Reset(); }
  void TearDown() override { TVManager::Instance().Reset(); }
  // Runs the whole chain; returns its error message, or "" when it went through.
  std::string Migrar(TDbConnection& AConn) {
    try {
      TDatabaseMigration(AConn).ExecutarTroca();
      return {};
    } catch (const Exception& e) {
      return e.Message();
    }
  }
  TStoreDir FDir;
};

} // namespace

TEST_F(LegacyImportTest, LegacyFolderBecomesRowsAndSettings) {
  const std::string LPrc = Fixture("completo/KVRIntegradorBI.prc");
  WriteFileBytes(FDir / "KVRIntegradorBI.prc", LPrc);
  WriteFileBytes(FDir / "VarentimConnect.ini", Fixture("completo/VarentimConnect.ini"));
  auto LConn = AbrirBanco();
  ASSERT_EQ(Migrar(*LConn), "");
  EXPECT_EQ(Consulta(*LConn, "SELECT MAJOR, MINOR FROM VERSIONDATABASE"), "0,59;");

  // Processes in list order (the empty entry dropped), with the backfill of the later steps.
  EXPECT_EQ(
      Consulta(*LConn,
               "SELECT ID, DSNAME, DSDESCRIPTION, FLCOMPANY, DSCOMPANY, FLEXECUTION, DSEXECUTION, "
               "FLEMAIL, FLRETURNJSON, FLTRANSACTION, FLCONNECTION_REMOVED, IDTEMPLATE, IDMODULO, "
               "ISINTERNALSERVICE, IDCONNECTION FROM PROCESS ORDER BY ID"),
      "1,Vendas,Vendas do dia,3,select empresa from empresas,2,select "
      "true,1,1,0,NULL,NULL,NULL,NULL,1;"
      "2,Estoque,,0,,1,,0,0,1,NULL,NULL,NULL,NULL,1;"
      "3,Vazio,,1,,0,,0,0,0,NULL,NULL,NULL,NULL,1;");
  EXPECT_EQ(Consulta(*LConn, "SELECT IDPROCESS, FLTYPE, NRORDER FROM PROCESSACTION ORDER BY ID"),
            "1,4,0;1,6,1;1,0,2;1,1,3;1,7,4;1,5,5;2,3,0;2,0,1;");
  // The second process had [log, nothing, SQL]: two actions, orders 0 and 1.
  EXPECT_EQ(Consulta(*LConn, "SELECT ID, FLLEVEL, DSMESSAGE FROM PROCESSACTIONLOG"),
            "7,2,Início do estoque;");
  EXPECT_EQ(
      Consulta(*LConn,
               "SELECT ID, DSSQL, DSVARIABLES, FLTYPE, FLCONNECTION_REMOVED, DSCSVSEPARATORVALUE, "
               "ISCSVHEADER, IDCONNECTION, ISSAVEFILE, DSFILE, ISCSVQUOTESTRING "
               "FROM PROCESSACTIONSQL ORDER BY ID"),
      "3,select cliente, total from vendas where dia = :DIA,cliente,total,1,NULL,;,0,1,0,NULL,1;"
      "8,update estoque set saldo = 0,,0,NULL,;,0,1,0,NULL,1;");
  EXPECT_EQ(Consulta(*LConn, "SELECT * FROM PROCESSACTIONTRANSMIT"),
            "4,https://bi.example.com/api/vendas,0,0,NULL,NULL,NULL,0,0,NULL,NULL,NULL,NULL;");
  EXPECT_EQ(Consulta(*LConn, "SELECT * FROM PROCESSACTIONLOOPSTART"), "2,2,DIA,10,1,31,2,3,0;");

  // The program reads them back as it reads processes it stored itself.
  auto LProcessos = TProcessoDAO(*LConn).Select();
  ASSERT_EQ(LProcessos->size(), 3u);
  ASSERT_EQ((*LProcessos)[1]->Acoes().size(), 2u);
  EXPECT_EQ((*LProcessos)[1]->Acoes()[1]->Tipo(), TProcessoAcaoTipo::patExecutarSQL);

  // The notification account: one row with the password encrypted, and its id in the settings.
  EXPECT_EQ(Consulta(*LConn,
                     "SELECT ID, DSHOST, VLPORT, DSACCOUNT, DSUSER, DSRECIPIENT, ISTLS, FLTLSTYPE, "
                     "FLTLSVERSION FROM EMAIL"),
            "1,smtp.example.com,587,bi@example.com,bi,ops@example.com,1,3,5;");
  const std::string LSenha = Consulta(*LConn, "SELECT DSPASS FROM EMAIL");
  EXPECT_EQ(LSenha.substr(0, 3), std::string("$Y") + char(22));
  EXPECT_EQ(TEncryptUtils::Decrypt(LSenha.substr(0, LSenha.size() - 1)), "segredo ção");
  const TIniFile LIni = LoadIniFile("VarentimConnect.ini");
  EXPECT_EQ(LIni.ReadString("EMAIL", "ID"), "1");
  EXPECT_EQ(LIni.ReadString("EMAIL", "HOST"), "smtp.example.com");
  EXPECT_EQ(LIni.ReadString("DB", "NOMECONEXAO_1"), "Secundaria");
  EXPECT_EQ(LIni.ReadString("LOG", "LEVEL"), "2");
  EXPECT_EQ(TEncryptUtils::Decrypt(LIni.ReadString("EMAIL", "PASS")), "segredo ção");

  // Both legacy connection names: ids 1 and 2 in that order.
  EXPECT_EQ(Consulta(*LConn, "SELECT ID, NAME FROM CONNECTION"), "1,Principal;2,Secundaria;");
  // The process file is left as it was.
  EXPECT_EQ(ReadFileBytes(FDir / "KVRIntegradorBI.prc"), LPrc);
}

TEST_F(LegacyImportTest, NoLegacyFilesImportNothingAndEveryStepIsRecorded) {
  // [EMAIL] HOST empty: no row, and ID keeps its old value.
  WriteFileBytes(FDir / "VarentimConnect.ini", "[EMAIL]\r\nID=7\r\nHOST=\r\n");
  auto LConn = AbrirBanco();
  ASSERT_EQ(Migrar(*LConn), "");
  EXPECT_EQ(Consulta(*LConn, "SELECT MAJOR, MINOR FROM VERSIONDATABASE"), "0,59;");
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
  EXPECT_EQ(Consulta(*LConn, "SELECT MINOR FROM VERSIONDATABASE"), "59;");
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
