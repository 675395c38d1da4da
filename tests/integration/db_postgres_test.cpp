// The PostgreSQL back end against the test server: column kinds in binary and text
// results, parameters, errors, transactions and copies between back ends.

#include <gtest/gtest.h>

#include "db_test_support.h"

using namespace vc;
using namespace vc::test;

namespace {

// Each test gets a connection of its own from PgDefinition, opened in SetUp once
// VC_REQUIRE_SERVICE has checked for PG_PORT; the fixture owns it through FConn.
class DbPostgres : public testing::Test {
protected:
  void SetUp() override {
    VC_REQUIRE_SERVICE("PG_PORT");
    FConn = TDbConnection::Open(PgDefinition());
  }
  std::unique_ptr<TDbConnection> FConn;
};

// One expected column: the name it is selected by, the kind the layer must report for it, and its
// DefaultText in the row with k = 1.
struct TColuna {
  const char* nome;
  TFieldKind kind;
  const char* texto; // default text in the C locale
};

// Only columns read alike in both selects of the first test; by, m and tz are checked apart. The
// texts are the layer's default formatting, not the inserted literals: 1234.50 reads 1234.5, true
// reads True, and the .25 of the timestamp(3) value is not shown.
const TColuna Colunas[] = {
    {"si", TFieldKind::fkSmallint, "-7"},
    {"i", TFieldKind::fkInteger, "2147483647"},
    {"bi", TFieldKind::fkLargeint, "-9007199254740993"},
    {"f", TFieldKind::fkFloat, "0.1"},
    {"n", TFieldKind::fkBCD, "1234.5"},
    {"nf", TFieldKind::fkFMTBcd, "-0.00001234567890123456789"},
    {"d", TFieldKind::fkDate, "2024-02-29"},
    {"t", TFieldKind::fkTime, "13:45:10"},
    {"ts", TFieldKind::fkTimeStamp, "1999-12-31 23:59:58"},
    {"b", TFieldKind::fkBoolean, "True"},
    {"tx", TFieldKind::fkWideMemo, "ação \"x\""},
    {"vc", TFieldKind::fkWideString, "abc"},
    {"u", TFieldKind::fkWideString, "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
};

TEST_F(DbPostgres, ColumnKindsTextsAndNullsInBinaryAndTextResults) {
  FConn->ExecSQL("DROP TABLE IF EXISTS pg_kinds");
  FConn->ExecSQL(
      "CREATE TABLE pg_kinds (k int, si smallint, i integer, bi bigint, f float8, n numeric(12,2), "
      "nf numeric, d date, t time, ts timestamp(3), b boolean, tx text, vc varchar(10), u uuid, "
      "by bytea, m money, tz timestamptz)");
  // Row k = 1 has a value in every column and row k = 2 has NULL in all but k, so ORDER BY k reads
  // the values first and the NULLs second.
  FConn->ExecSQL(
      "INSERT INTO pg_kinds VALUES (1, -7, 2147483647, -9007199254740993, 0.1, 1234.50, "
      "-0.000012345678901234567890, '2024-02-29', '13:45:10', '1999-12-31 23:59:58.25', true, "
      "'ação \"x\"', 'abc', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '\\x00ff41', 12.5, "
      "'2024-01-02 03:04:05+00'), (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL, NULL, NULL, NULL)");
  // The first select has only types read in binary; money and timestamptz make the
  // second come as text. Both must read the same.
  for (const char* extra : {"", ", m, tz"}) {
    auto q =
        FConn->CreateQuery(std::string("SELECT si, i, bi, f, n, nf, d, t, ts, b, tx, vc, u, by") +
                           extra + " FROM pg_kinds ORDER BY k");
    q->Open();
    ASSERT_EQ(q->RecordCount(), 2);
    for (const auto& c : Colunas) {
      TDbField& f = q->FieldByName(c.nome);
      EXPECT_EQ(f.Kind(), c.kind) << c.nome << extra;
      EXPECT_EQ(f.DefaultText(), c.texto) << c.nome << extra;
    }
    EXPECT_EQ(q->FieldByName("bi").AsInteger(), -9007199254740993LL);
    EXPECT_DOUBLE_EQ(q->FieldByName("n").AsFloat(), 1234.5);
    // AsString keeps the scale of numeric(12,2), 1234.50, where the default text drops the
    // trailing zero.
    EXPECT_EQ(q->FieldByName("n").AsString(), "1234.50");
    // AsString of ts keeps the .25 fraction that its DefaultText omits; AsDateTime is compared
    // within 1e-9 because it is a floating value.
    EXPECT_EQ(q->FieldByName("ts").AsString(), "1999-12-31 23:59:58.25");
    EXPECT_NEAR(q->FieldByName("ts").AsDateTime(), EncodeDateTime(1999, 12, 31, 23, 59, 58, 250),
                1e-9);
    EXPECT_TRUE(q->FieldByName("b").AsBoolean());
    EXPECT_EQ(q->FieldByName("by").Kind(), TFieldKind::fkBlob);
    // The bytea literal \x00ff41 must come back as its three raw bytes; the length 3 is given so
    // the leading NUL byte stays in the expected string.
    EXPECT_EQ(q->FieldByName("by").AsString(), std::string("\0\xff"
                                                           "A",
                                                           3));
    if (*extra) {
      EXPECT_EQ(q->FieldByName("m").Kind(), TFieldKind::fkCurrency);
      EXPECT_EQ(q->FieldByName("m").DefaultText(), "12.5");
      EXPECT_EQ(q->FieldByName("tz").Kind(), TFieldKind::fkTimeStamp);
    }
    q->Next();
    // On the NULL row every column must report IsNull, an empty DefaultText and AsInteger 0,
    // whichever form the result came in.
    for (const auto& c : Colunas) {
      EXPECT_TRUE(q->FieldByName(c.nome).IsNull()) << c.nome;
      EXPECT_EQ(q->FieldByName(c.nome).DefaultText(), "") << c.nome;
      EXPECT_EQ(q->FieldByName(c.nome).AsInteger(), 0) << c.nome;
    }
    q->Next();
    EXPECT_TRUE(q->Eof());
    // First after reaching Eof goes back to row one: a result read with Open can be walked again.
    q->First();
    EXPECT_FALSE(q->Eof());
  }
}

TEST_F(DbPostgres, NamedParametersCastsAndLookup) {
  auto q =
      FConn->CreateQuery("SELECT :a::int + 1 AS x, :Nome || '::z' AS y, :A AS z, :quando AS w, "
                         "'it''s :no' AS s /* :no */ -- :no\n");
  // Three parameters, in order of first appearance: a, Nome and quando. :A is taken as :a since
  // names match regardless of case; ::int is a cast, and '::z', 'it''s :no' and both comments hold
  // no parameter.
  ASSERT_EQ(q->ParamCount(), 3u);
  EXPECT_EQ(q->Params(1).Name(), "Nome");
  EXPECT_EQ(q->FindParam("nada"), nullptr);
  EXPECT_THROW(q->ParamByName("nada"), EDatabase);
  // Lookup ignores case: A sets a and NOME sets Nome. Since :a and :A are one parameter, x is 41 +
  // 1 = 42 and z reads 41.
  q->ParamByName("A").SetAsInteger(41);
  q->ParamByName("NOME").SetAsString("y");
  q->ParamByName("quando").SetAsDateTime(EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
  q->Open();
  EXPECT_EQ(q->FieldByName("X").AsInteger(), 42);
  EXPECT_EQ(q->FieldByName("y").AsString(), "y::z");
  EXPECT_EQ(q->FieldByName("z").AsString(), "41");
  EXPECT_EQ(DateTimeToStr(q->FieldByName("w").AsDateTime()), "2024-05-06 07:08:09");
  EXPECT_EQ(q->FieldByName("s").AsString(), "it's :no");
  EXPECT_EQ(q->FindField("nada"), nullptr);
  EXPECT_THROW(q->FieldByName("nada"), EDatabase);
  // Parameters keep their values when the text changes, and NULL binds as NULL.
  q->SetSQL("SELECT :a::int IS NULL AS vazio, :a AS v");
  q->Open();
  EXPECT_EQ(q->Fields(1).AsInteger(), 41);
  // After SetNull the parameter binds as SQL NULL, which makes :a::int IS NULL true.
  q->ParamByName("a").SetNull();
  q->Open();
  EXPECT_TRUE(q->Fields(0).AsBoolean());
}

TEST_F(DbPostgres, ErrorsCarryTheServersMessage) {
  try {
    FConn->ExecSQL("SELECT * FROM tabela_que_nao_existe");
    ADD_FAILURE();
  } catch (const EDatabase& e) {
    EXPECT_NE(e.Message().find("relation \"tabela_que_nao_existe\" does not exist"),
              std::string::npos)
        << e.Message();
  }
  auto q = FConn->CreateQuery("SELECT 1/0");
  EXPECT_THROW(q->Open(), EDatabase);
  TDbDefinition ruim = PgDefinition();
  // Port 1 makes the connect fail; the message must name the port, as the client library's
  // connection error does.
  ruim.SetParam("Port", "1");
  try {
    TDbConnection::Open(ruim);
    ADD_FAILURE();
  } catch (const EDatabase& e) {
    EXPECT_NE(e.Message().find("port 1 failed"), std::string::npos) << e.Message();
  }
}

TEST_F(DbPostgres, ClosingCommitsByDefaultAndRegistryOpensByName) {
  FConn->ExecSQL("DROP TABLE IF EXISTS pg_close; CREATE TABLE pg_close (id int)");
  TDbDefinition def = PgDefinition();
  // The definition is stored as Vendas with DriverID pg in lower case; opening it as vendas and
  // reading DriverName PG shows both are matched regardless of case.
  def.Name = "Vendas";
  def.SetParam("DriverID", "pg");
  TDbDefinitionRegistry registro;
  registro.Add(def);
  {
    auto c = TDbConnection::Open(registro, "vendas");
    EXPECT_EQ(c->DriverName(), "PG");
    c->StartTransaction();
    EXPECT_THROW(c->StartTransaction(), EDatabase);
    c->ExecSQL("INSERT INTO pg_close VALUES (1)");
  }
  // c was destroyed with its transaction still open; a count of 1 shows closing committed the
  // insert.
  auto q = FConn->CreateQuery("SELECT count(*) FROM pg_close");
  q->Open();
  EXPECT_EQ(q->Fields(0).AsInteger(), 1);
  EXPECT_EQ(FConn->CurrentSchema(), "public");
  auto nomes = FConn->GetTableNames();
  EXPECT_NE(std::find(nomes.begin(), nomes.end(), "public.pg_close"), nomes.end());
}

TEST_F(DbPostgres, ArraysOfOtherStatementsRunRowByRowInOnePipeline) {
  FConn->ExecSQL("DROP TABLE IF EXISTS pg_upd; CREATE TABLE pg_upd (id int PRIMARY KEY, v text)");
  FConn->ExecSQL("INSERT INTO pg_upd SELECT g, 'x' FROM generate_series(1, 5) g");
  struct Caso {
    const char* sql;
    std::int64_t afetadas;
    std::int64_t linhas;
  };
  // Each case runs three array rows with ids 2, 3 and 4: the update hits three of the five rows;
  // ON CONFLICT DO NOTHING finds all three ids taken and adds none; inserting ids 12, 13 and 14
  // adds three rows, 5 + 3 = 8, RETURNING notwithstanding.
  const Caso casos[] = {
      {"UPDATE pg_upd SET v = :v WHERE id = :id", 3, 5},
      {"INSERT INTO pg_upd VALUES (:id, :v) ON CONFLICT DO NOTHING", 0, 5},
      {"INSERT INTO pg_upd VALUES (:id + 10, :v) RETURNING id", 3, 8},
  };
  for (const auto& c : casos) {
    auto q = FConn->CreateQuery(c.sql);
    q->SetArraySize(3);
    for (size_t j = 0; j < 3; ++j) {
      // The second argument is the array row: row j gets id j + 2, so rows 0 to 2 hold ids 2 to 4.
      q->ParamByName("id").SetAsInteger(static_cast<std::int64_t>(j) + 2, j);
      q->ParamByName("v").SetAsString("novo", j);
    }
    q->Execute(3);
    EXPECT_EQ(q->RowsAffected(), c.afetadas) << c.sql;
    EXPECT_EQ(q->ExecutionSizes(), std::vector<size_t>{3}) << c.sql;
    auto s = FConn->CreateQuery("SELECT count(*) FROM pg_upd");
    s->Open();
    EXPECT_EQ(s->Fields(0).AsInteger(), c.linhas) << c.sql;
  }
}

TEST_F(DbPostgres, SetFromFieldCopiesValuesBetweenBackEnds) {
  TTempDir dir;
  auto lite = TDbConnection::Open(SQLiteDefinition(dir / "c.db"));
  const char* ddl =
      " (id integer, tx text, n numeric(12,2), d date, ts timestamp, b boolean, by bytea)";
  FConn->ExecSQL(
      std::string("DROP TABLE IF EXISTS pg_src; DROP TABLE IF EXISTS pg_dst; CREATE TABLE pg_src") +
      ddl + "; CREATE TABLE pg_dst" + ddl);
  lite->ExecSQL("CREATE TABLE dst (id integer, tx text, n numeric(12,2), d date, ts timestamp, b "
                "boolean, by blob)");
  // Row 2 is NULL in every column but id, and row 3 has an empty bytea, a negative numeric and an
  // old date.
  FConn->ExecSQL(
      "INSERT INTO pg_src VALUES (1, 'um', 10.25, '2024-01-31', '2024-01-31 10:00:00.5', true, "
      "'\\x0102'), (2, NULL, NULL, NULL, NULL, NULL, NULL), (3, 'três', -0.5, '1900-03-01', "
      "'2000-01-01 00:00:00', false, '\\x')");
  const char* insert =
      "INSERT INTO %s (id, tx, n, d, ts, b, by) VALUES (:id, :tx, :n, :d, :ts, :b, :by)";
  auto src = FConn->CreateQuery("SELECT id, tx, n, d, ts, b, by FROM pg_src ORDER BY id");
  src->Open();
  // The same source rows go first into pg_dst on PostgreSQL and then into dst on SQLite, the
  // insert text differing only in the table name put in by Format.
  for (TDbConnection* alvo : {FConn.get(), lite.get()}) {
    auto ins = alvo->CreateQuery(Format(insert, alvo == lite.get() ? "dst" : "pg_dst"));
    ins->SetArraySize(3);
    size_t j = 0;
    // Row j of the source fills array slot j of each parameter, taking the field whose name is the
    // parameter's name.
    for (src->First(); !src->Eof(); src->Next(), ++j)
      for (size_t p = 0; p < ins->ParamCount(); ++p)
        ins->Params(p).SetFromField(src->FieldByName(ins->Params(p).Name()), j);
    ins->Execute(3);
    auto dst = alvo->CreateQuery(alvo == lite.get() ? "SELECT * FROM dst ORDER BY id"
                                                    : "SELECT * FROM pg_dst ORDER BY id");
    dst->Open();
    ASSERT_EQ(dst->RecordCount(), 3);
    // dst is read with SELECT *, whose columns are in the order of the source select, so columns
    // are compared by position through their DefaultText.
    for (src->First(); !src->Eof(); src->Next(), dst->Next())
      for (size_t c = 0; c < src->FieldCount(); ++c)
        EXPECT_EQ(dst->Fields(c).DefaultText(), src->Fields(c).DefaultText())
            << src->Fields(c).Name() << " row " << src->RecNo()
            << (alvo == lite.get() ? " SQLite" : " PG");
  }
  // And back: SQLite's values into PostgreSQL.
  auto lsrc = lite->CreateQuery("SELECT id, tx, n, d, ts, b, by FROM dst ORDER BY id");
  lsrc->Open();
  // pg_dst still holds the first pass's three rows, so it is emptied before the copy back.
  FConn->ExecSQL("DELETE FROM pg_dst");
  auto ins = FConn->CreateQuery(Format(insert, "pg_dst"));
  // The copy back binds no array: each row is set with SetFromField without an index and run on
  // its own with ExecSQL.
  for (; !lsrc->Eof(); lsrc->Next()) {
    for (size_t p = 0; p < ins->ParamCount(); ++p)
      ins->Params(p).SetFromField(lsrc->FieldByName(ins->Params(p).Name()));
    ins->ExecSQL();
  }
  auto dst = FConn->CreateQuery("SELECT * FROM pg_dst ORDER BY id");
  dst->Open();
  // The check is against the original PostgreSQL rows, so each value must survive PostgreSQL to
  // SQLite to PostgreSQL with its default text unchanged.
  for (src->First(); !src->Eof(); src->Next(), dst->Next())
    for (size_t c = 0; c < src->FieldCount(); ++c)
      EXPECT_EQ(dst->Fields(c).DefaultText(), src->Fields(c).DefaultText())
          << src->Fields(c).Name();
}

} // namespace
