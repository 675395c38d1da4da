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

// A reading of a result far too long to read away is stopped at the server when abandoned.
TEST_F(DbPgStream, AbandoningAnEndlessReadingStopsItAtOnce) {
  // A billion rows, made as they are sent (each series alone is made whole first).
  auto q = FConn->CreateQuery("SELECT a * 100000 + b AS i, repeat('x', 100) AS t "
                              "FROM generate_series(0, 9999) a, generate_series(1, 100000) b");
  q->OpenStream(1000);
  for (int k = 0; k < 2500; ++k)
    q->Next();
  EXPECT_FALSE(q->Eof());
  q->Close();
  EXPECT_FALSE(FConn->InTransaction());
  EXPECT_EQ(FConn->ExecSQL("SELECT 1"), 1);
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

// A lone select without parameters, outside a transaction, is read as a binary COPY: every
// value of every type the layer reads in binary must come out as the whole read gives it,
// whatever the statement ends with.
TEST_F(DbPgStream, ValuesReadInBlocksAreTheValuesOfAWholeRead) {
  const std::string colunas =
      "SELECT i, 'linha ' || i AS t, CASE WHEN i % 3 = 0 THEN NULL ELSE i * 2 END AS n, "
      "''::text AS vazio, (i * 1.25)::numeric(14, 2) AS v, -i::float8 / 7 AS d, "
      "DATE '2020-01-01' + i AS dia, TIMESTAMP '2020-01-01 08:00:00.5' + i * interval '17 s' "
      "AS momento, i % 2 = 0 AS par, int2send((i % 300)::int2) AS bytes, "
      "md5(i::text)::uuid AS u FROM generate_series(1, 2500) i";
  auto inteira = FConn->CreateQuery(colunas + " ORDER BY i");
  inteira->Open();
  for (const std::string& fim : {std::string(" ORDER BY i;"), std::string(" ORDER BY i -- fim"),
                                 std::string(" ORDER BY i ;\n  ")}) {
    SCOPED_TRACE(fim);
    auto q = FConn->CreateQuery(colunas + fim);
    q->OpenStream(1000);
    inteira->First();
    size_t linhas = 0;
    for (; !q->Eof(); q->Next(), inteira->Next(), ++linhas) {
      ASSERT_FALSE(inteira->Eof());
      for (size_t c = 0; c < q->FieldCount(); ++c) {
        ASSERT_EQ(q->Fields(c).IsNull(), inteira->Fields(c).IsNull()) << linhas << " " << c;
        ASSERT_EQ(q->Fields(c).AsString(), inteira->Fields(c).AsString()) << linhas << " " << c;
        ASSERT_EQ(q->Fields(c).DefaultText(), inteira->Fields(c).DefaultText()) << c;
      }
    }
    EXPECT_EQ(linhas, 2500u);
    EXPECT_FALSE(FConn->InTransaction());
  }
  auto vazia = FConn->CreateQuery("SELECT i, 'x' AS t FROM generate_series(1, 0) i");
  vazia->OpenStream(1000);
  EXPECT_TRUE(vazia->Eof());
  EXPECT_EQ(vazia->FieldCount(), 2u);
  // Text that closes the statement early is refused as it stands, never run as something else.
  auto q = FConn->CreateQuery("SELECT 1 AS i) TO STDOUT --");
  EXPECT_THROW(q->OpenStream(10), EDatabase);
  EXPECT_EQ(FConn->ExecSQL("SELECT 1"), 1);
}

} // namespace
