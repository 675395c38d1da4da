// The SQL action's statement, select and JSON roads against the real PostgreSQL and SQLite.

#include <gtest/gtest.h>

#include "sql_support.h"

using namespace vc;
using namespace vc::test;

namespace {

// Reads array variable ANome element by element, in index order; an empty array gives an empty
// vector.
std::vector<std::string> Array(TProcessoManager& AManager, const std::string& ANome) {
  std::vector<std::string> r;
  const std::int32_t n = AManager.GetArrayVariavelLength(ANome);
  for (std::int32_t i = 0; i < n; ++i) {
    std::string v;
    AManager.GetArrayVariavel(ANome, i, v);
    r.push_back(v);
  }
  return r;
}

// "<ausente>" tells a variable that was never set apart from one set to an empty text.
std::string Var(TProcessoManager& AManager, const std::string& ANome) {
  std::string v;
  return AManager.GetVariavel(ANome, v) ? v : "<ausente>";
}

// Two rows of number, text, numeric, date, boolean and a NULL text; ORDER BY n makes n = 1 the
// first row.
const char* const SelectDuasLinhas =
    "SELECT * FROM (VALUES (1, 'um', 1.50::numeric(5,2), DATE '2024-03-05', true, NULL::text),"
    " (2, 'dois', 2.25, DATE '2024-03-06', false, 'x')) t(n, nome, valor, dia, ok, vazio) ORDER BY "
    "n";

} // namespace

TEST(SqlAcaoSelect, ScalarEntriesTakeTheFirstRowByPosition) {
  VC_REQUIRE_PG();
  TSqlRun run;
  // Column 1 is skipped; entries past the last column receive empty texts.
  run.Sql(IdPg, TExecutarSqlTipo::estSelect, SelectDuasLinhas,
          " n , ,valor,\tdia , ok,vazio, extra1,extra2,");
  ASSERT_EQ(run.Executar(), "");
  TProcessoManager& m = run.M();
  EXPECT_EQ(Var(m, "n"), "1");
  // The empty entry between the commas skips column 2 (nome), and the blanks and tab around the
  // other names are trimmed.
  EXPECT_EQ(Var(m, "nome"), "<ausente>");
  EXPECT_EQ(Var(m, "valor"), "1.5");
  EXPECT_EQ(Var(m, "dia"), "2024-03-05");
  // Booleans come as "True", and numerics lose trailing zeros (1.50 becomes 1.5).
  EXPECT_EQ(Var(m, "ok"), "True");
  // A NULL cell is stored as an empty text, not left unset.
  EXPECT_EQ(Var(m, "vazio"), "");
  EXPECT_EQ(Var(m, "extra1"), "");
  EXPECT_EQ(Var(m, "extra2"), "");
  // The trailing comma leaves an empty entry, and no variable is created for it.
  EXPECT_FALSE(m.HasVariavel(""));
}

TEST(SqlAcaoSelect, ArrayEntriesTakeEveryRowAndScalarsStillTheFirst) {
  VC_REQUIRE_PG();
  TSqlRun run;
  // This old value must be replaced, not appended to.
  run.M().SetArrayVariavel("nomes", {"velho"});
  run.Sql(IdPg, TExecutarSqlTipo::estSelect, SelectDuasLinhas, "n, nomes[], valor, , , vazios[]");
  ASSERT_EQ(run.Executar(), "");
  TProcessoManager& m = run.M();
  EXPECT_EQ(Array(m, "nomes"), (std::vector<std::string>{"um", "dois"}));
  // Arrays keep NULL cells as empty texts, so both rows are kept in their positions.
  EXPECT_EQ(Array(m, "vazios"), (std::vector<std::string>{"", "x"}));
  EXPECT_EQ(Var(m, "n"), "1");
  EXPECT_EQ(Var(m, "valor"), "1.5");
}

TEST(SqlAcaoSelect, EmptyResultEmptiesArraysAndLeavesScalars) {
  VC_REQUIRE_PG();
  TSqlRun run;
  run.M().SetVariavel("a", "antes");
  run.M().SetArrayVariavel("lista", {"x", "y"});
  // With zero rows the scalar a keeps "antes", while lista[] becomes empty.
  run.Sql(IdPg, TExecutarSqlTipo::estSelect, "SELECT 1, 2 WHERE false", "a, lista[]");
  ASSERT_EQ(run.Executar(), "");
  EXPECT_EQ(Var(run.M(), "a"), "antes");
  EXPECT_EQ(run.M().GetArrayVariavelLength("lista"), 0);
}

