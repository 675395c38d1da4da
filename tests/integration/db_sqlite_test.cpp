// The SQLite back end on real files: connection strings, declared types, parameters,
// foreign keys, transactions and table names.

#include <gtest/gtest.h>

#include "db_test_support.h"

using namespace vc;
using namespace vc::test;

namespace {

// Each accepted case opens the same file again, hence CREATE TABLE IF NOT EXISTS and a table list
// of t alone. The refused cases are a LockingMode value that is not accepted and a string naming
// no Database.
TEST(DbSQLite, OpensByConnectionStringOrPlainPath) {
  TTempDir dir;
  const std::string arquivo = dir / "VarentimConnect.db";
  struct Caso {
    std::string texto;
    bool ok;
  };
  const Caso casos[] = {
      {"DriverID=SQLite;Database=" + arquivo, true},
      {"Database=" + arquivo + ";LockingMode=Normal", true},
      {arquivo, true},
      {"DriverID=SQLite;Database=" + arquivo + ";LockingMode=Talvez", false},
      {"DriverID=SQLite", false},
  };
  for (const auto& c : casos) {
    if (!c.ok) {
      EXPECT_THROW(TDbConnection::OpenSQLite(c.texto), EDatabase) << c.texto;
      continue;
    }
    auto conn = TDbConnection::OpenSQLite(c.texto);
    EXPECT_EQ(conn->DriverName(), "SQLite");
    conn->ExecSQL("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY)");
    // Names come unqualified and CurrentSchema is empty, unlike PostgreSQL's public.
    EXPECT_EQ(conn->GetTableNames(), std::vector<std::string>{"t"});
    EXPECT_EQ(conn->CurrentSchema(), "");
  }
  // A file in a directory that does not exist is refused rather than having its path created.
  EXPECT_THROW(TDbConnection::Open(SQLiteDefinition(dir / "nao/existe/x.db")), EDatabase);
}

TEST(DbSQLite, DeclaredTypesGiveKindsAndValuesReadBack) {
  TTempDir dir;
  auto c = TDbConnection::Open(SQLiteDefinition(dir / "k.db"));
  c->ExecSQL(
      "CREATE TABLE k (i INTEGER, si SMALLINT, n INT, r REAL, bcd NUMERIC(12,2), d DATE, t TIME, "
      "dt DATETIME, ts TIMESTAMP, b BOOLEAN, bl BLOB, tx TEXT, vc VARCHAR(20))");
  auto ins = c->CreateQuery(
      "INSERT INTO k VALUES (:i, :si, :n, :r, :bcd, :d, :t, :dt, :ts, :b, :bl, :tx, :vc)");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so reading it back through AsInteger
  // shows the value went in and out as an integer.
  ins->ParamByName("i").SetAsInteger(9007199254740993LL);
  ins->ParamByName("si").SetAsInteger(-3);
  // n is declared INT and given the text 12, yet it reads as fkInteger with 12: the declared type
  // decides the kind, INT giving fkInteger where INTEGER gives fkLargeint.
  ins->ParamByName("n").SetAsString("12");
  ins->ParamByName("r").SetAsFloat(0.1);
  ins->ParamByName("bcd").SetAsString("1234.50");
  ins->ParamByName("d").SetAsDateTime(EncodeDate(2024, 2, 29));
  ins->ParamByName("t").SetAsString("13:45:10");
  ins->ParamByName("dt").SetAsDateTime(EncodeDateTime(2024, 2, 29, 0, 0, 0, 0));
  ins->ParamByName("ts").SetAsDateTime(EncodeDateTime(2024, 2, 29, 8, 9, 10, 0));
  ins->ParamByName("b").SetAsBoolean(true);
  ins->ParamByName("bl").SetAsBlob(std::string("\0\x01", 2));
  ins->ParamByName("tx").SetAsString("ação");
  // One row is inserted; vc was never set, and it later reads an empty DefaultText with IsNull
  // true.
  EXPECT_EQ(ins->ExecSQL(), 1);
  struct Caso {
    const char* nome;
    TFieldKind kind;
    const char* texto;
  };
  // Kinds follow the declared types; expr, which has none, reads fkLargeint. dt at midnight,
  // declared DATETIME, shows no time in its default text, and bcd given 1234.50 shows 1234.5.
  const Caso casos[] = {
      {"i", TFieldKind::fkLargeint, "9007199254740993"},
      {"si", TFieldKind::fkSmallint, "-3"},
      {"n", TFieldKind::fkInteger, "12"},
      {"r", TFieldKind::fkFloat, "0.1"},
      {"bcd", TFieldKind::fkBCD, "1234.5"},
      {"d", TFieldKind::fkDate, "2024-02-29"},
      {"t", TFieldKind::fkTime, "13:45:10"},
      {"dt", TFieldKind::fkDateTime, "2024-02-29"},
      {"ts", TFieldKind::fkTimeStamp, "2024-02-29 08:09:10"},
      {"b", TFieldKind::fkBoolean, "True"},
      {"tx", TFieldKind::fkWideMemo, "ação"},
      {"vc", TFieldKind::fkWideString, ""},
      {"expr", TFieldKind::fkLargeint, "3"},
  };
  auto q = c->CreateQuery("SELECT k.*, 1 + 2 AS expr FROM k");
  q->Open();
  ASSERT_EQ(q->RecordCount(), 1);
  for (const auto& k : casos) {
    EXPECT_EQ(q->FieldByName(k.nome).Kind(), k.kind) << k.nome;
    EXPECT_EQ(q->FieldByName(k.nome).DefaultText(), k.texto) << k.nome;
  }
  EXPECT_TRUE(q->FieldByName("vc").IsNull());
  EXPECT_EQ(q->FieldByName("bl").Kind(), TFieldKind::fkBlob);
  EXPECT_EQ(q->FieldByName("bl").AsString(), std::string("\0\x01", 2));
  EXPECT_EQ(q->FieldByName("i").AsInteger(), 9007199254740993LL);
  EXPECT_NEAR(q->FieldByName("ts").AsDateTime(), EncodeDateTime(2024, 2, 29, 8, 9, 10, 0), 1e-9);
}

// Rows mixing NULLs, empty texts and binary values read back cell by cell; fields found by
// name in any case, the first of two equal names, and afresh after the query reopens.
TEST(DbSQLite, RowsOfMixedNullsAndFieldsByName) {
  TTempDir dir;
  auto c = TDbConnection::Open(SQLiteDefinition(dir / "m.db"));
  c->ExecSQL("CREATE TABLE m (id INTEGER, a TEXT, b BLOB, c TEXT); "
             "INSERT INTO m VALUES (1, NULL, x'00ff00', 'um'), (2, '', NULL, NULL), "
             "(3, 'três', x'', ''), (4, NULL, NULL, 'quatro')");
  // Two names repeat regardless of case: a2 is a second copy of a, and id names both the id column
  // and c; FieldByName finds the first, so ID must equal the row number.
  auto q = c->CreateQuery("SELECT id, a, b, c, a AS A2, c AS id FROM m ORDER BY m.id");
  q->Open();
  struct Linha {
    const char *a, *c; // nullptr: NULL
    std::string b;
    // bNulo is the expected IsNull of b; b is what AsString gives, empty both for a NULL and for
    // the zero-length blob x'' of row 3.
    bool bNulo;
  };
  const Linha linhas[] = {{nullptr, "um", std::string("\0\xff\0", 3), false},
                          {"", nullptr, "", true},
                          {"três", "", "", false},
                          {nullptr, "quatro", "", true}};
  ASSERT_EQ(q->RecordCount(), 4);
  for (const Linha& l : linhas) {
    // RecNo counts from zero, so RecNo() + 1 is the row's id and the number shown on failure.
    const std::string n = std::to_string(q->RecNo() + 1);
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), q->RecNo() + 1);
    EXPECT_EQ(q->FieldByName("a").IsNull(), l.a == nullptr) << n;
    EXPECT_EQ(q->FieldByName("a").AsString(), l.a ? l.a : "") << n;
    EXPECT_EQ(q->FieldByName("a2").AsString(), l.a ? l.a : "") << n;
    EXPECT_EQ(q->FieldByName("B").IsNull(), l.bNulo) << n;
    EXPECT_EQ(q->FieldByName("b").AsString(), l.b) << n;
    EXPECT_EQ(q->FieldByName("c").IsNull(), l.c == nullptr) << n;
    EXPECT_EQ(q->FieldByName("C").AsString(), l.c ? l.c : "") << n;
    q->Next();
  }
  EXPECT_TRUE(q->Eof());
  EXPECT_EQ(q->FindField("d"), nullptr);
  // After SetSQL and Open the fields are built anew: a from the old select is gone and the new D
  // is found.
  q->SetSQL("SELECT 7 AS d");
  q->Open();
  EXPECT_EQ(q->FindField("a"), nullptr);
  EXPECT_EQ(q->FieldByName("D").AsInteger(), 7);
}

