// CSV files of the SQL action and its hand-over to CSV transmissions and e-mails, against
// the real PostgreSQL and SQLite.

#include <gtest/gtest.h>

#include <filesystem>

#include "sql_support.h"

using namespace vc;
using namespace vc::test;

namespace {

// The rows cover an embedded quote, a separator inside text, CRLF inside text, an empty string, a
// row of NULLs, tiny and huge floats, 17-digit numerics and fractional seconds. Each is a case the
// expected CSV pins down.
void CriarTabelaCsv() {
  Exec(IdPg,
       "DROP TABLE IF EXISTS sqlt_csv; "
       "CREATE TABLE sqlt_csv (id int, nome text, valor numeric(24,4), taxa float8, dia date, "
       "momento timestamp, ok boolean, livre varchar(40)); "
       "INSERT INTO sqlt_csv VALUES "
       "(1, 'ab\"c', 1234.5000, 0.1, '2024-03-05', '2024-03-05 10:11:12.345', true, 'a;b'), "
       "(2, NULL, NULL, NULL, NULL, NULL, NULL, 'ação € 日本'), "
       "(3, '', -0.0010, 1e20, '0099-01-02', '2024-03-05 00:00:00', false, E'x\\r\\ny'), "
       "(4, 'z', 12345678901234567.8, 1e-5, '2024-02-29', '1999-12-31 23:59:59.9999', true, '')");
}

// A select that saves its CSV into AArquivo.
TProcessoAcaoExecutarSQL& SelectArquivo(TSqlRun& ARun, const std::string& ASql,
                                        const std::string& AArquivo) {
  // The action is owned by ARun; the returned reference lets the caller set more CSV options.
  auto& acao = ARun.Sql(IdPg, TExecutarSqlTipo::estSelect, ASql);
  acao.SetSalvarArquivo(true);
  acao.SetNomeArquivo(AArquivo);
  return acao;
}

// Consumers whose Executar is watched (the real ones reach the network).
template <typename TBase> class TEspiao : public TBase {
public:
  std::function<void(TProcessoManager&)> Corpo;
  int Chamadas = 0;
  // Replaces the base Executar entirely: the real consumer never runs. Only the call count and the
  // optional Corpo remain.
  void Executar(TProcessoManager& AProcessoManager) override {
    ++Chamadas;
    if (Corpo) Corpo(AProcessoManager);
  }
};

struct TTransmitirCsv : TEspiao<TProcessoAcaoTransmitir> {
  // Only consumers whose content kind is CSV receive the select's text, so the spies set it on
  // construction.
  TTransmitirCsv() { SetTransmitirConteudo(TTransmitirConteudo::ttCsv); }
};
struct TEmailCsv : TEspiao<TProcessoAcaoEnviarEmail> {
  TEmailCsv() { SetConteudo(TEnviarEmailConteudo::eecCsv); }
};

} // namespace

TEST(SqlAcaoCsv, FileHoldsEveryRuleOfTheTextByteForByte) {
  VC_REQUIRE_PG();
  CriarTabelaCsv();
  TTempDir dir;
  TSqlRun run;
  WriteFileBytes(dir / "saida.csv", std::string(5000, 'v')); // replaced, not appended to
  auto& acao = SelectArquivo(run, "SELECT * FROM sqlt_csv ORDER BY id", dir / "saida.csv");
  acao.SetCsvCabecalho(true);
  // A column PostgreSQL sends only as text brings the whole result as text: same CSV.
  auto& texto = SelectArquivo(run, "SELECT *, interval '1 day' AS extra FROM sqlt_csv ORDER BY id",
                              dir / "texto.csv");
  texto.SetCsvCabecalho(true);
  // An empty string from Executar means every action succeeded.
  ASSERT_EQ(run.Executar(), "");
  // Nulls render by type: numeric and float as 0, date as 1899-12-30, timestamp and boolean as
  // empty. Fractional seconds are dropped, and the 17-digit numeric keeps 15 significant digits in
  // E notation.
  EXPECT_EQ(ReadFileBytes(dir / "saida.csv"),
            "id;nome;valor;taxa;dia;momento;ok;livre\r\n"
            "1;\"ab\\\"c\";1234.5;0.1;2024-03-05;2024-03-05 10:11:12;True;a;b\r\n"
            "2;;0;0;1899-12-30;;;a\xe7\xe3o \x80 ??\r\n"
            "3;;-0.001;1E20;0099-01-02;2024-03-05;False;x\r\ny\r\n"
            "4;z;1.23456789012346E16;1E-5;2024-02-29;1999-12-31 23:59:59;True;\r\n");
  // The same text plus the extra interval column, so the text-only result path formats every
  // column as the typed path does.
  EXPECT_EQ(ReadFileBytes(dir / "texto.csv"),
            "id;nome;valor;taxa;dia;momento;ok;livre;extra\r\n"
            "1;\"ab\\\"c\";1234.5;0.1;2024-03-05;2024-03-05 10:11:12;True;a;b;1 day\r\n"
            "2;;0;0;1899-12-30;;;a\xe7\xe3o \x80 ??;1 day\r\n"
            "3;;-0.001;1E20;0099-01-02;2024-03-05;False;x\r\ny;1 day\r\n"
            "4;z;1.23456789012346E16;1E-5;2024-02-29;1999-12-31 23:59:59;True;;1 day\r\n");
}

