// Stored processes with SQL actions run by the built program, as a scheduler starts it:
// a select saved as a CSV file and copied into another database, and a failing insert.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestProgram.h"
#include "base/uAnsi.h"
#include "sql_support.h"
#include "store/ubConnection.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<TProcessoAcaoExecutarSQL> AcaoSql(std::int64_t AIdConexao, TExecutarSqlTipo ATipo,
                                                  const std::string& ASql) {
  auto a = std::make_unique<TProcessoAcaoExecutarSQL>();
  a->SetTipo(TProcessoAcaoTipo::patExecutarSQL);
  a->SetIdConexao(AIdConexao);
  a->SetExecutarSqlTipo(ATipo);
  a->SetSql(ASql);
  return a;
}

// The program's folder: settings, connection definitions ("ORIGEM" and "DESTINO" on the
// test PostgreSQL), the named connections 1 and 2 and the processes.
void Configurar(const fs::path& ACasa, const std::string& AArquivoCsv) {
  const fs::path anterior = fs::current_path();
  fs::current_path(ACasa);
  WriteFileBytes("VarentimConnect.ini", "[LOG]\r\nLEVEL=7\r\n");
  const std::string base = "DriverID=PG\nServer=" + ServiceValue("PG_HOST") + "\nPort=" +
                           ServiceValue("PG_PORT") + "\nUser_Name=" + ServiceValue("PG_USER") + "\n";
  WriteFileBytes("DBConexoes.ini", "[ORIGEM]\n" + base + "Database=" + BancoOrigem() +
                                       "\n\n[DESTINO]\n" + base + "Database=" + BancoDestino() + "\n");
  TSession::FreeInstance();
  {
    TSession& s = TSession::Instance();
    s.Load();
    for (const char* nome : {"ORIGEM", "DESTINO"}) {
      auto c = std::make_unique<TConnection>();
      c->SetName(nome);
      s.SalvarConnection(c);
    }
    auto exportar = std::make_unique<TProcesso>();
    exportar->SetNome("ExportarSql");
    exportar->SetIdConexao(1);
    auto select = AcaoSql(1, TExecutarSqlTipo::estSelect,
                          "SELECT id, nome, valor, dia FROM sqlt_prog ORDER BY id");
    select->SetSalvarArquivo(true);
    select->SetNomeArquivo(AArquivoCsv);
    select->SetCsvCabecalho(true);
    select->SetCsvSeparadorValor("%SEP%");
    auto sep = std::make_unique<TProcessoAcaoSetVariavel>();
    sep->SetTipo(TProcessoAcaoTipo::patSetVariavel);
    sep->SetVariavel("SEP");
    sep->SetValor("|");
    exportar->Acoes().push_back(std::move(sep));
    exportar->Acoes().push_back(std::move(select));
    exportar->Acoes().push_back(AcaoSql(2, TExecutarSqlTipo::estInsert,
                                        "INSERT INTO sqlt_prog_dst (id, nome, valor, dia) "
                                        "VALUES (:Id, :NOME, :valor, :Dia)"));
    s.SalvarProcesso(exportar);

    auto falha = std::make_unique<TProcesso>();
    falha->SetNome("FalhaSql");
    falha->SetIdConexao(1);
    falha->Acoes().push_back(AcaoSql(1, TExecutarSqlTipo::estSelect, "SELECT 1 AS id"));
    falha->Acoes().push_back(AcaoSql(2, TExecutarSqlTipo::estInsert,
                                     "INSERT INTO sqlt_prog_dst (id, nome) VALUES (:id, :apelido)"));
    s.SalvarProcesso(falha);
  }
  TSession::FreeInstance();
  fs::current_path(anterior);
}

} // namespace

TEST(SqlAcaoPrograma, StoredProcessesRunThroughTheProgram) {
  VC_REQUIRE_PG();
  CriarBancoDestino();
  Exec(IdPg,
       "DROP TABLE IF EXISTS sqlt_prog; "
       "CREATE TABLE sqlt_prog (id int, nome text, valor numeric(10,2), dia date); "
       "INSERT INTO sqlt_prog VALUES (1, 'José \"Zé\"', 10.50, '2024-03-05'), (2, NULL, NULL, NULL)");
  Exec(IdPg2,
       "DROP TABLE IF EXISTS sqlt_prog_dst; "
       "CREATE TABLE sqlt_prog_dst (id int, nome text, valor numeric(10,2), dia date)");
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  const std::string csv = outra / "vendas.csv";
  Configurar(casa.Path(), csv);

  TProgramResult r = RunProgram(exe, {"-ExportarSql"}, outra.Path());
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_EQ(ReadFileBytes(csv),
            "id|nome|valor|dia\r\n"
            "1|\"Jos\xe9 \\\"Z\xe9\\\"\"|10.5|2024-03-05\r\n"
            "2||0|1899-12-30\r\n");
  EXPECT_EQ(Valor(IdPg2, "SELECT string_agg(id || '/' || coalesce(nome, '-') || '/' || coalesce(valor::text, '-') "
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
