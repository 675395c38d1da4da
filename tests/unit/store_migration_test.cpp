/*
 * Tests for the SQLite schema migration and the nested transaction manager. TDatabaseMigration
 * runs a chain of named steps (TDatabaseMigration_M_N) and records the last step applied per major
 * version in VERSIONDATABASE; each step runs in a transaction, and a failure raises ETrocaVersao
 * naming the step. The tests check step-name parsing, the full schema of a new database, an
 * upgrade from 0.20 that fills in new columns, and rollback of a failing step. The test subclass
 * TMigracaoComFalha extends the real chain with one broken step. TDatabaseTransactionManager and
 * ArrayDMLSizeForDriver are tested at the end.
 */
#include <gtest/gtest.h>

#include <map>

#include "StoreTestSupport.h"
#include "store/ubDatabaseUtils.h"
#include "store/ubSQLiteMigration.h"

using namespace vc;
using vc::test::TStoreDir;

namespace {

using vc::test::AbrirBanco;
using vc::test::Consulta;
using vc::test::TMigracaoAte;

// "COLUMN TYPE" pairs of a table, in order.
std::string Colunas(TDbConnection& AConn, const std::string& ATabela) {
  return Consulta(AConn, "SELECT name, type FROM pragma_table_info('" + ATabela + "')");
}

// The full chain plus one more step whose second statement fails.
class TMigracaoComFalha : public TDatabaseMigration {
public:
  using TDatabaseMigration::TDatabaseMigration;
  std::string ClassName() const override { return "TMigracaoComFalha"; }

protected:
  // The real chain is taken as is, except that its last entry is replaced by a step named
  // TDatabaseMigration_1_7. That number is above the recorded 1.6, so the step runs on a fully
  // migrated database.
  std::vector<TTroca> Cadeia() override {
    std::vector<TTroca> LCadeia = TDatabaseMigration::Cadeia();
    LCadeia.back() = {"TDatabaseMigration_1_7", [this] {
                        // The first statement succeeds and the second fails because PROCESS
                        // already has DSNAME. The test then checks that NOVA was rolled back
                        // together with the failed step.
                        ExecutarComando("CREATE TABLE NOVA(ID INTEGER)");
                        ExecutarComando("ALTER TABLE PROCESS ADD DSNAME TEXT");
                      }};
    // The chain ends with an entry named after this class and with no action.
    LCadeia.push_back({ClassName(), nullptr});
    return LCadeia;
  }
};

} // namespace

// GetLiberacao and GetTroca read the two numbers after the underscores independently. Each gives
// -1 when its part is missing or not a number. For example, "TX_a_3" gives -1 and 3.
TEST(TDatabaseMigration, StepNumbersFromClassNames) {
  struct Caso {
    const char* nome;
    int liberacao, troca;
  };
  const Caso LCasos[] = {{"TDatabaseMigration_0_59", 0, 59},
                         {"TDatabaseMigration_1_0", 1, 0},
                         {"TTrocaVersaoIntegracao", -1, -1},
                         {"TDatabaseMigration", -1, -1},
                         {"TDatabaseMigration_0", -1, -1},
                         {"TX_a_3", -1, 3},
                         {"TX_2_b", 2, -1}};
  for (const auto& c : LCasos) {
    EXPECT_EQ(TDatabaseMigration::GetLiberacao(c.nome), c.liberacao) << c.nome;
    EXPECT_EQ(TDatabaseMigration::GetTroca(c.nome), c.troca) << c.nome;
  }
  // ParentClassName parses as 1.6, the last step of the chain.
  EXPECT_EQ(TDatabaseMigration::GetLiberacao(TDatabaseMigration::ParentClassName()), 1);
  EXPECT_EQ(TDatabaseMigration::GetTroca(TDatabaseMigration::ParentClassName()), 6);
  // 67 steps: 60 for major 0 (0_0 to 0_59) and 7 for major 1 (1_0 to 1_6), in that order.
  ASSERT_EQ(PassosMigracao.size(), 67u);
  for (int i = 0; i <= 59; ++i)
    EXPECT_EQ(PassosMigracao[i].ClassName, "TDatabaseMigration_0_" + std::to_string(i));
  for (int i = 0; i <= 6; ++i)
    EXPECT_EQ(PassosMigracao[60 + i].ClassName, "TDatabaseMigration_1_" + std::to_string(i));
}

