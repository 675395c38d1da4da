// The ODBC back end: an "MSSQL" definition reaching the test PostgreSQL through psqlODBC,
// and SQLite files through the SQLite3 ODBC driver.

#include <gtest/gtest.h>

#include "db_test_support.h"

using namespace vc;
using namespace vc::test;

namespace {

TEST(DbOdbc, MssqlDefinitionReadsKindsNullsAndParameters) {
  VC_REQUIRE_SERVICE("PG_PORT");
  auto c = TDbConnection::Open(OdbcPgDefinition());
  EXPECT_EQ(c->DriverName(), "MSSQL");
  c->ExecSQL("DROP TABLE IF EXISTS odbc_kinds");
  c->ExecSQL(
      "CREATE TABLE odbc_kinds (k int, i integer, bi bigint, f float8, n numeric(12,2), d date, "
      "ts timestamp, b boolean, vc varchar(20))");
  auto ins =
      c->CreateQuery("INSERT INTO odbc_kinds VALUES (:k, :i, :bi, :f, :n, :d, :ts, :b, :vc)");
  ins->ParamByName("k").SetAsInteger(1);
  ins->ParamByName("i").SetAsInteger(-5);
  // This value is 2^53+1, which no double can hold, so reading back "9007199254740993" shows the
  // integer never went through floating point.
  ins->ParamByName("bi").SetAsInteger(9007199254740993LL);
  ins->ParamByName("f").SetAsFloat(0.1);
  // The numeric is sent as text. DefaultText reads it back as "1234.5", without the trailing zero.
  ins->ParamByName("n").SetAsString("1234.50");
  ins->ParamByName("d").SetAsDateTime(EncodeDate(2024, 2, 29));
  ins->ParamByName("ts").SetAsDateTime(EncodeDateTime(2024, 2, 29, 8, 9, 10, 0));
  ins->ParamByName("b").SetAsBoolean(true);
  ins->ParamByName("vc").SetAsString("ação");
  EXPECT_EQ(ins->ExecSQL(), 1);
  // The second row keeps k=2 and sets every other column to NULL.
  ins->ParamByName("k").SetAsInteger(2);
  for (const char* p : {"i", "bi", "f", "n", "d", "ts", "b", "vc"})
    ins->ParamByName(p).SetNull();
  EXPECT_EQ(ins->ExecSQL(), 1);

  struct Caso {
    const char* nome;
    TFieldKind kind;
    const char* texto;
  };
  // Column b is left out of the table and checked only through AsBoolean below.
  const Caso casos[] = {
      {"i", TFieldKind::fkInteger, "-5"},
      {"bi", TFieldKind::fkLargeint, "9007199254740993"},
      {"f", TFieldKind::fkFloat, "0.1"},
      {"n", TFieldKind::fkBCD, "1234.5"},
      {"d", TFieldKind::fkDate, "2024-02-29"},
      {"ts", TFieldKind::fkDateTime, "2024-02-29 08:09:10"},
      {"vc", TFieldKind::fkString, "ação"},
  };
  auto q = c->CreateQuery("SELECT * FROM odbc_kinds WHERE k >= :k ORDER BY k");
  q->ParamByName("k").SetAsInteger(1);
  q->Open();
  ASSERT_EQ(q->RecordCount(), 2);
  for (const auto& k : casos) {
    EXPECT_EQ(q->FieldByName(k.nome).Kind(), k.kind) << k.nome;
    EXPECT_EQ(q->FieldByName(k.nome).DefaultText(), k.texto) << k.nome;
  }
  EXPECT_TRUE(q->FieldByName("b").AsBoolean());
  // This moves to the k=2 row, where each listed column must be NULL.
  q->Next();
  for (const auto& k : casos)
    EXPECT_TRUE(q->FieldByName(k.nome).IsNull()) << k.nome;
}

TEST(DbOdbc, ServerErrorsAndMissingDriversAreClear) {
  VC_REQUIRE_SERVICE("PG_PORT");
  auto c = TDbConnection::Open(OdbcPgDefinition());
  try {
    c->ExecSQL("SELECT * FROM tabela_que_nao_existe");
    ADD_FAILURE();
  } catch (const EDatabase& e) {
    // The server's own error text has to reach the EDatabase message.
    EXPECT_NE(e.Message().find("relation \"tabela_que_nao_existe\" does not exist"),
              std::string::npos)
        << e.Message();
  }
  TDbDefinition d = OdbcPgDefinition();
  // A driver name the ODBC manager does not know must fail at Open.
  d.SetParam("ODBCDriver", "Driver Que Nao Existe");
  EXPECT_THROW(TDbConnection::Open(d), EDatabase);
  // With DriverID ODBC and no ODBCDriver left, the error must name the missing parameter.
  d.SetParam("DriverID", "ODBC");
  d.RemoveParam("ODBCDriver");
  try {
    TDbConnection::Open(d);
    ADD_FAILURE();
  } catch (const EDatabase& e) {
    EXPECT_NE(e.Message().find("ODBCDriver"), std::string::npos) << e.Message();
  }
}

TEST(DbOdbc, BatchesOfAThousandAreOneExecutionEach) {
  VC_REQUIRE_SERVICE("PG_PORT");
  auto c = TDbConnection::Open(OdbcPgDefinition());
  c->ExecSQL("DROP TABLE IF EXISTS odbc_batch; CREATE TABLE odbc_batch (id int, v varchar(10))");
  auto q = c->CreateQuery("INSERT INTO odbc_batch (id, v) VALUES (:id, :v)");
  const size_t lote = 1000;
  q->SetArraySize(lote);
  c->StartTransaction();
  size_t j = 0;
  for (int i = 0; i < 2500; ++i) {
    q->ParamByName("id").SetAsInteger(i, j);
    q->ParamByName("v").SetAsString(std::to_string(i), j);
    // This uses the same slot logic as DbArray::InsertRows. 2500 rows in arrays of 1000 give
    // executions of 1000, 1000 and 500.
    if (j + 1 == lote) {
      q->Execute(lote);
      j = 0;
    } else {
      ++j;
    }
  }
  if (j > 0) q->Execute(j);
  c->Commit();
  EXPECT_EQ(q->ExecutionSizes(), (std::vector<size_t>{1000, 1000, 500}));
  auto s = c->CreateQuery("SELECT count(*), sum(id) FROM odbc_batch");
  s->Open();
  EXPECT_EQ(s->Fields(0).AsInteger(), 2500);
  // The ids 0..2499 sum to 2500*2499/2 = 3123750.
  EXPECT_EQ(s->Fields(1).AsInteger(), 2500 * 2499 / 2);
}

TEST(DbOdbc, SQLiteThroughItsOdbcDriver) {
  TTempDir dir;
  auto c = TDbConnection::Open(OdbcSQLiteDefinition(dir / "o.db"));
  c->ExecSQL("CREATE TABLE t (id INTEGER, nome TEXT, valor REAL)");
  auto ins = c->CreateQuery("INSERT INTO t VALUES (:id, :nome, :valor)");
  ins->ParamByName("id").SetAsInteger(7);
  // The semicolon and braces must come back unchanged, as data passed through a parameter.
  ins->ParamByName("nome").SetAsString("sete; {x}");
  ins->ParamByName("valor").SetAsFloat(7.5);
  EXPECT_EQ(ins->ExecSQL(), 1);
  auto q = c->CreateQuery("SELECT nome, valor FROM t WHERE id = :id");
  q->ParamByName("id").SetAsInteger(7);
  q->Open();
  ASSERT_EQ(q->RecordCount(), 1);
  EXPECT_EQ(q->Fields(0).AsString(), "sete; {x}");
  EXPECT_DOUBLE_EQ(q->Fields(1).AsFloat(), 7.5);
  // Only the table this test created is listed.
  EXPECT_EQ(c->GetTableNames(), std::vector<std::string>{"t"});
}

} // namespace
