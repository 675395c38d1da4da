// The batch insert of a select's rows through the insert action that follows it, for
// pairs of drivers, with its batch sizes and transactions.

#include <gtest/gtest.h>

#include "sql_support.h"

using namespace vc;
using namespace vc::test;

namespace {

// The table is made through IdPg2, whose database is also the one IdMssql reaches over ODBC, so
// every destination in these tests is checked through IdPg2.
const char* const CriarDestino =
    "DROP TABLE IF EXISTS sqlt_dst; "
    "CREATE TABLE sqlt_dst (id int PRIMARY KEY, nome text, valor numeric(12,2), dia date, "
    "momento timestamp)";

// %N% is filled from the run variable N. Every tenth nome is NULL, valor is i*1.25, dia cycles
// through 1000 days from 2020-01-01, and momento adds i seconds. So row 1234 gets valor 1542.50,
// dia 2020-08-22 and momento 00:20:34.
const char* const SelectOrigem =
    "SELECT i AS id, CASE WHEN mod(i, 10) = 0 THEN NULL ELSE 'nome ' || i END AS nome, "
    "(i * 1.25)::numeric(12,2) AS valor, DATE '2020-01-01' + mod(i, 1000) AS dia, "
    "TIMESTAMP '2020-01-01 00:00:00' + i * interval '1 second' AS momento "
    "FROM generate_series(1, %N%) i ORDER BY i";

// Parameter names in another case than the (folded) column names.
const char* const InsertDestino = "INSERT INTO sqlt_dst (id, nome, valor, dia, momento) "
                                  "VALUES (:ID, :Nome, :VALOR, :dia, :Momento)";

// Compares a whole table as one text. For 2500 rows: sum(id) = 2500*2501/2 = 3126250; count(nome)
// = 2500 - 250 NULLs = 2250; sum(valor) = 1.25*3126250 = 3907812.50; max(momento) = 2500 s =
// 00:41:40. max(nome) is "nome 999" because text compares character by character.
const char* const Resumo =
    "SELECT count(*) || '/' || sum(id) || '/' || count(nome) || '/' || sum(valor) || '/' || "
    "min(dia) || '/' || max(momento) || '/' || max(nome) FROM sqlt_dst";

// A run with a select of AN generated rows on PostgreSQL followed by the insert into the
// table sqlt_dst of the connection AIdDestino.
void SelectInsert(TSqlRun& ARun, int AN, std::int64_t AIdDestino) {
  // Set before the run, so the select finds N when it substitutes %N%.
  ARun.M().SetVariavel("N", std::to_string(AN));
  // The source is always PostgreSQL IdPg; the insert added right after it is the action that
  // receives its rows.
  ARun.Sql(IdPg, TExecutarSqlTipo::estSelect, SelectOrigem);
  ARun.Sql(AIdDestino, TExecutarSqlTipo::estInsert, InsertDestino);
}

} // namespace

TEST(SqlAcaoInsert, PostgresToPostgresIsOneArray) {
  VC_REQUIRE_PG();
  CriarBancoDestino();
  Exec(IdPg2, CriarDestino);
  TSqlRun run;
  SelectInsert(run, 2500, IdPg2);
  ASSERT_EQ(run.Executar(), "");
  // A native PostgreSQL destination takes all 2500 rows in a single execution.
  EXPECT_EQ(run.Tamanhos(IdPg2), (std::vector<size_t>{2500}));
  EXPECT_EQ(Valor(IdPg2, Resumo),
            "2500/3126250/2250/3907812.50/2020-01-01/2020-01-01 00:41:40/nome 999");
  EXPECT_EQ(Valor(IdPg2, "SELECT nome || '|' || valor || '|' || dia || '|' || momento FROM "
                         "sqlt_dst WHERE id = 1234"),
            "nome 1234|1542.50|2020-08-22|2020-01-01 00:20:34");
}

TEST(SqlAcaoInsert, PostgresToMssqlOverOdbcGoesInArraysOf1000) {
  VC_REQUIRE_PG();
  CriarBancoDestino();
  Exec(IdPg2, CriarDestino);
  TSqlRun run;
  SelectInsert(run, 2500, IdMssql);
  ASSERT_EQ(run.Executar(), "");
  // Over ODBC the same 2500 rows go as arrays of at most 1000: 1000, 1000 and 500.
  EXPECT_EQ(run.Tamanhos(IdMssql), (std::vector<size_t>{1000, 1000, 500}));
  EXPECT_EQ(Valor(IdPg2, Resumo),
            "2500/3126250/2250/3907812.50/2020-01-01/2020-01-01 00:41:40/nome 999");
}

