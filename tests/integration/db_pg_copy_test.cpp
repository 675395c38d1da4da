// Array inserts that PostgreSQL receives as COPY: the same table as the INSERT road for
// every column kind, the shapes and targets that keep the INSERT road, triggers, and a
// failing row inside an open transaction.

#include <gtest/gtest.h>

#include <unistd.h>

#include "db_test_support.h"

using namespace vc;
using namespace vc::test;

namespace {

constexpr size_t Batch = 5000;

// Every kind the layer reads from PostgreSQL, and one column fed from a column of another
// type (int4 into int8), so both COPY forms are crossed.
const char* const Colunas = "(n int, i2 smallint, i4 integer, i8 bigint, num numeric(40,20), "
                            "f8 double precision, f4 real, b boolean, t text, vc varchar(20), "
                            "ch char(5), d date, ts timestamp, tm time, by bytea, u uuid, "
                            "j json, grande bigint)";
const char* const Lista = "n, i2, i4, i8, num, f8, f4, b, t, vc, ch, d, ts, tm, by, u, j, grande";
const char* const Valores = ":n, :i2, :i4, :i8, :num, :f8, :f4, :b, :t, :vc, :ch, :d, :ts, :tm, "
                            ":by, :u, :j, :grande";

class DbPgCopy : public testing::Test {
protected:
  void SetUp() override {
    VC_REQUIRE_SERVICE("PG_PORT");
    FConn = TDbConnection::Open(PgDefinition());
    // Test programs run side by side against one server: a schema of this program's own.
    FSchema = "cp_" + std::to_string(::getpid());
    FConn->ExecSQL("DROP SCHEMA IF EXISTS " + FSchema + " CASCADE; CREATE SCHEMA " + FSchema +
                   "; SET search_path = " + FSchema);
    // Each statement that inserts into a watched table leaves its first word here (a COPY
    // inside a transaction travels after its savepoint, in the same query text).
    FConn->ExecSQL("CREATE TABLE caminho (tabela text, comando text); "
                   "CREATE FUNCTION registra() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                   "INSERT INTO caminho VALUES (TG_TABLE_NAME, split_part(regexp_replace("
                   "current_query(), '^SAVEPOINT \\w+; ', ''), ' ', 1)); RETURN NULL; END$$");
  }
  void TearDown() override {
    if (!FConn) return;
    try {
      if (FConn->InTransaction()) FConn->Rollback();
      FConn->ExecSQL("DROP SCHEMA IF EXISTS " + FSchema + " CASCADE");
    } catch (...) {
    }
  }

  void Vigiar(const std::string& ATabela) {
    FConn->ExecSQL("CREATE TRIGGER vigia AFTER INSERT ON " + ATabela +
                   " FOR EACH STATEMENT EXECUTE FUNCTION registra()");
  }
  // The first words of the statements that inserted into ATabela, joined by commas.
  std::string Caminho(const std::string& ATabela) {
    return Valor("SELECT coalesce(string_agg(DISTINCT comando, ','), '') FROM caminho WHERE "
                 "tabela = '" +
                 ATabela + "'");
  }
  std::string Valor(const std::string& ASql) {
    auto q = FConn->CreateQuery(ASql);
    q->Open();
    return q->Eof() ? "" : q->Fields(0).AsString();
  }
  std::string Conteudo(const std::string& ATabela) {
    return Valor("SELECT string_agg(x::text, E'\\n' ORDER BY x::text) FROM " + ATabela + " x");
  }

  std::unique_ptr<TDbConnection> FConn;
  std::string FSchema;
};

// Copies every row of ASelect into the statement, in arrays of Batch rows.
void Copiar(TDbConnection& AConn, const std::string& ASelect, TDbQuery& AInsert) {
  auto sel = AConn.CreateQuery(ASelect);
  sel->Open();
  AInsert.SetArraySize(Batch);
  size_t j = 0;
  for (; !sel->Eof(); sel->Next()) {
    for (size_t p = 0; p < AInsert.ParamCount(); ++p)
      AInsert.Params(p).SetFromField(sel->FieldByName(AInsert.Params(p).Name()), j);
    if (++j == Batch) {
      AInsert.Execute(Batch);
      j = 0;
    }
  }
  if (j) AInsert.Execute(j);
}

// Values typed by the program (integers, doubles, date-times, texts, booleans, bytes)
// into the same columns: no binary form at hand for most, so COPY's text form.
void Preencher(TDbQuery& q) {
  q.SetArraySize(3);
  for (size_t p = 0; p < q.ParamCount(); ++p)
    q.Params(p).SetNull(1);
  q.ParamByName("n").SetAsInteger(1, 0);
  q.ParamByName("i2").SetAsInteger(-7, 0);
  q.ParamByName("i4").SetAsInteger(2147483647, 0);
  q.ParamByName("i8").SetAsInteger(9007199254740993, 0);
  q.ParamByName("num").SetAsString("-12345678901234567890.12345678901234567890", 0);
  q.ParamByName("f8").SetAsFloat(0.1, 0);
  q.ParamByName("f4").SetAsFloat(1.1, 0);
  q.ParamByName("b").SetAsBoolean(true, 0);
  q.ParamByName("t").SetAsString("tab\there\\barra\nlinha\rcr ação 漢字 😀", 0);
  q.ParamByName("vc").SetAsString("curto ç", 0);
  q.ParamByName("ch").SetAsString("ab", 0);
  q.ParamByName("d").SetAsDateTime(EncodeDate(1901, 2, 3), 0);
  q.ParamByName("ts").SetAsDateTime(EncodeDateTime(1969, 12, 31, 23, 59, 58, 500), 0);
  q.ParamByName("tm").SetAsString("13:45:30.25", 0);
  q.ParamByName("by").SetAsBlob(std::string("\0\x01\\\xff", 4), 0);
  q.ParamByName("u").SetAsString("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", 0);
  q.ParamByName("j").SetAsString("{\"a\": [1, \"ç\"]}", 0);
  q.ParamByName("grande").SetAsString("5", 0);
  q.ParamByName("n").SetAsInteger(2, 1); // all NULL but the key
  q.ParamByName("n").SetAsInteger(3, 2);
  q.ParamByName("i2").SetAsString("12", 2);
  q.ParamByName("i4").SetAsFloat(3, 2);
  q.ParamByName("i8").SetAsString("-42", 2);
  q.ParamByName("num").SetAsFloat(1234.5678, 2);
  q.ParamByName("f8").SetAsString("1.5e-300", 2);
  q.ParamByName("f4").SetAsInteger(3, 2);
  q.ParamByName("b").SetAsString("f", 2);
  q.ParamByName("t").SetAsString("", 2);
  q.ParamByName("vc").SetAsInteger(77, 2);
  q.ParamByName("ch").SetAsString("", 2);
  q.ParamByName("d").SetAsString("1960-01-01", 2);
  q.ParamByName("ts").SetAsString("1950-06-15 13:45:30.123456", 2);
  q.ParamByName("tm").SetAsString("07:08:09", 2);
  q.ParamByName("by").SetAsString("\\x00ff", 2);
  q.ParamByName("u").SetNull(2);
  q.ParamByName("j").SetAsString("[]", 2);
  q.ParamByName("grande").SetAsInteger(-1, 2);
  q.Execute(3);
}

TEST_F(DbPgCopy, CopyAndInsertRoadsGiveTheSameTable) {
  FConn->ExecSQL(std::string("CREATE TABLE origem ") + Colunas + "; CREATE TABLE por_copy " +
                 Colunas + "; CREATE TABLE por_insert " + Colunas);
  FConn->ExecSQL(
      "INSERT INTO origem VALUES "
      "(1, 32767, -2147483648, -9223372036854775808, "
      "'12345678901234567890.12345678901234567890', 0.1, 1.5, true, "
      "E'tab\\there\\\\barra\\nlinha\\rcr ação 漢字 😀', 'varchar ü', 'abc', '1969-12-31', "
      "'1950-06-15 13:45:30.123456', '23:59:59.999999', '\\x00015cff', "
      "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{\"k\": \"ção\"}', 2147483647), "
      "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL), "
      "(3, 0, 0, 0, 'NaN', 'Infinity', '-0', false, '', '', '', '0044-03-15 BC', "
      "'1899-12-30 00:00:00', '00:00:00', '', '00000000-0000-0000-0000-000000000000', 'null', "
      "-1), "
      "(4, -1, 1, 1, -0.00000000000000000001, 1.5e-300, 3.4e38, true, 'x', 'y', 'z', "
      "'2038-01-19', '2262-04-11 23:47:16.854775', '12:00:00', '\\x', NULL, '[]', 0)");
  for (const char* tabela : {"por_copy", "por_insert"})
    Vigiar(tabela);
  // The INSERT road: a value in parentheses is no bare parameter, so the multi-row INSERT.
  const std::string valoresInsert = std::string("(:n)") + (Valores + 2);
  auto copy = FConn->CreateQuery(std::string("INSERT INTO por_copy (") + Lista + ") VALUES (" +
                                 Valores + ")");
  auto insert = FConn->CreateQuery(std::string("INSERT INTO por_insert (") + Lista + ") VALUES (" +
                                   valoresInsert + ")");
  // Read from PostgreSQL in binary: copied as they are where the types match, and in COPY's
  // text form where one does not (grande read as int4 for an int8 column).
  const std::string lista = Lista;
  for (const std::string& select :
       {"SELECT " + lista + " FROM origem ORDER BY n",
        "SELECT " + lista.substr(0, lista.size() - 6) + "grande::int4 AS grande FROM origem"}) {
    SCOPED_TRACE(select);
    FConn->ExecSQL("TRUNCATE por_copy; TRUNCATE por_insert; TRUNCATE caminho");
    Copiar(*FConn, select, *copy);
    Copiar(*FConn, select, *insert);
    EXPECT_EQ(Caminho("por_copy"), "COPY");
    EXPECT_EQ(Caminho("por_insert"), "INSERT");
    EXPECT_EQ(Conteudo("por_copy"), Conteudo("por_insert"));
    EXPECT_EQ(Conteudo("por_copy"), Conteudo("origem"));
  }

  // Typed by the program.
  FConn->ExecSQL("TRUNCATE por_copy; TRUNCATE por_insert; TRUNCATE caminho");
  Preencher(*copy);
  Preencher(*insert);
  EXPECT_EQ(Caminho("por_copy"), "COPY");
  EXPECT_EQ(Caminho("por_insert"), "INSERT");
  EXPECT_EQ(Conteudo("por_copy"), Conteudo("por_insert"));
  EXPECT_EQ(Valor("SELECT t FROM por_copy WHERE n = 1"), "tab\there\\barra\nlinha\rcr ação 漢字 😀");
  EXPECT_EQ(Valor("SELECT num || ',' || d || ',' || ts || ',' || encode(by, 'hex') FROM "
                  "por_copy WHERE n = 1"),
            "-12345678901234567890.12345678901234567890,1901-02-03,1969-12-31 23:59:58.5,"
            "00015cff");
}

TEST_F(DbPgCopy, ShapesAndTargetsThatKeepTheInsertRoad) {
  FConn->ExecSQL("CREATE TABLE alvo (id int PRIMARY KEY, txt text, extra text DEFAULT 'padrão'); "
                 "CREATE TABLE \"Alvo Citado\" (id int, txt text); "
                 "CREATE TABLE com_regra (id int, txt text); "
                 "CREATE TABLE regra_log (id int); "
                 "CREATE RULE anota AS ON INSERT TO com_regra DO ALSO "
                 "INSERT INTO regra_log VALUES (NEW.id); "
                 "CREATE TABLE base_visao (id int, txt text); "
                 "CREATE VIEW visao AS SELECT id, txt FROM base_visao");
  for (const char* t : {"alvo", "\"Alvo Citado\"", "com_regra", "base_visao"})
    Vigiar(t);
  struct TCaso {
    std::string Sql;
    std::string Tabela; // as the trigger names it
    std::string Caminho;
  };
  const std::string s = FSchema;
  const std::vector<TCaso> casos = {
      {"INSERT INTO alvo (id, txt) VALUES (:id, :txt)", "alvo", "COPY"},
      {"  insert into " + s + ".alvo(txt,id)values(:txt , :id);", "alvo", "COPY"},
      {"INSERT INTO alvo VALUES (:id, :txt)", "alvo", "COPY"},
      {"INSERT INTO \"" + s + "\".\"Alvo Citado\" (\"id\", txt) VALUES (:id, :txt)", "Alvo Citado",
       "COPY"},
      {"INSERT INTO alvo (id, txt) VALUES (:id, :txt || '!')", "alvo", "INSERT"},
      {"INSERT INTO alvo (id, txt, extra) VALUES (:id, :txt, 'fixo')", "alvo", "INSERT"},
      {"INSERT INTO alvo (id, txt) VALUES (:id, :txt::text)", "alvo", "INSERT"},
      {"INSERT INTO alvo (id, txt) VALUES (:id, :txt) ON CONFLICT DO NOTHING", "alvo", "INSERT"},
      {"INSERT INTO alvo (id, txt) VALUES (:id, :txt) RETURNING id", "alvo", "INSERT"},
      {"INSERT INTO alvo AS a (id, txt) VALUES (:id, :txt)", "alvo", "INSERT"},
      {"INSERT INTO com_regra (id, txt) VALUES (:id, :txt)", "com_regra", "INSERT"},
      {"INSERT INTO visao (id, txt) VALUES (:id, :txt)", "base_visao", "INSERT"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Sql);
    FConn->ExecSQL("TRUNCATE alvo, \"Alvo Citado\", com_regra, regra_log, base_visao, caminho");
    auto q = FConn->CreateQuery(c.Sql);
    q->SetArraySize(Batch);
    for (size_t j = 0; j < 3; ++j) {
      q->ParamByName("id").SetAsInteger(static_cast<std::int64_t>(j + 1), j);
      q->ParamByName("txt").SetAsString("v" + std::to_string(j), j);
    }
    q->Execute(3);
    EXPECT_EQ(Caminho(c.Tabela), c.Caminho);
    EXPECT_EQ(Valor("SELECT count(*) FROM " +
                    std::string(c.Tabela == "Alvo Citado" ? "\"Alvo Citado\"" : c.Tabela)),
              "3");
  }
  // What the roads did besides: the default filled, the rule ran, the view's table filled.
  FConn->ExecSQL("TRUNCATE alvo");
  auto q = FConn->CreateQuery("INSERT INTO alvo (id, txt) VALUES (:id, :txt)");
  q->SetArraySize(2);
  for (size_t j = 0; j < 2; ++j) {
    q->ParamByName("id").SetAsInteger(static_cast<std::int64_t>(j), j);
    q->ParamByName("txt").SetNull(j);
  }
  q->Execute(2);
  EXPECT_EQ(Valor("SELECT string_agg(extra, ',') FROM alvo"), "padrão,padrão");
  auto r = FConn->CreateQuery("INSERT INTO com_regra (id, txt) VALUES (:id, :txt)");
  r->SetArraySize(2);
  r->Params(0).SetAsInteger(8, 0);
  r->Params(0).SetAsInteger(9, 1);
  r->Execute(2);
  EXPECT_EQ(Valor("SELECT string_agg(id::text, ',' ORDER BY id) FROM regra_log"), "8,9");
}

TEST_F(DbPgCopy, TriggersDefaultsAndConstraintsActAsUnderInsert) {
  const char* definicao =
      " (id int PRIMARY KEY, txt text CHECK (txt <> 'PROIBIDO'), criado text DEFAULT 'sim', "
      "serie serial)";
  FConn->ExecSQL(std::string("CREATE TABLE com_gatilho") + definicao + "; CREATE TABLE sem_copy" +
                 definicao +
                 "; CREATE FUNCTION maiusculas() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                 "NEW.txt := upper(NEW.txt); IF NEW.id = 4 THEN RETURN NULL; END IF; RETURN NEW; "
                 "END$$");
  for (const char* t : {"com_gatilho", "sem_copy"}) {
    FConn->ExecSQL(std::string("CREATE TRIGGER m BEFORE INSERT ON ") + t +
                   " FOR EACH ROW EXECUTE FUNCTION maiusculas()");
    Vigiar(t);
  }
  std::string mensagens[2];
  for (int k = 0; k < 2; ++k) {
    const std::string tabela = k == 0 ? "com_gatilho" : "sem_copy";
    auto q = FConn->CreateQuery("INSERT INTO " + tabela + " (id, txt) VALUES (" +
                                (k == 0 ? ":id" : "(:id)") + ", :txt)");
    q->SetArraySize(Batch);
    for (size_t j = 0; j < 5; ++j) {
      q->ParamByName("id").SetAsInteger(static_cast<std::int64_t>(j), j);
      q->ParamByName("txt").SetAsString("linha " + std::to_string(j), j);
    }
    q->Execute(5);
    // A value the trigger turns into one the check refuses.
    q->ParamByName("id").SetAsInteger(10, 0);
    q->ParamByName("txt").SetAsString("ok", 0);
    q->ParamByName("id").SetAsInteger(11, 1);
    q->ParamByName("txt").SetAsString("Proibido", 1);
    try {
      q->Execute(2);
      ADD_FAILURE() << "check constraint passed";
    } catch (const EDatabase& e) {
      mensagens[k] = e.Message();
    }
  }
  EXPECT_EQ(Caminho("com_gatilho"), "COPY");
  EXPECT_EQ(Caminho("sem_copy"), "INSERT");
  EXPECT_EQ(Conteudo("com_gatilho"), Conteudo("sem_copy"));
  EXPECT_EQ(Valor("SELECT string_agg(txt || '/' || criado || '/' || serie, ',' ORDER BY id) FROM "
                  "com_gatilho"),
            "LINHA 0/sim/1,LINHA 1/sim/2,LINHA 2/sim/3,LINHA 3/sim/4");
  EXPECT_NE(mensagens[0].find("[linha 2 do array]"), std::string::npos) << mensagens[0];
  // The same text but for the table's name in the constraint's.
  std::string semNome = mensagens[1];
  for (size_t p; (p = semNome.find("sem_copy")) != std::string::npos;)
    semNome.replace(p, 8, "com_gatilho");
  EXPECT_EQ(mensagens[0], semNome);
}

TEST_F(DbPgCopy, FailingRowOfTheSecondArrayLeavesTheTransactionAndTheFirstArray) {
  FConn->ExecSQL("CREATE TABLE destino (id int PRIMARY KEY, txt text)");
  Vigiar("destino");
  FConn->ExecSQL("INSERT INTO destino VALUES (-1, 'antes')");
  std::string mensagens[2];
  for (int k = 0; k < 2; ++k) {
    FConn->ExecSQL("DELETE FROM destino WHERE id >= 0; TRUNCATE caminho");
    FConn->StartTransaction();
    auto q = FConn->CreateQuery(std::string("INSERT INTO destino (id, txt) VALUES (") +
                                (k == 0 ? ":id" : "(:id)") + ", :txt)");
    q->SetArraySize(Batch);
    auto encher = [&](std::int64_t APrimeiro) {
      for (size_t j = 0; j < Batch; ++j) {
        q->ParamByName("id").SetAsInteger(APrimeiro + static_cast<std::int64_t>(j), j);
        q->ParamByName("txt").SetAsString("t", j);
      }
    };
    encher(0);
    q->Execute(Batch);
    encher(Batch);
    q->ParamByName("id").SetAsInteger(17, 2500); // already in the first array
    try {
      q->Execute(Batch);
      ADD_FAILURE() << "duplicate key accepted";
    } catch (const EDatabase& e) {
      mensagens[k] = e.Message();
    }
    EXPECT_TRUE(FConn->InTransaction());
    EXPECT_EQ(Caminho("destino"), k == 0 ? "COPY" : "INSERT");
    FConn->ExecSQL("INSERT INTO destino VALUES (-2, 'depois')"); // the transaction lives on
    FConn->Commit();
    EXPECT_EQ(Valor("SELECT count(*) || '/' || max(id) || '/' || min(id) FROM destino"),
              "5002/4999/-2");
    FConn->ExecSQL("DELETE FROM destino WHERE id = -2");
  }
  EXPECT_EQ(mensagens[0], mensagens[1]);
  EXPECT_NE(mensagens[0].find("(id)=(17)"), std::string::npos) << mensagens[0];
  EXPECT_NE(mensagens[0].find("[linha 2501 do array]"), std::string::npos) << mensagens[0];
}

// A caller that rolls its transaction back whole on a failure: into a table without
// triggers the COPY goes without a savepoint (the transaction is then failed), and its error
// names the row with the text the INSERT road gives; a table with a foreign key (a trigger)
// keeps the savepoint, so the row its check refuses at the statement's end is still found.
TEST_F(DbPgCopy, ATransactionRolledBackWholeStillNamesTheFailingRow) {
  FConn->ExecSQL("CREATE TABLE pai (id int PRIMARY KEY); INSERT INTO pai VALUES (1); "
                 "CREATE TABLE simples (id int PRIMARY KEY, pai int); "
                 "CREATE TABLE com_chave (id int PRIMARY KEY, pai int REFERENCES pai)");
  struct TCaso {
    const char* Tabela;
    const char* Id; // "(:id)" keeps the INSERT road
    const char* Trecho;
    bool Viva; // the transaction usable after the failure
  };
  std::vector<std::string> mensagens;
  for (const TCaso c :
       {TCaso{"simples", ":id", "(id)=(17)", false}, TCaso{"simples", "(:id)", "(id)=(17)", true},
        TCaso{"com_chave", ":id", "(pai)=(2)", true}}) {
    SCOPED_TRACE(std::string(c.Tabela) + " " + c.Id);
    FConn->StartTransaction();
    auto q = FConn->CreateQuery(std::string("INSERT INTO ") + c.Tabela + " (id, pai) VALUES (" +
                                c.Id + ", :pai)");
    q->SetArraySize(Batch);
    q->SetTransacaoDescartavel(true);
    for (size_t j = 0; j < Batch; ++j) {
      q->ParamByName("id").SetAsInteger(static_cast<std::int64_t>(j), j);
      q->ParamByName("pai").SetAsInteger(1, j);
    }
    q->Execute(Batch);
    for (size_t j = 0; j < Batch; ++j)
      q->ParamByName("id").SetAsInteger(static_cast<std::int64_t>(Batch + j), j);
    if (std::string(c.Tabela) == "com_chave")
      q->ParamByName("pai").SetAsInteger(2, 2500);
    else
      q->ParamByName("id").SetAsInteger(17, 2500); // already in the first array
    try {
      q->Execute(Batch);
      ADD_FAILURE() << "the row was accepted";
    } catch (const EDatabase& e) {
      mensagens.push_back(e.Message());
      EXPECT_NE(e.Message().find(c.Trecho), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("[linha 2501 do array]"), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(FConn->InTransaction());
    if (c.Viva)
      EXPECT_EQ(FConn->ExecSQL("SELECT 1"), 1);
    else
      EXPECT_THROW(FConn->ExecSQL("SELECT 1"), EDatabase);
    FConn->Rollback();
    EXPECT_EQ(Valor(std::string("SELECT count(*) FROM ") + c.Tabela), "0");
  }
  ASSERT_EQ(mensagens.size(), 3u);
  EXPECT_EQ(mensagens[0], mensagens[1]);
}

} // namespace