TEST(TDatabaseMigration, NewDatabaseGetsTheWholeSchemaAtMinor59) {
  TStoreDir LDir;
  auto LConn = AbrirBanco();
  TDatabaseMigration(vc::test::StoreSQLite(), *LConn).ExecutarTroca();
  // One VERSIONDATABASE row per major version holds the last minor step applied to it.
  EXPECT_EQ(Consulta(*LConn, "SELECT MAJOR, MINOR FROM VERSIONDATABASE"), "0,59;1,6;");
  EXPECT_FALSE(LConn->InTransaction());

  // std::map iterates in ascending key order, so LTabelas comes out sorted by name and can be
  // compared with the ORDER BY name query below.
  const std::map<std::string, std::string> LEsperado = {
      {"VERSIONDATABASE", "ID,INTEGER;MAJOR,INTEGER;MINOR,INTEGER;"},
      {"PROCESS", "ID,INTEGER;DSNAME,TEXT;DSDESCRIPTION,TEXT;FLCOMPANY,INTEGER;DSCOMPANY,TEXT;"
                  "FLEXECUTION,INTEGER;DSEXECUTION,TEXT;FLEMAIL,INTEGER;FLRETURNJSON,INTEGER;"
                  "FLTRANSACTION,INTEGER;FLCONNECTION_REMOVED,INTEGER;IDTEMPLATE,INTEGER;"
                  "IDMODULO,INTEGER;ISINTERNALSERVICE,INTEGER;IDCONNECTION,INTEGER;"
                  "FLEXCLUSIVE,INTEGER;DSAPIVARIABLES,TEXT;"},
      {"PROCESSACTION", "ID,INTEGER;IDPROCESS,INTEGER;FLTYPE,INTEGER;NRORDER,INTEGER;"},
      {"PROCESSACTIONSQL",
       "ID,INTEGER;DSSQL,TEXT;DSVARIABLES,TEXT;FLTYPE,INTEGER;"
       "FLCONNECTION_REMOVED,INTEGER;DSCSVSEPARATORVALUE,TEXT;ISCSVHEADER,INTEGER;"
       "IDCONNECTION,INTEGER;ISSAVEFILE,INTEGER;DSFILE,TEXT;ISCSVQUOTESTRING,INTEGER;"},
      {"PROCESSACTIONTRANSMIT", "ID,INTEGER;DSURL,TEXT;FLPROTOCOL,INTEGER;FLCONTENT,INTEGER;"
                                "DSUSERNAME,TEXT;DSPASSWORD,TEXT;DSFTPFILE,TEXT;ISFTPSSL,INTEGER;"
                                "NRRETRYCOUNT,INTEGER;DSFTPFILESOURCE,TEXT;DSFILEGROUP,TEXT;"
                                "DSKEYFILE,TEXT;DSKEYFILEPASS,TEXT;"},
      {"PROCESSACTIONLOG", "ID,INTEGER;FLLEVEL,INTEGER;DSMESSAGE,TEXT;"},
      {"PROCESSACTIONLOOPSTART", "ID,INTEGER;FLDATATYPE,INTEGER;DSSTARTVARIABLE,TEXT;"
                                 "VLENDCONSTANT,INTEGER;VLSTARTVALUE,INTEGER;VLENDVALUE,INTEGER;"
                                 "FLSTARTDATE,INTEGER;FLENDDATE,INTEGER;FLDATEINCREMENT,INTEGER;"},
      {"EMAIL", "ID,INTEGER;DSHOST,TEXT;VLPORT,INTEGER;DSACCOUNT,TEXT;DSUSER,TEXT;DSPASS,TEXT;"
                "DSRECIPIENT,TEXT;ISTLS,INTEGER;FLTLSTYPE,INTEGER;FLTLSVERSION,INTEGER;"},
      {"PROCESSACTIONEMAIL", "ID,INTEGER;IDEMAIL,INTEGER;FLCONTENT,INTEGER;DSFILE,TEXT;"
                             "DSSUBJECT,TEXT;DSMESSAGE,TEXT;"},
      {"PROCESSACTIONFOREACHSTART", "ID,INTEGER;DSVARIABLE,TEXT;DSLOOPVARIABLE,TEXT;"},
      {"PROCESSACTIONVARIABLESET",
       "ID,INTEGER;DSVARIABLE,TEXT;DSVALUE,TEXT;ISONLYIFEMPTY,INTEGER;"},
      {"USER", "ID,INTEGER;USERNAME,TEXT;PERSONNAME,TEXT;PASSWORD,TEXT;VALIDITY,TEXT;"},
      {"PROCESSACTIONHTTPREQUISITION",
       "ID,INTEGER;DSURL,TEXT;AUTHENTICATIONTYPE,INTEGER;"
       "REQUESTMETHODTYPE,INTEGER;TIMEOUT,INTEGER;CUSTOMHEADER,TEXT;DSBODY,TEXT;"},
      {"PROCESSACTIONAUTHORIZATIONBEARER",
       "ID,INTEGER;DSURL,TEXT;DSBODY,TEXT;DSRETURNVARIABLE,TEXT;"},
      {"CONNECTION", "ID,INTEGER;NAME,TEXT;"},
      {"PROCESSACTIONPYTHONSCRIPT", "ID,INTEGER;DSSCRIPT,TEXT;"},
      {"PROCESSSCHEDULE", "ID,INTEGER;IDPROCESS,INTEGER;NRORDER,INTEGER;DSEXPRESSION,TEXT;"
                          "DSTIMEZONE,TEXT;ISACTIVE,INTEGER;FLMISSED,INTEGER;FLOVERLAP,INTEGER;"
                          "NRRETRIES,INTEGER;NRRETRYPAUSE,INTEGER;DTSINCE,BIGINT;"},
      {"SCHEDULETICK", "ID,INTEGER;IDSCHEDULE,INTEGER;IDPROCESS,INTEGER;DTTICK,BIGINT;"
                       "FLSTATE,INTEGER;FLORIGIN,INTEGER;NRATTEMPT,INTEGER;NRSKIPPED,INTEGER;"
                       "NRTAKEOVER,INTEGER;DSSERVER,TEXT;DTCLAIMED,BIGINT;DTSTARTED,BIGINT;"
                       "DTENDED,BIGINT;IDEXECUTION,INTEGER;DSERROR,TEXT;FLALERT,INTEGER;"},
      {"SERVERNODE", "DSSERVER,TEXT;DSHOST,TEXT;DTSTARTED,BIGINT;DTSEEN,BIGINT;"},
  };
  std::string LTabelas;
  for (const auto& [t, c] : LEsperado) {
    EXPECT_EQ(Colunas(*LConn, t), c) << t;
    LTabelas += t + ";";
  }
  EXPECT_EQ(Consulta(*LConn, "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> "
                             "'sqlite_sequence' ORDER BY name"),
            LTabelas);
  // Indexes created by SQLite itself (prefix sqlite_) are excluded, so only the schema's two
  // indexes remain.
  EXPECT_EQ(
      Consulta(*LConn,
               "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'"),
      "USER_UI_USERNAME;SCHEDULETICK_STATE;");

  // A second run changes nothing.
  TDatabaseMigration(vc::test::StoreSQLite(), *LConn).ExecutarTroca();
  EXPECT_EQ(Consulta(*LConn, "SELECT MAJOR, MINOR FROM VERSIONDATABASE"), "0,59;1,6;");
}