TEST(SqlAcaoInsert, SQLiteToPostgresAndPostgresToSQLiteRowByRow) {
  VC_REQUIRE_PG();
  CriarBancoDestino();
  TTempDir dir;
  // The SQLite file both runs below open, through the path given to TSqlRun.
  const std::string banco = dir / "lote.db";
  Exec(IdSQLite,
       "CREATE TABLE origem (id INTEGER, nome TEXT, valor NUMERIC(12,2), dia DATE, momento "
       "DATETIME); "
       "INSERT INTO origem VALUES (1, 'um', 1.5, '2024-03-05', '2024-03-05 10:11:12'); "
       "INSERT INTO origem VALUES (2, NULL, NULL, NULL, NULL); "
       "INSERT INTO origem VALUES (3, 'três', -2, '2024-12-31', '2024-12-31 23:59:59'); "
       "CREATE TABLE sqlt_dst (id INTEGER, nome TEXT, valor NUMERIC(12,2), dia DATE, momento "
       "DATETIME)",
       banco);
  Exec(IdPg2, CriarDestino);
  {
    TSqlRun run(banco);
    run.Sql(IdSQLite, TExecutarSqlTipo::estSelect, "SELECT * FROM origem ORDER BY id");
    run.Sql(IdPg2, TExecutarSqlTipo::estInsert, InsertDestino);
    ASSERT_EQ(run.Executar(), "");
    // PostgreSQL takes the three rows, the all-NULL one included, as one array.
    EXPECT_EQ(run.Tamanhos(IdPg2), (std::vector<size_t>{3}));
  }
  EXPECT_EQ(Valor(IdPg2, "SELECT string_agg(id || '|' || coalesce(nome, '-') || '|' || "
                         "coalesce(valor::text, '-') || '|' || "
                         "coalesce(dia::text, '-') || '|' || coalesce(momento::text, '-'), ';' "
                         "ORDER BY id) FROM sqlt_dst"),
            "1|um|1.50|2024-03-05|2024-03-05 10:11:12;2|-|-|-|-;3|três|-2.00|2024-12-31|2024-12-31 "
            "23:59:59");
  {
    TSqlRun run(banco);
    run.Sql(IdPg2, TExecutarSqlTipo::estSelect, "SELECT * FROM sqlt_dst ORDER BY id");
    run.Sql(IdSQLite, TExecutarSqlTipo::estInsert, InsertDestino);
    ASSERT_EQ(run.Executar(), "");
    // SQLite receives one execution per row, so three executions of one row each.
    EXPECT_EQ(run.Tamanhos(IdSQLite), (std::vector<size_t>{1, 1, 1}));
  }
  // Read back as text, so dia shows the form PostgreSQL sent.
  EXPECT_EQ(Valor(IdSQLite,
                  "SELECT group_concat(id || '|' || coalesce(nome, '-') || '|' || coalesce(dia, "
                  "'-'), ';') FROM sqlt_dst",
                  banco),
            "1|um|2024-03-05;2|-|-;3|três|2024-12-31");
}

TEST(SqlAcaoInsert, ParameterWithoutAColumnEndsTheActionBeforeAnyRow) {
  VC_REQUIRE_PG();
  CriarBancoDestino();
  Exec(IdPg2, CriarDestino);
  TSqlRun run;
  run.Sql(IdPg, TExecutarSqlTipo::estSelect, "SELECT 1 AS id");
  run.Sql(IdPg2, TExecutarSqlTipo::estInsert,
          "INSERT INTO sqlt_dst (id, nome) VALUES (:id, :apelido)");
  EXPECT_EQ(run.Executar(), "Campo 'apelido' não encontrado.");
  // The missing :apelido column fails the action before any execution reaches the back end: no
  // sizes are recorded and the table stays empty.
  EXPECT_TRUE(run.Tamanhos(IdPg2).empty());
  EXPECT_EQ(Valor(IdPg2, "SELECT count(*) FROM sqlt_dst"), "0");
}

