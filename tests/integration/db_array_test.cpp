// Array DML against every back end: SQLite, PostgreSQL (libpq), and ODBC through
// psqlODBC and the SQLite3 ODBC driver.

#include <gtest/gtest.h>

#include <unistd.h>

#include "db_test_support.h"

using namespace vc;
using namespace vc::test;

namespace {

// The four back ends every DbArray test runs against. The two that reach PostgreSQL need the
// PG_PORT service, which SetUp requires before connecting.
enum class TBackEnd { SQLite, PG, OdbcPg, OdbcSQLite };

std::string BackEndName(const testing::TestParamInfo<TBackEnd>& AInfo) {
  switch (AInfo.param) {
  case TBackEnd::SQLite: return "SQLite";
  case TBackEnd::PG: return "PG";
  case TBackEnd::OdbcPg: return "OdbcPg";
  case TBackEnd::OdbcSQLite: return "OdbcSQLite";
  }
  return "?";
}

// The rows in one array for each insert query here. InsertRows decides when to execute from it,
// and the first test builds its expected execution sizes from it.
constexpr size_t Batch = 5000;

class DbArray : public testing::TestWithParam<TBackEnd> {
protected:
  void SetUp() override {
    TBackEnd b = GetParam();
    if (b == TBackEnd::PG || b == TBackEnd::OdbcPg) VC_REQUIRE_SERVICE("PG_PORT");
    Connect();
    // Test programs run side by side against one server: a table of this program's own.
    FTable = "arr_" + BackEndName({GetParam(), 0}) + "_" + std::to_string(::getpid());
    FConn->ExecSQL("DROP TABLE IF EXISTS " + FTable);
    FConn->ExecSQL(
        "CREATE TABLE " + FTable +
        " (id integer PRIMARY KEY, txt varchar(40), val numeric(12,2), d date, ts timestamp)");
  }

  // The SQLite back ends use files inside FDir. Calling this again after the connection is
  // destroyed reopens the same database, and the rollback test relies on that.
  void Connect() {
    switch (GetParam()) {
    case TBackEnd::SQLite: FConn = TDbConnection::Open(SQLiteDefinition(FDir / "a.db")); break;
    case TBackEnd::PG: FConn = TDbConnection::Open(PgDefinition()); break;
    case TBackEnd::OdbcPg: FConn = TDbConnection::Open(OdbcPgDefinition()); break;
    case TBackEnd::OdbcSQLite:
      FConn = TDbConnection::Open(OdbcSQLiteDefinition(FDir / "o.db"));
      break;
    }
  }

  std::unique_ptr<TDbQuery> InsertQuery() {
    auto q = FConn->CreateQuery("INSERT INTO " + FTable +
                                " (id, txt, val, d, ts) VALUES (:id, :txt, :val, :d, :ts)");
    q->SetArraySize(Batch);
    return q;
  }

  // Puts row i into slot j of the array. Every id divisible by 7 (0, 7, 14, …) gets a NULL txt. d
  // cycles through 365 days starting at 2024-01-01, and ts moves forward one day per id.
  static void Fill(TDbQuery& q, size_t j, std::int64_t i) {
    q.ParamByName("ID").SetAsInteger(i, j);
    if (i % 7 == 0)
      q.ParamByName("txt").SetNull(j);
    else
      q.ParamByName("txt").SetAsString("linha " + std::to_string(i) + " ção", j);
    q.ParamByName("val").SetAsFloat(static_cast<double>(i) + 0.25, j);
    q.ParamByName("d").SetAsDateTime(EncodeDate(2024, 1, 1) + static_cast<double>(i % 365), j);
    q.ParamByName("ts").SetAsDateTime(
        EncodeDateTime(2024, 1, 1, 12, 30, 15, 0) + static_cast<double>(i), j);
  }

  // Inserts ids AFirst.. in arrays of Batch rows, as the batch insert does.
  void InsertRows(TDbQuery& q, std::int64_t AFirst, size_t ARows) {
    size_t j = 0;
    for (size_t i = 0; i < ARows; ++i) {
      Fill(q, j, AFirst + static_cast<std::int64_t>(i));
      // A batch is sent once slot Batch-1 is filled. For example, 5001 rows give Execute(5000) and
      // then Execute(1).
      if (j + 1 == Batch) {
        q.Execute(Batch);
        j = 0;
      } else {
        ++j;
      }
    }
    // This sends the final partial array. With 0 rows, j stays 0 and nothing is executed.
    if (j > 0) q.Execute(j);
  }

  std::int64_t Count() {
    auto q = FConn->CreateQuery("SELECT count(*) AS n FROM " + FTable);
    q->Open();
    return q->Fields(0).AsInteger();
  }

  TTempDir FDir;
  std::unique_ptr<TDbConnection> FConn;
  // Any open transaction is rolled back before the drop. Errors are swallowed so that cleanup
  // cannot add a failure. FTable is empty when SetUp stopped before naming it.
  void TearDown() override {
    if (FConn && !FTable.empty()) {
      try {
        if (FConn->InTransaction()) FConn->Rollback();
        FConn->ExecSQL("DROP TABLE IF EXISTS " + FTable);
      } catch (...) {
      }
    }
  }

