// Stored processes with SQL actions run by the built program, as a scheduler starts it:
// a select saved as a CSV file and copied into another database, and a failing insert.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestProcessos.h"
#include "TestProgram.h"
#include "base/uAnsi.h"
#include "sql_support.h"
#include "store/ubConnection.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

// The program's folder: settings, connection definitions ("ORIGEM" and "DESTINO" on the
// test PostgreSQL), the named connections 1 and 2 and the processes.
void Configurar(const fs::path& ACasa, const std::string& AArquivoCsv) {
  const std::string base = "DriverID=PG\nServer=" + ServiceValue("PG_HOST") +
                           "\nPort=" + ServiceValue("PG_PORT") +
                           "\nUser_Name=" + ServiceValue("PG_USER") + "\n";
  ConfigureProgramFolder(
      ACasa, 7,
      "[ORIGEM]\n" + base + "Database=" + BancoOrigem() + "\n\n[DESTINO]\n" + base +
          "Database=" + BancoDestino() + "\n",
      [&](TSession& s) {
        for (const char* nome : {"ORIGEM", "DESTINO"}) {
          auto c = std::make_unique<TConnection>();
          c->SetName(nome);
          s.SalvarConnection(c);
        }
        using E = TExecutarSqlTipo;
        TProcessoTeste("ExportarSql")
            .Conexao(1)
            .SetarVariavel("SEP", "|")
            .Sql(1, E::estSelect, "SELECT id, nome, valor, dia FROM sqlt_prog ORDER BY id",
                 [&](auto& a) {
                   a.SetSalvarArquivo(true);
                   a.SetNomeArquivo(AArquivoCsv);
                   a.SetCsvCabecalho(true);
                   a.SetCsvSeparadorValor("%SEP%");
                 })
            .Sql(2, E::estInsert,
                 "INSERT INTO sqlt_prog_dst (id, nome, valor, dia) "
                 "VALUES (:Id, :NOME, :valor, :Dia)")
            .Salvar(s);

        TProcessoTeste("ExportarGrande")
            .Conexao(1)
            .Sql(1, E::estSelect,
                 "SELECT g AS id, repeat('x', 20) AS texto FROM generate_series(1, 20000) g",
                 [&](auto& a) {
                   a.SetSalvarArquivo(true);
                   a.SetNomeArquivo(AArquivoCsv);
                 })
            .Salvar(s);

        // The server ends the run's connection between its first and its last query.
        TProcessoTeste("Derrubada")
            .Conexao(1)
            .Sql(1, E::estSelect, "SELECT pg_backend_pid()",
                 [](auto& a) { a.SetVariaveis("PIDALVO"); })
            .Sql(2, E::estSelect, "SELECT pg_terminate_backend(%PIDALVO%, 10000)")
            .Sql(1, E::estSelect, "SELECT 1")
            .Salvar(s);
        TProcessoTeste("Simples").Conexao(1).Sql(1, E::estSelect, "SELECT 1").Salvar(s);

        TProcessoTeste("FalhaSql")
            .Conexao(1)
            .Sql(1, E::estSelect, "SELECT 1 AS id")
            .Sql(2, E::estInsert, "INSERT INTO sqlt_prog_dst (id, nome) VALUES (:id, :apelido)")
            .Salvar(s);
      });
}

} // namespace