TEST(SqlAcaoInsert, FailingInsertRollsBackItsOwnTransaction) {
  VC_REQUIRE_PG();
  CriarBancoDestino();
  // Each round recreates the table and seeds id 1500, which collides with generated row 1500.
  for (std::int64_t destino : {IdPg2, IdMssql}) {
    SCOPED_TRACE(destino);
    Exec(IdPg2, CriarDestino);
    Exec(IdPg2, "INSERT INTO sqlt_dst (id, nome) VALUES (1500, 'já existe')");
    TSqlRun run;
    SelectInsert(run, 2500, destino);
    const std::string erro = run.Executar();
    EXPECT_NE(erro.find("sqlt_dst_pkey"), std::string::npos) << erro;
    // Only the seeded row is left: rows already inserted before the conflict went back with the
    // action's own transaction.
    EXPECT_EQ(Valor(IdPg2, "SELECT count(*) || '/' || max(nome) FROM sqlt_dst"), "1/já existe");
    if (destino == IdMssql) {
      // Over ODBC, row 1500 falls in the second array (rows 1001 to 2000), so the third array of
      // 500 never reaches the back end.
      EXPECT_EQ(run.Tamanhos(destino), (std::vector<size_t>{1000, 1000}));
    }
  }
}

TEST(SqlAcaoInsert, InsertInsideAnExplicitTransactionLeavesItToTheCaller) {
  VC_REQUIRE_PG();
  CriarBancoDestino();
  Exec(IdPg2, CriarDestino);
  TSqlRun run;
  // The process connection is IdPg2, the one the insert writes to, so the transaction actions act
  // on that same connection.
  run.Processo.SetIdConexao(IdPg2);
  auto& select = run.Sql(IdPg, TExecutarSqlTipo::estSelect, SelectOrigem);
  run.Sql(IdPg2, TExecutarSqlTipo::estInsert, InsertDestino);
  auto& marcador = run.Sql(IdPg2, TExecutarSqlTipo::estUpdate,
                           "INSERT INTO sqlt_dst (id, nome) VALUES (99999, 'marcador')");
  // Added only to get the action objects; they are called by hand below.
  auto& iniciar = run.Add<TProcessoAcaoIniciarTransacao>();
  auto& comitar = run.Add<TProcessoAcaoComitarTransacao>();
  TProcessoManager& m = run.M();
  TDbConnection& conexao = m.GetConexao(IdPg2);

  // The actions are called one by one, as the executor would, to look between them.
  iniciar.Executar(m);
  // The marker row goes in first, inside the transaction, so it also waits for the commit.
  marcador.Executar(m);
  m.SetVariavel("N", "10");
  select.Executar(m); // joins: the rows wait for the caller's commit
  EXPECT_TRUE(conexao.InTransaction());
  // Valor opens a fresh connection, which sees neither the marker nor the 10 rows until they are
  // committed.
  EXPECT_EQ(Valor(IdPg2, "SELECT count(*) FROM sqlt_dst"), "0");

  m.SetVariavel("N", "20"); // rows 1 to 10 are there already: the array fails
  // Called directly rather than through the run, so the insert's failure escapes as EDatabase.
  EXPECT_THROW(select.Executar(m), EDatabase);
  EXPECT_TRUE(conexao.InTransaction()) << "the failed insert must not end the caller's transaction";
  comitar.Executar(m);
  EXPECT_FALSE(conexao.InTransaction());
  // 11 = the 10 rows of the first call plus the marker (id 99999). None of the second call's 20
  // rows remain.
  EXPECT_EQ(Valor(IdPg2, "SELECT count(*) || '/' || max(id) FROM sqlt_dst"), "11/99999");
}