  std::string FTable;
};

TEST_P(DbArray, InsertsEveryRowOfArraysOfAnySize) {
  // The sizes bracket the array boundary: none, one, one short of Batch, exactly Batch, and one
  // over.
  for (size_t n : {0u, 1u, 4999u, 5000u, 5001u}) {
    FConn->ExecSQL("DELETE FROM " + FTable);
    auto q = InsertQuery();
    InsertRows(*q, 0, n);
    std::vector<size_t> esperado;
    // The expected size of each execution. For example, 5001 gives {5000, 1}, and 0 gives an empty
    // list.
    for (size_t resto = n; resto > 0; resto -= std::min(resto, Batch))
      esperado.push_back(std::min(resto, Batch));
    // Every back end here takes arrays: a silent fall-back to one row per execution fails.
    EXPECT_EQ(q->ExecutionSizes(), esperado) << n;
    // Only the last execution counts toward RowsAffected, so 5001 rows report 1.
    EXPECT_EQ(q->RowsAffected(), static_cast<std::int64_t>(n == 0 ? 0 : esperado.back()));

    auto s = FConn->CreateQuery(
        "SELECT count(*) AS n, sum(id) AS soma, count(txt) AS textos FROM " + FTable);
    s->Open();
    auto nn = static_cast<std::int64_t>(n);
    EXPECT_EQ(s->FieldByName("n").AsInteger(), nn) << n;
    // The ids 0..n-1 sum to n(n-1)/2. For n=5000 that is 12497500.
    EXPECT_EQ(s->FieldByName("soma").AsInteger(), nn * (nn - 1) / 2) << n;
    // The NULL texts are the multiples of 7 below n, and there are (n+6)/7 of them. For n=1, only
    // id 0 exists, so 0 texts remain.
    EXPECT_EQ(s->FieldByName("textos").AsInteger(), nn - (nn + 6) / 7) << n;
    if (n < 4999) continue;
    auto r = FConn->CreateQuery("SELECT txt, val, d, ts FROM " + FTable + " WHERE id = :id");
    r->ParamByName("id").SetAsInteger(4997);
    r->Open();
    ASSERT_EQ(r->RecordCount(), 1);
    EXPECT_EQ(r->FieldByName("txt").AsString(), "linha 4997 ção");
    EXPECT_DOUBLE_EQ(r->FieldByName("val").AsFloat(), 4997.25);
    // 4997 % 365 = 252, and 2024-01-01 plus 252 days, counting 29 days in February, is 2024-09-09.
    EXPECT_EQ(DateToStr(r->FieldByName("d").AsDateTime()), "2024-09-09");
    EXPECT_EQ(DateTimeToStr(r->FieldByName("ts").AsDateTime()), "2037-09-06 12:30:15");
  }
}

TEST_P(DbArray, FailingRowNamesItselfAndLeavesNothingOfTheArray) {
  // This id matches slot 2500 of the array of ids 0..4999. The error names it as 1-based row 2501.
  FConn->ExecSQL("INSERT INTO " + FTable + " (id) VALUES (2500)");
  for (bool transacao : {true, false}) {
    if (transacao) FConn->StartTransaction();
    auto q = InsertQuery();
    for (size_t j = 0; j < Batch; ++j)
      Fill(*q, j, static_cast<std::int64_t>(j));
    try {
      q->Execute(Batch);
      ADD_FAILURE() << "duplicate key accepted";
    } catch (const EDatabase& e) {
      EXPECT_NE(e.Message().find("[linha 2501 do array]"), std::string::npos) << e.Message();
    }
    if (transacao) FConn->Rollback();
    EXPECT_FALSE(FConn->InTransaction());
    // The failed array leaves nothing behind in either case, so only the row inserted before the
    // loop remains.
    EXPECT_EQ(Count(), 1) << (transacao ? "rolled back by the caller" : "without a transaction");
  }
}

TEST_P(DbArray, CommitKeepsArraysAndClosingRollsBackWhenAsked) {
  FConn->StartTransaction();
  auto q = InsertQuery();
  InsertRows(*q, 0, 10);
  FConn->Commit();
  EXPECT_EQ(Count(), 10);
  FConn->StartTransaction();
  InsertRows(*q, 10, 5);
  EXPECT_TRUE(FConn->InTransaction());
  // The query is released before the connection it was created from.
  q.reset();
  // The 5 rows of the open transaction are discarded at close, so after reconnecting only the 10
  // committed rows are counted.
  FConn->SetCloseAction(TCloseAction::caRollback);
  FConn.reset();
  Connect();
  EXPECT_EQ(Count(), 10);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, DbArray,
                         testing::Values(TBackEnd::SQLite, TBackEnd::PG, TBackEnd::OdbcPg,
                                         TBackEnd::OdbcSQLite),
                         BackEndName);

} // namespace