TEST(SqlAcaoCsv, AlwaysQuotedTextsAndSeparatorFromAVariable) {
  VC_REQUIRE_PG();
  CriarTabelaCsv();
  TTempDir dir;
  TSqlRun run;
  // The separator can be several characters and come from a variable. "%sep%" expands to "|;".
  run.M().SetVariavel("sep", "|;");
  run.M().SetVariavel("PASTA", dir.Path().string());
  auto& acao = SelectArquivo(run, "SELECT id, nome, livre FROM sqlt_csv WHERE id <> 2 ORDER BY id",
                             "%PASTA%/aspas.csv");
  acao.SetCsvAlwaysQuoteString(true);
  acao.SetCsvSeparadorValor("%sep%");
  acao.SetCsvCabecalho(true);
  ASSERT_EQ(run.Executar(), "");
  // Only text columns are quoted, including empty ones (""). Ids and the header stay bare; an
  // embedded quote is still written with a backslash.
  EXPECT_EQ(ReadFileBytes(dir / "aspas.csv"), "id|;nome|;livre\r\n"
                                              "1|;\"ab\\\"c\"|;\"a;b\"\r\n"
                                              "3|;\"\"|;\"x\r\ny\"\r\n"
                                              "4|;\"z\"|;\"\"\r\n");
}

TEST(SqlAcaoCsv, DateTimeKindsAndNullsFromSQLite) {
  TTempDir dir;
  const std::string banco = dir / "csv.db";
  Exec(IdSQLite,
       "CREATE TABLE t (id INTEGER, quando DATETIME, dia DATE, preco REAL, nome TEXT); "
       "INSERT INTO t VALUES (1, '2024-03-05 10:11:12.999', '2024-03-05', 2.5, 'um'); "
       "INSERT INTO t VALUES (2, NULL, NULL, NULL, NULL)",
       banco);
  // The run is opened on the SQLite file just filled above.
  TSqlRun run(banco);
  auto& acao = run.Sql(IdSQLite, TExecutarSqlTipo::estSelect, "SELECT * FROM t ORDER BY id");
  acao.SetSalvarArquivo(true);
  acao.SetNomeArquivo(dir / "lite.csv");
  acao.SetCsvAlwaysQuoteString(true);
  ASSERT_EQ(run.Executar(), "");
  // The time 10:11:12.999 is truncated to 10:11:12, not rounded. SQLite NULLs become the
  // 1899-12-30 date, 0 and a quoted empty string.
  EXPECT_EQ(ReadFileBytes(dir / "lite.csv"), "1;2024-03-05 10:11:12;2024-03-05;2.5;\"um\"\r\n"
                                             "2;1899-12-30 00:00:00;1899-12-30;0;\"\"\r\n");
}

TEST(SqlAcaoCsv, EmptyResultWithoutHeaderGivesAnEmptyFile) {
  VC_REQUIRE_PG();
  TTempDir dir;
  TSqlRun run;
  WriteFileBytes(dir / "vazio.csv", "antigo");
  SelectArquivo(run, "SELECT 1 AS a WHERE false", dir / "vazio.csv");
  ASSERT_EQ(run.Executar(), "");
  // No rows and no header still replace "antigo" with an empty file.
  EXPECT_EQ(ReadFileBytes(dir / "vazio.csv"), "");
}