TEST(SqlAcaoPrograma, StoredProcessesRunThroughTheProgram) {
  VC_REQUIRE_PG();
  CriarBancoDestino();
  Exec(IdPg, "DROP TABLE IF EXISTS sqlt_prog; "
             "CREATE TABLE sqlt_prog (id int, nome text, valor numeric(10,2), dia date); "
             "INSERT INTO sqlt_prog VALUES (1, 'José \"Zé\"', 10.50, '2024-03-05'), (2, NULL, "
             "NULL, NULL)");
  Exec(IdPg2, "DROP TABLE IF EXISTS sqlt_prog_dst; "
              "CREATE TABLE sqlt_prog_dst (id int, nome text, valor numeric(10,2), dia date)");
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  const std::string csv = outra / "vendas.csv";
  Configurar(casa.Path(), csv);

  TProgramResult r = RunProgram(exe, {"-ExportarSql"}, outra.Path());
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_EQ(ReadFileBytes(csv), "id|nome|valor|dia\r\n"
                                "1|\"Jos\xe9 \\\"Z\xe9\\\"\"|10.5|2024-03-05\r\n"
                                "2||0|1899-12-30\r\n");
  EXPECT_EQ(
      Valor(
          IdPg2,
          "SELECT string_agg(id || '/' || coalesce(nome, '-') || '/' || coalesce(valor::text, '-') "
          "|| '/' || coalesce(dia::text, '-'), ';' ORDER BY id) FROM sqlt_prog_dst"),
      "1/José \"Zé\"/10.50/2024-03-05;2/-/-/-");
  std::string log = AnsiToUtf8(ReadFileBytes(casa / "VarentimConnect.log"));
  EXPECT_NE(log.find("[INFO]: IdConexao: 1\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[INFO]: IdConexao: 2\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;

  // A failed run ends with 9; the log tells why, and nothing was inserted.
  fs::remove(casa / "VarentimConnect.log");
  r = RunProgram(exe, {"-FalhaSql"}, outra.Path());
  EXPECT_EQ(r.ExitCode, 9) << r.Stderr;
  log = AnsiToUtf8(ReadFileBytes(casa / "VarentimConnect.log"));
  EXPECT_NE(log.find("[ERROR]: Campo 'apelido' não encontrado.\r\n"), std::string::npos) << log;
  EXPECT_EQ(Valor(IdPg2, "SELECT count(*) FROM sqlt_prog_dst"), "2");
}

// A CSV file that cannot be written whole (the disk is "full": a file-size limit) leaves the
// old file as it was and no temporary file; the run fails naming the file, and the next
// run writes it.
TEST(SqlAcaoPrograma, CsvFileIsReplacedWholeOrNotAtAll) {
  VC_REQUIRE_PG();
  CriarBancoDestino(); // the test program's two databases exist from here on
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  const std::string csv = outra / "grande.csv";
  Configurar(casa.Path(), csv);
  WriteFileBytes(csv, "arquivo anterior\r\n");

  TProgramOptions limite;
  limite.FileSizeLimit = 64 * 1024;
  TProgramResult r = RunProgram(exe, {"-ExportarGrande"}, outra.Path(), limite);
  EXPECT_EQ(r.ExitCode, 9) << r.Stderr;
  EXPECT_EQ(ReadFileBytes(csv), "arquivo anterior\r\n");
  for (const auto& e : fs::directory_iterator(outra.Path()))
    EXPECT_EQ(e.path().filename(), "grande.csv") << "left behind: " << e.path();
  const std::string log = AnsiToUtf8(ReadFileBytes(casa / "VarentimConnect.log"));
  EXPECT_NE(log.find("[ERROR]: Não foi possível gravar o arquivo \"" + csv + "\""),
            std::string::npos)
      << log;

  r = RunProgram(exe, {"-ExportarGrande"}, outra.Path());
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  const std::string conteudo = ReadFileBytes(csv);
  EXPECT_EQ(std::count(conteudo.begin(), conteudo.end(), '\n'), 20000);
  EXPECT_EQ(conteudo.substr(conteudo.size() - 28), "20000;xxxxxxxxxxxxxxxxxxxx\r\n");
}

// PostgreSQL ends the run's backend between two actions (pg_terminate_backend): the action
// fails naming the server, the run answers 9 without waiting, and the next run works.
TEST(SqlAcaoPrograma, ServerEndingTheRunsConnectionFailsTheRun) {
  VC_REQUIRE_PG();
  CriarBancoDestino();
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  Configurar(casa.Path(), outra / "vendas.csv");

  TProgramOptions prazo;
  prazo.TimeoutSeconds = 60;
  TProgramResult r = RunProgram(exe, {"-Derrubada"}, outra.Path(), prazo);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 9) << r.Stderr;
  const std::string log = AnsiToUtf8(ReadFileBytes(casa / "VarentimConnect.log"));
  EXPECT_NE(log.find("(servidor PostgreSQL " + ServiceValue("PG_HOST") + ":" +
                     ServiceValue("PG_PORT") + ")"),
            std::string::npos)
      << log;

  r = RunProgram(exe, {"-Simples"}, outra.Path(), prazo);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
}