// An insert on the select's own connection. With no transaction open there the rows come
// through a second session (another backend) carrying what SET changed in the run's
// session, before and after a change; with temporary tables in the session, inside a
// transaction, or with a variable of the session's own the select needs, the connection
// reads them itself.
TEST(SqlAcaoInsert, SameConnectionReadsThroughASecondSessionThatSeesTheSame) {
  VC_REQUIRE_PG();
  struct TCaso {
    const char* Nome;
    const char* Antes;
    bool Transacao;
    const char* Propria; // the select's column "propria"
    const char* Esperado;
  };
  // Antes runs first on IdPg, and Transacao wraps every action in a transaction. Esperado joins
  // the row count, the distinct marca texts, propria, and whether every row was read in a backend
  // other than the one that wrote it.
  const TCaso casos[] = {
      {"second session", "SELECT 1", false, "NULL::text",
       "6/2024-01-01 09:00:00-03,2024-01-01 21:00:00+09//true"},
      {"temporary table", "CREATE TEMP TABLE sqlt_tmp (x int)", false, "NULL::text",
       "6/2024-01-01 09:00:00-03,2024-01-01 21:00:00+09//false"},
      {"transaction", "SELECT 1", true, "NULL::text",
       "6/2024-01-01 09:00:00-03,2024-01-01 21:00:00+09//false"},
      {"own variable", "SET vc.marca = 'propria'", false, "current_setting('vc.marca', true)",
       "6/2024-01-01 09:00:00-03,2024-01-01 21:00:00+09/propria/false"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // gravador defaults to the pid of the inserting backend and leitor carries the select's, so
    // leitor <> gravador shows that a second session read the rows.
    Exec(IdPg, "DROP TABLE IF EXISTS sqlt_mesma; CREATE TABLE sqlt_mesma (id int, marca text, "
               "propria text, leitor int, gravador int DEFAULT pg_backend_pid())");
    TSqlRun run;
    run.Sql(IdPg, TExecutarSqlTipo::estUpdate, caso.Antes);
    if (caso.Transacao) run.Add<TProcessoAcaoIniciarTransacao>();
    // The SET before each select must reach the reading session. 12:00 UTC reads 09:00-03 in the
    // first zone and 21:00+09 in the second, and two zones times three rows give the count 6.
    for (const char* zona : {"America/Sao_Paulo", "Asia/Tokyo"}) {
      run.Sql(IdPg, TExecutarSqlTipo::estUpdate, std::string("SET TimeZone = '") + zona + "'");
      run.Sql(
          IdPg, TExecutarSqlTipo::estSelect,
          std::string("SELECT g AS id, (TIMESTAMPTZ '2024-01-01 12:00:00+00')::text AS marca, ") +
              caso.Propria +
              " AS propria, pg_backend_pid() AS leitor "
              "FROM generate_series(1, 3) g");
      run.Sql(IdPg, TExecutarSqlTipo::estInsert,
              "INSERT INTO sqlt_mesma (id, marca, propria, leitor) "
              "VALUES (:id, :marca, :propria, :leitor)");
    }
    if (caso.Transacao) run.Add<TProcessoAcaoComitarTransacao>();
    ASSERT_EQ(run.Executar(), "");
    EXPECT_EQ(Valor(IdPg, "SELECT count(*) || '/' || string_agg(DISTINCT marca, ',' ORDER BY "
                          "marca) || '/' || coalesce(max(propria), '') || '/' || "
                          "bool_and(leitor <> gravador) FROM sqlt_mesma"),
              caso.Esperado);
  }
}

TEST(SqlAcaoInsert, OdbcSourceToCsvFileAndIntoPostgres) {
  VC_REQUIRE_PG();
  CriarBancoDestino();
  // Written through IdPg2, so the ODBC source IdMssql, which points at the same database, finds
  // the table.
  Exec(IdPg2,
       "DROP TABLE IF EXISTS sqlt_odbc; "
       "CREATE TABLE sqlt_odbc (id int, nome varchar(20), valor numeric(10,2), dia date, momento "
       "timestamp); "
       "INSERT INTO sqlt_odbc VALUES (1, 'a\"b', 1.50, '2024-03-05', '2024-03-05 00:00:00'), "
       "(2, NULL, NULL, NULL, NULL)");
  Exec(IdPg, CriarDestino);
  TTempDir dir;
  TSqlRun run;
  auto& select =
      run.Sql(IdMssql, TExecutarSqlTipo::estSelect, "SELECT * FROM sqlt_odbc ORDER BY id");
  // Saving the file does not replace the insert: the same rows go both to the file and to IdPg.
  select.SetSalvarArquivo(true);
  select.SetNomeArquivo(dir / "odbc.csv");
  run.Sql(IdPg, TExecutarSqlTipo::estInsert, InsertDestino);
  ASSERT_EQ(run.Executar(), "");
  // Timestamps reach ODBC as date-times: always with their time, NULL as the zero date.
  EXPECT_EQ(ReadFileBytes(dir / "odbc.csv"), "1;\"a\\\"b\";1.5;2024-03-05;2024-03-05 00:00:00\r\n"
                                             "2;;0;1899-12-30;1899-12-30 00:00:00\r\n");
  // Both rows reach PostgreSQL in one execution.
  EXPECT_EQ(run.Tamanhos(IdPg), (std::vector<size_t>{2}));
  // Unlike the file, the destination keeps the NULLs, and the quote inside the name arrives
  // unescaped.
  EXPECT_EQ(Valor(IdPg, "SELECT string_agg(id || '|' || coalesce(nome, '-') || '|' || "
                        "coalesce(valor::text, '-') || '|' || "
                        "coalesce(dia::text, '-') || '|' || coalesce(momento::text, '-'), ';' "
                        "ORDER BY id) FROM sqlt_dst"),
            "1|a\"b|1.50|2024-03-05|2024-03-05 00:00:00;2|-|-|-|-");
}