TEST(DbSQLite, ForeignKeysAreOnAndErrorsKeepSQLitesMessage) {
  TTempDir dir;
  auto c = TDbConnection::OpenSQLite("DriverID=SQLite;Database=" + (dir / "fk.db"));
  c->ExecSQL("CREATE TABLE pai (id INTEGER PRIMARY KEY); "
             "CREATE TABLE filho (id INTEGER, pai INTEGER REFERENCES pai(id) ON DELETE CASCADE)");
  // Two statements in one ExecSQL give 2, the rows each inserted added together.
  EXPECT_EQ(c->ExecSQL("INSERT INTO pai VALUES (1); INSERT INTO filho VALUES (1, 1)"), 2);
  try {
    c->ExecSQL("INSERT INTO filho VALUES (2, 99)");
    ADD_FAILURE();
  } catch (const EDatabase& e) {
    // The exact text of SQLite's error comes through, and the failure shows foreign keys are
    // enforced on this connection.
    EXPECT_EQ(e.Message(), "FOREIGN KEY constraint failed");
  }
  // ON DELETE CASCADE removes the child row with its parent, leaving a count of 0.
  c->ExecSQL("DELETE FROM pai");
  auto q = c->CreateQuery("SELECT count(*) AS n FROM filho");
  q->Open();
  EXPECT_EQ(q->FieldByName("N").AsInteger(), 0);
  try {
    c->ExecSQL("ALTER TABLE pai ADD id INTEGER");
    ADD_FAILURE();
  } catch (const EDatabase& e) {
    EXPECT_EQ(e.Message(), "duplicate column name: id");
  }
}