TEST(SqlAcaoCsv, MissingFolderFailsAndIsNotCreated) {
  VC_REQUIRE_PG();
  TTempDir dir;
  TSqlRun run;
  SelectArquivo(run, "SELECT 1", dir / "nao_existe/x.csv");
  const std::string erro = run.Executar();
  EXPECT_NE(erro.find("Não foi possível criar o arquivo"), std::string::npos) << erro;
  EXPECT_NE(erro.find("nao_existe/x.csv"), std::string::npos) << erro;
  // The action must not create missing folders on its own.
  EXPECT_FALSE(std::filesystem::exists(dir / "nao_existe"));
}

TEST(SqlAcaoCsv, FileHoldsEveryRowAfterArraysAndTheConsumerGetsTheSameText) {
  VC_REQUIRE_PG();
  TTempDir dir;
  TSqlRun run;
  auto& select =
      SelectArquivo(run, "SELECT n, 'v' || n AS v FROM generate_series(1, 3) n", dir / "todos.csv");
  // An array variable forces the whole-result path; the file and the consumer must still get all
  // three rows.
  select.SetVariaveis("numeros[]");
  auto& consumidor = run.Add<TTransmitirCsv>();
  std::string recebido;
  consumidor.Corpo = [&](TProcessoManager& m) { recebido = m.RequestContent(); };
  ASSERT_EQ(run.Executar(), "");
  EXPECT_EQ(run.M().GetArrayVariavelLength("numeros"), 3);
  EXPECT_EQ(ReadFileBytes(dir / "todos.csv"), "1;v1\r\n2;v2\r\n3;v3\r\n");
  EXPECT_EQ(recebido, "1;v1\r\n2;v2\r\n3;v3\r\n");
}

TEST(SqlAcaoCsv, CsvConsumersRunOnceFromTheSelectWithTheText) {
  VC_REQUIRE_PG();
  // Round 0 uses a transmit consumer, round 1 an e-mail consumer; each gets a fresh run.
  for (int tipo = 0; tipo < 2; ++tipo) {
    TSqlRun run;
    auto& select = run.Sql(IdPg, TExecutarSqlTipo::estSelect,
                           "SELECT n, n * 2 AS dobro FROM generate_series(1, 2) n", "primeiro");
    select.SetCsvCabecalho(true);
    TEspiao<TProcessoAcaoTransmitir>* t = nullptr;
    TEspiao<TProcessoAcaoEnviarEmail>* e = nullptr;
    std::string recebido;
    auto corpo = [&](TProcessoManager& m) { recebido = m.RequestContent(); };
    if (tipo == 0)
      (t = &run.Add<TTransmitirCsv>())->Corpo = corpo;
    else
      (e = &run.Add<TEmailCsv>())->Corpo = corpo;
    ASSERT_EQ(run.Executar(), "");
    EXPECT_EQ(t ? t->Chamadas : e->Chamadas, 1);
    EXPECT_EQ(recebido, "n;dobro\r\n1;2\r\n2;4\r\n");
    // The manager's request content is cleared once the consumer has run.
    EXPECT_EQ(run.M().RequestContent(), "");
  }
}

TEST(SqlAcaoCsv, FailingConsumerFailsTheRunAndClearsTheContent) {
  VC_REQUIRE_PG();
  TSqlRun run;
  run.Sql(IdPg, TExecutarSqlTipo::estSelect, "SELECT 1");
  // The consumer sees the select's text, then throws; the exception text becomes the run's error.
  run.Add<TEmailCsv>().Corpo = [](TProcessoManager& m) {
    EXPECT_EQ(m.RequestContent(), "1\r\n");
    throw Exception("falha no envio");
  };
  bool depois = false;
  // This spy is added after the failing consumer, so it staying false shows no later action ran.
  run.Espiar([&](TProcessoManager&) { depois = true; });
  EXPECT_EQ(run.Executar(), "falha no envio");
  EXPECT_EQ(run.M().RequestContent(), "");
  EXPECT_FALSE(depois);
}

TEST(SqlAcaoCsv, ConsumerNotDirectlyAfterTheSelectNeverRuns) {
  VC_REQUIRE_PG();
  TSqlRun run;
  run.Sql(IdPg, TExecutarSqlTipo::estSelect, "SELECT 1");
  bool meio = false;
  // Sitting between the select and the consumer, it sees no CSV text. The consumer behind it is
  // then never called.
  run.Espiar([&](TProcessoManager& m) {
    meio = true;
    EXPECT_EQ(m.RequestContent(), "");
  });
  auto& consumidor = run.Add<TTransmitirCsv>();
  ASSERT_EQ(run.Executar(), "");
  EXPECT_TRUE(meio);
  EXPECT_EQ(consumidor.Chamadas, 0);
}