TEST(TDatabaseMigration, DatabaseAtMinor20IsUpgradedAndOldRowsGetTheNewDefaults) {
  TStoreDir LDir;
  {
    // This connection is closed at the end of the block, before the full migration reopens the
    // database.
    auto LConn = AbrirBanco();
    TMigracaoAte(*LConn, "TDatabaseMigration_0_20").ExecutarTroca();
    EXPECT_EQ(Consulta(*LConn, "SELECT MAJOR, MINOR FROM VERSIONDATABASE"), "0,20;");
    // PROCESSACTIONEMAIL does not exist yet at 0.20.
    EXPECT_EQ(Colunas(*LConn, "PROCESSACTIONEMAIL"), "");
    LConn->ExecSQL("INSERT INTO PROCESS(DSNAME, FLCOMPANY) VALUES ('old', 0)");
    // The action rows get IDs 1 and 2 in insert order. The SQL and transmit detail rows reuse
    // those IDs.
    LConn->ExecSQL("INSERT INTO PROCESSACTION(IDPROCESS, FLTYPE, NRORDER) VALUES (1, 0, 0)");
    LConn->ExecSQL("INSERT INTO PROCESSACTIONSQL(ID, DSSQL, FLTYPE) VALUES (1, 'select 1', 1)");
    LConn->ExecSQL("INSERT INTO PROCESSACTION(IDPROCESS, FLTYPE, NRORDER) VALUES (1, 1, 1)");
    LConn->ExecSQL("INSERT INTO PROCESSACTIONTRANSMIT(ID, DSURL) VALUES (2, 'http://x')");
  }
  auto LConn = AbrirBanco();
  TDatabaseMigration(vc::test::StoreSQLite(), *LConn).ExecutarTroca();
  EXPECT_EQ(Consulta(*LConn, "SELECT MAJOR, MINOR FROM VERSIONDATABASE"), "0,59;1,6;");
  // The old rows get the defaults of columns added after 0.20: ";" as CSV separator, 0 for the two
  // flags, 1 for ISCSVQUOTESTRING, and NULL where no default exists.
  EXPECT_EQ(Consulta(*LConn,
                     "SELECT DSCSVSEPARATORVALUE, ISCSVHEADER, ISSAVEFILE, ISCSVQUOTESTRING, "
                     "FLCONNECTION_REMOVED, IDCONNECTION FROM PROCESSACTIONSQL"),
            ";,0,0,1,NULL,NULL;");
  EXPECT_EQ(Consulta(*LConn, "SELECT ISFTPSSL, NRRETRYCOUNT, DSKEYFILE FROM PROCESSACTIONTRANSMIT"),
            "0,0,NULL;");
  EXPECT_EQ(Consulta(*LConn, "SELECT FLCONNECTION_REMOVED, IDCONNECTION, DSAPIVARIABLES FROM "
                             "PROCESS"),
            "NULL,NULL,NULL;");
}