TEST(DbSQLite, TransactionsCommitRollbackAndCloseAction) {
  TTempDir dir;
  const std::string arquivo = dir / "tx.db";
  // contar opens a connection of its own, so it counts only what was committed to the file.
  auto contar = [&] {
    auto c = TDbConnection::OpenSQLite(arquivo);
    auto q = c->CreateQuery("SELECT count(*) FROM t");
    q->Open();
    return q->Fields(0).AsInteger();
  };
  {
    auto c = TDbConnection::OpenSQLite(arquivo);
    c->ExecSQL("CREATE TABLE t (id INTEGER)");
    c->StartTransaction();
    EXPECT_TRUE(c->InTransaction());
    c->ExecSQL("INSERT INTO t VALUES (1)");
    c->Rollback();
    EXPECT_FALSE(c->InTransaction());
    c->StartTransaction();
    c->ExecSQL("INSERT INTO t VALUES (2)");
    c->Commit();
    c->Commit(); // nothing open: nothing to do
    c->StartTransaction();
    c->ExecSQL("INSERT INTO t VALUES (3)");
  } // closing commits by default
  // Row 1 was rolled back, row 2 committed and row 3 committed when c closed, so 2 rows.
  EXPECT_EQ(contar(), 2);
  {
    auto c = TDbConnection::OpenSQLite(arquivo);
    // With caRollback, closing drops the open transaction, so row 4 never lands and the count
    // stays 2.
    c->SetCloseAction(TCloseAction::caRollback);
    c->StartTransaction();
    c->ExecSQL("INSERT INTO t VALUES (4)");
  }
  EXPECT_EQ(contar(), 2);
}

} // namespace

// Neither a one-byte file nor one of 4096 Z bytes is opened, and a failed open leaves the file's
// bytes as they were.
TEST(SQLiteFile, AFileThatIsNoDatabaseIsRefusedAndKept) {
  vc::test::TTempDir dir;
  for (const std::string& conteudo : {std::string("x"), std::string(4096, 'Z')}) {
    const std::string arquivo = dir / "nao.db";
    vc::test::WriteFileBytes(arquivo, conteudo);
    EXPECT_THROW(vc::TDbConnection::OpenSQLite(arquivo), vc::EDatabase) << conteudo.size();
    EXPECT_EQ(vc::test::ReadFileBytes(arquivo), conteudo);
  }
  // An empty file is a new database, as the library treats it.
  vc::test::WriteFileBytes(dir / "vazio.db", "");
  EXPECT_NO_THROW(vc::TDbConnection::OpenSQLite(dir / "vazio.db")->ExecSQL("CREATE TABLE t(a)"));
}