TEST(SqlAcaoSelect, StatementWithPlaceholdersAndBoundVariables) {
  VC_REQUIRE_PG();
  Exec(IdPg, "DROP TABLE IF EXISTS sqlt_upd; CREATE TABLE sqlt_upd (id int, nome text, dia date)");
  TSqlRun run;
  run.M().SetVariavel("TABELA", "sqlt_upd");
  run.M().SetVariavel("CLIENTE", "42");
  run.M().SetVariavel("NOME", "Ana");
  run.M().SetDataLoop(EncodeDate(2024, 1, 31));
  // %TABELA% is replaced as text. :cliente and :Nome bind CLIENTE and NOME regardless of case.
  // :DTLOOP binds the loop date set by SetDataLoop.
  run.Sql(IdPg, TExecutarSqlTipo::estUpdate,
          "INSERT INTO %TABELA% (id, nome, dia) VALUES (:cliente, :Nome, :DTLOOP)");
  run.Sql(IdPg, TExecutarSqlTipo::estSelect, "SELECT count(*) FROM %TABELA% WHERE nome = :NOME",
          "quantos");
  ASSERT_EQ(run.Executar(), "");
  EXPECT_EQ(Var(run.M(), "quantos"), "1");
  EXPECT_EQ(Valor(IdPg, "SELECT id || '/' || nome || '/' || dia FROM sqlt_upd"),
            "42/Ana/2024-01-31");
}

TEST(SqlAcaoSelect, DatabaseErrorsFailTheRun) {
  VC_REQUIRE_PG();
  TSqlRun run;
  run.Sql(IdPg, TExecutarSqlTipo::estSelect, "SELECT * FROM sqlt_nao_existe", "a");
  run.Sql(IdPg, TExecutarSqlTipo::estSelect, "SELECT 1", "depois");
  // The message names the missing table, and the run stops there, so the second action never sets
  // "depois".
  EXPECT_NE(run.Executar().find("sqlt_nao_existe"), std::string::npos);
  EXPECT_FALSE(run.M().HasVariavel("depois"));
}

TEST(SqlAcaoJson, FirstCellByColumnKind) {
  VC_REQUIRE_PG();
  struct TCaso {
    const char* Sql;
    const char* Json;
  };
  // The first cell becomes the JSON text; the first case shows a second column is ignored. Dates
  // and times come quoted, times lose their fraction, timestamps and numbers come unquoted, and
  // NULL gives "".
  const TCaso casos[] = {
      {"SELECT '{\"a\": [1, 2]}'::json, 2", "{\"a\": [1, 2]}"},
      {"SELECT 'texto'::varchar(10)", "texto"},
      {"SELECT 7::smallint", "7"},
      {"SELECT 42", "42"},
      {"SELECT 9000000000::bigint", "9000000000"},
      {"SELECT DATE '2024-03-05'", "\"2024-03-05\""},
      {"SELECT TIME '10:11:12.5'", "\"10:11:12\""},
      {"SELECT TIMESTAMP '2024-03-05 10:11:12'", "2024-03-05 10:11:12"},
      {"SELECT 1.50::numeric(5,2)", "1.5"},
      {"SELECT 0.1::float8", "0.1"},
      {"SELECT true", "True"},
      {"SELECT NULL::text", ""},
  };
  for (const TCaso& c : casos) {
    TSqlRun run;
    run.Sql(IdPg, TExecutarSqlTipo::estSelectJSON, c.Sql);
    ASSERT_EQ(run.Executar(), "") << c.Sql;
    EXPECT_EQ(run.M().Json(), c.Json) << c.Sql;
  }
}

TEST(SqlAcaoJson, DateTimeColumnAndEmptyResult) {
  TTempDir dir;
  const std::string banco = dir / "json.db";
  Exec(IdSQLite,
       "CREATE TABLE t (momento DATETIME, hora TIME); "
       "INSERT INTO t VALUES ('2024-03-05 10:11:12', '07:08:09')",
       banco);
  TSqlRun run(banco);
  run.Sql(IdSQLite, TExecutarSqlTipo::estSelectJSON, "SELECT momento FROM t");
  std::string primeiro;
  // Espiar inserts an action between the two selects that captures the JSON left by the first.
  run.Espiar([&](TProcessoManager& m) { primeiro = m.Json(); });
  run.Sql(IdSQLite, TExecutarSqlTipo::estSelectJSON, "SELECT hora FROM t WHERE 0");
  ASSERT_EQ(run.Executar(), "");
  // A date-time keeps only its date and one blank; an empty result keeps the last JSON.
  EXPECT_EQ(primeiro, "\"2024-03-05 \"");
  // The second select returns no rows, so the JSON from the first is still there.
  EXPECT_EQ(run.M().Json(), "\"2024-03-05 \"");
}
