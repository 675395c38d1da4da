// Selects read in blocks on PostgreSQL: every row once, forward only, the connection left
// as it was (own transaction committed, or the caller's kept), and statements a cursor
// cannot carry read whole.

#include <gtest/gtest.h>

#include "db_test_support.h"

using namespace vc;
using namespace vc::test;

namespace {

class DbPgStream : public testing::Test {
protected:
  void SetUp() override {
    VC_REQUIRE_SERVICE("PG_PORT");
    FConn = TDbConnection::Open(PgDefinition());
  }
  std::unique_ptr<TDbConnection> FConn;
};

// Reads the rest of the query: rows, and the sum of the first column.
std::pair<std::int64_t, std::int64_t> Ler(TDbQuery& q) {
  std::int64_t n = 0, soma = 0;
  for (; !q.Eof(); q.Next()) {
    ++n;
    soma += q.Fields(0).AsInteger();
  }
  return {n, soma};
}

TEST_F(DbPgStream, ReadsEveryRowInBlocksAndLeavesNoTransaction) {
  auto q = FConn->CreateQuery(
      "SELECT i, 'linha ' || i AS t, i * 1.5 AS v FROM generate_series(1, :n) i ORDER BY i");
  q->ParamByName("n").SetAsInteger(25001);
  q->OpenStream(10000);
  EXPECT_EQ(q->RecordCount(), 10000);
  EXPECT_EQ(q->FieldByName("t").AsString(), "linha 1");
  q->Next();
  q->First(); // still in the first block
  EXPECT_EQ(q->Fields(0).AsInteger(), 1);
  EXPECT_EQ(Ler(*q), (std::pair<std::int64_t, std::int64_t>{25001, 25001LL * 25002 / 2}));
  EXPECT_THROW(q->First(), EDatabase);
  EXPECT_FALSE(FConn->InTransaction());
  // A block that ends exactly at the last row, and an empty result.
  for (std::int64_t n : {20000, 0}) {
    q->ParamByName("n").SetAsInteger(n);
    q->OpenStream(10000);
    EXPECT_EQ(Ler(*q).first, n);
    EXPECT_FALSE(FConn->InTransaction());
  }
}

TEST_F(DbPgStream, AbandonedReadingAndTheCallersTransaction) {
  auto q = FConn->CreateQuery("SELECT i FROM generate_series(1, 30000) i");
  q->OpenStream(10000);
  for (int k = 0; k < 15000; ++k)
    q->Next();
  EXPECT_EQ(q->Fields(0).AsInteger(), 15001);
  q->Close();
  EXPECT_FALSE(FConn->InTransaction());
  EXPECT_EQ(FConn->ExecSQL("SELECT 1"), 1);

  FConn->StartTransaction();
  FConn->ExecSQL("CREATE TEMP TABLE fluxo_tx (i int)");
  q->OpenStream(10000);
  EXPECT_EQ(Ler(*q).first, 30000);
  EXPECT_TRUE(FConn->InTransaction()) << "the caller's transaction goes on";
  q->OpenStream(10000);
  q->Next();
  q.reset(); // abandoned inside the caller's transaction: only the cursor goes
  EXPECT_TRUE(FConn->InTransaction());
  FConn->ExecSQL("INSERT INTO fluxo_tx VALUES (1)");
  FConn->Commit();
}

TEST_F(DbPgStream, StatementsACursorCannotCarryAreReadWhole) {
  FConn->ExecSQL("DROP TABLE IF EXISTS fluxo_ret; CREATE TEMP TABLE fluxo_ret (i int)");
  for (const char* sql :
       {"INSERT INTO fluxo_ret SELECT generate_series(1, 3) RETURNING i",
        "WITH x AS (SELECT 1 AS i UNION ALL SELECT 2 UNION ALL SELECT 3) SELECT i FROM x",
        "SELECT 1; SELECT i FROM generate_series(1, 3) i"}) {
    SCOPED_TRACE(sql);
    auto q = FConn->CreateQuery(sql);
    q->OpenStream(2);
    EXPECT_EQ(Ler(*q), (std::pair<std::int64_t, std::int64_t>{3, 6}));
    EXPECT_FALSE(FConn->InTransaction());
  }
  // A select the server refuses fails as it would read whole; the caller's transaction is
  // then in error, as after any failed statement.
  auto q = FConn->CreateQuery("SELECT 1 / (i - 15000) FROM generate_series(1, 20000) i");
  q->OpenStream(10000);
  EXPECT_THROW(Ler(*q), EDatabase);
  EXPECT_FALSE(FConn->InTransaction());
  EXPECT_EQ(FConn->ExecSQL("SELECT 1"), 1);
}

} // namespace