TEST(TDatabaseMigration, FailingStepIsRolledBackWithTheStepName) {
  TStoreDir LDir;
  auto LConn = AbrirBanco();
  TDatabaseMigration(vc::test::StoreSQLite(), *LConn).ExecutarTroca();
  try {
    // Steps up to 1.6 are already recorded and are skipped, so only the broken step runs.
    TMigracaoComFalha(vc::test::StoreSQLite(), *LConn).ExecutarTroca();
    FAIL();
  } catch (const ETrocaVersao& e) {
    // The message is the SQLite error followed by " - Troca: " and the name of the failing step.
    EXPECT_EQ(e.Message(), "duplicate column name: DSNAME - Troca: TDatabaseMigration_1_7");
  }
  EXPECT_FALSE(LConn->InTransaction());
  EXPECT_EQ(Colunas(*LConn, "NOVA"), "");
  // The version rows are unchanged because the failed step's transaction was rolled back.
  EXPECT_EQ(Consulta(*LConn, "SELECT MAJOR, MINOR FROM VERSIONDATABASE"), "0,59;1,6;");

  // A version table without a row for major 0: step 0.0 is skipped, 0.1 fails.
  LConn->ExecSQL("DELETE FROM VERSIONDATABASE");
  try {
    TDatabaseMigration(vc::test::StoreSQLite(), *LConn).ExecutarTroca();
    FAIL();
  } catch (const ETrocaVersao& e) {
    // Step 0.1 fails because PROCESS already exists from the earlier migration.
    EXPECT_EQ(e.Message(), "table PROCESS already exists - Troca: TDatabaseMigration_0_1");
  }
  // Nothing is recorded, because the failing step was rolled back.
  EXPECT_EQ(Consulta(*LConn, "SELECT COUNT(*) FROM VERSIONDATABASE"), "0;");
}

