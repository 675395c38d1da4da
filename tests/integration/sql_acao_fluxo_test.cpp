// Selects whose rows only flow onward (CSV file, batch insert into another connection),
// read in blocks in one pass: the same file and table as the whole-result road, the old
// file kept when the select fails half-way, the file complete when the insert fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "execucao/ubGravadorHistorico.h"
#include "sql_support.h"

using namespace vc;
using namespace vc::test;

namespace {

// Every tenth row has a NULL name; 25000 rows give five blocks of 5000.
const char* const Origem =
    "SELECT i AS id, CASE WHEN mod(i, 10) = 0 THEN NULL ELSE 'nome ' || i || ' ção' END AS "
    "nome, (i * 1.25)::numeric(12,2) AS valor, DATE '1960-01-01' + mod(i, 1000) AS dia, "
    "TIMESTAMP '1969-12-31 23:00:00' + i * interval '1 second' AS momento "
    "FROM generate_series(1, 25000) i ORDER BY i";

const char* const Destino = "DROP TABLE IF EXISTS sqlt_fluxo; CREATE TABLE sqlt_fluxo (id int "
                            "PRIMARY KEY, nome text, valor numeric(12,2), dia date, momento "
                            "timestamp)";

const char* const Insert = "INSERT INTO sqlt_fluxo (id, nome, valor, dia, momento) VALUES (:id, "
                           ":nome, :valor, :dia, :momento)";

const char* const Resumo = "SELECT count(*) || '/' || sum(id) || '/' || count(nome) || '/' || "
                           "sum(valor) || '/' || min(dia) || '/' || max(momento) FROM sqlt_fluxo";

// Sorted directory listing, used to show no temporary file is left beside the outputs.
std::vector<std::string> Sobras(const std::filesystem::path& APasta) {
  std::vector<std::string> nomes;
  for (const auto& e : std::filesystem::directory_iterator(APasta))
    nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

} // namespace

TEST(SqlAcaoFluxo, FileAndInsertInOnePassMatchTheWholeResultRoad) {
  VC_REQUIRE_PG();
  CriarBancoDestino();
  TTempDir dir, pastaHistorico;
  const std::string historico = pastaHistorico / "historico.db";
  std::string resumo[2];
  for (int k = 0; k < 2; ++k) {
    // The destination table is recreated empty for each road.
    Exec(IdPg2, Destino);
    TSqlRun run;
    auto& select = run.Sql(IdPg, TExecutarSqlTipo::estSelect, Origem);
    select.SetSalvarArquivo(true);
    select.SetCsvCabecalho(true);
    select.SetNomeArquivo(dir / ("r" + std::to_string(k) + ".csv"));
    // An array variable needs every row at once: the whole-result road.
    select.SetVariaveis(k == 0 ? "primeiro" : "primeiro, ids[]");
    run.Sql(IdPg2, TExecutarSqlTipo::estInsert, Insert);
    TGravadorHistorico gravador(run.Processo, TOrigemExecucao::oeLinhaComando, historico);
    gravador.Acompanhar(run.M());
    ASSERT_EQ(run.Executar(), "");
    // The second argument differs from the failing test's Concluir call, which passes 1.
    gravador.Concluir(run.M(), 0);
    std::string primeiro;
    EXPECT_TRUE(run.M().GetVariavel("primeiro", primeiro));
    EXPECT_EQ(primeiro, "1");
    // 25000 rows arrive at the insert as five batches of 5000.
    EXPECT_EQ(run.Tamanhos(IdPg2), (std::vector<size_t>{5000, 5000, 5000, 5000, 5000}));
    resumo[k] = Valor(IdPg2, Resumo);
  }
  // Here sum(id) = 25000 × 25001 / 2 = 312512500; 2500 NULL names leave 22500; sum(valor) = 1.25 ×
  // 312512500; 25000 seconds after 23:00 is 05:56:40.
  EXPECT_EQ(resumo[0], "25000/312512500/22500/390640625.00/1960-01-01/1970-01-01 05:56:40");
  EXPECT_EQ(resumo[0], resumo[1]);
  const std::string arquivo = ReadFileBytes(dir / "r0.csv");
  EXPECT_EQ(arquivo, ReadFileBytes(dir / "r1.csv"));
  const std::string inicio =
      "id;nome;valor;dia;momento\r\n1;nome 1 \xe7\xe3o;1.25;1960-01-02;1969-12-31 23:00:01\r\n";
  EXPECT_EQ(arquivo.compare(0, inicio.size(), inicio), 0) << arquivo.substr(0, 200);
  // Only the two outputs remain: no temporary files from streaming.
  EXPECT_EQ(Sobras(dir.Path()), (std::vector<std::string>{"r0.csv", "r1.csv"}));
  // Both roads give the history the same figures, the insert on its own row.
  THistoricoBanco banco(historico);
  const auto execucoes = banco.Execucoes(0, 10);
  ASSERT_EQ(execucoes.size(), 2u);
  for (const THistoricoExecucao& e : execucoes) {
    const auto acoes = banco.Acoes(e.Id);
    ASSERT_EQ(acoes.size(), 2u);
    // The select records rows read; the insert records rows written and reads none, whichever road
    // produced the rows.
    EXPECT_EQ(acoes[0].Figuras[size_t(TFiguraAcao::faLinhasLidas)], 25000);
    EXPECT_EQ(acoes[1].Figuras[size_t(TFiguraAcao::faLinhasGravadas)], 25000);
    EXPECT_EQ(acoes[1].Figuras[size_t(TFiguraAcao::faLinhasLidas)], 0);
  }
}

TEST(SqlAcaoFluxo, SelectFailingHalfWayKeepsTheOldFile) {
  VC_REQUIRE_PG();
  TTempDir dir;
  WriteFileBytes(dir / "saida.csv", "antigo\r\n");
  TSqlRun run;
  auto& select = run.Sql(IdPg, TExecutarSqlTipo::estSelect,
                         "SELECT i, 1 / (i - 15000) AS q FROM generate_series(1, 20000) i");
  select.SetSalvarArquivo(true);
  select.SetNomeArquivo(dir / "saida.csv");
  const std::string erro = run.Executar();
  EXPECT_NE(erro.find("division by zero"), std::string::npos) << erro;
  // The old file is untouched and no partial file remains, so output only replaces the file once
  // the select completes.
  EXPECT_EQ(ReadFileBytes(dir / "saida.csv"), "antigo\r\n");
  EXPECT_EQ(Sobras(dir.Path()), (std::vector<std::string>{"saida.csv"}));
}

// The server stores each batch while the next one is read: a batch's error still names
// its row, and the rows read stop at the failing batch, in the first, a middle and the last.
TEST(SqlAcaoFluxo, InsertFailingHalfWayStillLeavesTheWholeFile) {
  VC_REQUIRE_PG();
  CriarBancoDestino();
  struct TCaso {
    int Id;
    const char* Linha;
    std::int64_t Lidas;
  };
  // Batches of 5000: id 12345 is row 2345 of the third batch, so 15000 rows are read. Id 3 fails
  // in the first (5000), and 24999 is row 4999 of the last (25000).
  for (const TCaso c :
       {TCaso{12345, "[linha 2345 do array]", 15000}, TCaso{3, "[linha 3 do array]", 5000},
        TCaso{24999, "[linha 4999 do array]", 25000}}) {
    SCOPED_TRACE(c.Id);
    Exec(IdPg2, Destino);
    // The pre-inserted id collides with the primary key when that row's batch is stored.
    Exec(IdPg2, "INSERT INTO sqlt_fluxo (id) VALUES (" + std::to_string(c.Id) + ")");
    TTempDir dir, pastaHistorico;
    TSqlRun run;
    auto& select = run.Sql(IdPg, TExecutarSqlTipo::estSelect, Origem);
    select.SetSalvarArquivo(true);
    select.SetNomeArquivo(dir / "saida.csv");
    run.Sql(IdPg2, TExecutarSqlTipo::estInsert, Insert);
    TGravadorHistorico gravador(run.Processo, TOrigemExecucao::oeLinhaComando,
                                pastaHistorico / "historico.db");
    gravador.Acompanhar(run.M());
    const std::string erro = run.Executar();
    gravador.Concluir(run.M(), 1);
    EXPECT_NE(erro.find("sqlt_fluxo_pkey"), std::string::npos) << erro;
    EXPECT_NE(erro.find(c.Linha), std::string::npos) << erro;
    // Only the pre-inserted row remains, so the failed insert's batches are rolled back together.
    EXPECT_EQ(Valor(IdPg2, "SELECT count(*) FROM sqlt_fluxo"), "1") << "its own transaction";
    const std::string arquivo = ReadFileBytes(dir / "saida.csv");
    // No header and no embedded newlines, so 25000 line ends mean every row was written despite
    // the insert failure.
    EXPECT_EQ(std::count(arquivo.begin(), arquivo.end(), '\n'), 25000);
    // Row 25000 has a NULL name (empty field), valor 25000 × 1.25 = 31250, and mod(25000, 1000) =
    // 0 days.
    const std::string fim = "\n25000;;31250;1960-01-01;1970-01-01 05:56:40\r\n";
    ASSERT_GT(arquivo.size(), fim.size());
    EXPECT_EQ(arquivo.substr(arquivo.size() - fim.size()), fim);
    THistoricoBanco banco(pastaHistorico / "historico.db");
    const auto execucoes = banco.Execucoes(0, 10);
    ASSERT_EQ(execucoes.size(), 1u);
    const auto acoes = banco.Acoes(execucoes[0].Id);
    ASSERT_GE(acoes.size(), 1u);
    // Rows read stop at the end of the failing batch, as the case table lists.
    EXPECT_EQ(acoes[0].Figuras[size_t(TFiguraAcao::faLinhasLidas)], c.Lidas);
  }
}