// The manager counts the depth of its Start calls and ends the database transaction only at the
// outermost level, and only when it started that transaction itself.
TEST(TDatabaseTransactionManager, OnlyTheOutermostOwnerCommits) {
  TStoreDir LDir;
  auto LConn = AbrirBanco();
  LConn->ExecSQL("CREATE TABLE T(V INTEGER)");
  {
    TDatabaseTransactionManager LManager(*LConn);
    LManager.Start();
    LManager.Start();
    LConn->ExecSQL("INSERT INTO T VALUES (1)");
    LManager.Commit();
    EXPECT_TRUE(LConn->InTransaction());
    LManager.Rollback();                  // inner levels only lower the depth...
    EXPECT_FALSE(LConn->InTransaction()); // ...but this one was the outermost
  }
  // Row 1 was discarded by the outermost rollback, even though the inner level had committed.
  EXPECT_EQ(Consulta(*LConn, "SELECT COUNT(*) FROM T"), "0;");
  {
    TDatabaseTransactionManager LManager(*LConn);
    LManager.Start();
    LManager.Start();
    LConn->ExecSQL("INSERT INTO T VALUES (2)");
    // The inner rollback only lowers the depth, and the outer commit keeps row 2.
    LManager.Rollback();
    LManager.Commit();
    EXPECT_FALSE(LConn->InTransaction());
  }
  EXPECT_EQ(Consulta(*LConn, "SELECT V FROM T"), "2;");
  // Someone else's transaction: never committed nor rolled back by the manager.
  LConn->StartTransaction();
  {
    // The transaction was already open, so this manager does not own it. Its Commit leaves the
    // transaction open, and its destruction after a second Start leaves it open too.
    TDatabaseTransactionManager LManager(*LConn);
    LManager.Start();
    LConn->ExecSQL("INSERT INTO T VALUES (3)");
    LManager.Commit();
    EXPECT_TRUE(LConn->InTransaction());
    LManager.Start();
  }
  EXPECT_TRUE(LConn->InTransaction());
  // Row 3 is committed here by the code that opened the transaction.
  LConn->Commit();
  // An owner destroyed inside its transaction rolls it back.
  {
    TDatabaseTransactionManager LManager(*LConn);
    LManager.Start();
    LConn->ExecSQL("INSERT INTO T VALUES (4)");
  }
  EXPECT_FALSE(LConn->InTransaction());
  // Row 4 was rolled back when its owner was destroyed inside the transaction, leaving only rows 2
  // and 3.
  EXPECT_EQ(Consulta(*LConn, "SELECT V FROM T ORDER BY V"), "2;3;");
}

TEST(ArrayDMLSize, ByDriverNameWithoutCase) {
  struct Caso {
    const char* driver;
    int tamanho;
  };
  // Driver names match without regard to case. Drivers not in the table, including "", get 1.
  for (const Caso& c :
       {Caso{"MSSQL", 1000}, Caso{"mssql", 1000}, Caso{"Ora", 5000}, Caso{"PG", 5000},
        Caso{"pg", 5000}, Caso{"SQLite", 1}, Caso{"FB", 1}, Caso{"", 1}})
    EXPECT_EQ(TDbConnection::ArrayDMLSizeForDriver(c.driver), c.tamanho) << c.driver;
  TStoreDir LDir;
  // A SQLite connection reports 1, the same as the SQLite driver name.
  EXPECT_EQ(AbrirBanco()->ArrayDMLSize(), 1);
}
