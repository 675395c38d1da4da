/*
 * Builds connection definitions for the test ids, creates this process's two PostgreSQL databases
 * on first use, and opens connections whose drivers are wrapped by TDriverContador so each
 * statement's execution sizes land in a shared TExecucoes. TSqlRun ties this together. Its process
 * opens each named connection through a factory that uses Definicao and AbrirContando and keeps
 * that connection's log in Execucoes. Executar then runs the process on the lazily made manager
 * and returns its error message.
 */
#include "sql_support.h"
#include "TestAmbiente.h"

#include <unistd.h>

#include <cstdlib>

namespace vc::test {

namespace {
// Definition used only for the administrative connection, so the database name is passed in rather
// than taken from the test ids.
TDbDefinition DefinicaoPg(const std::string& ABanco) {
  TDbDefinition def;
  def.SetParam("DriverID", "PG");
  def.SetParam("Server", ServiceValue("PG_HOST"));
  def.SetParam("Port", ServiceValue("PG_PORT"));
  def.SetParam("Database", ABanco);
  def.SetParam("User_Name", ServiceValue("PG_USER"));
  return def;
}

// Test programs run side by side: each works in two databases of its own, made on first
// use and dropped when the program ends.
void GarantirBancos() {
  // Runs once per process: the flag is set before any statement, so a failure below is not retried
  // by later calls.
  static bool feitos = false;
  if (feitos) return;
  feitos = true;
  auto admin = TDbConnection::Open(DefinicaoPg("postgres"));
  for (const std::string& banco : {BancoOrigem(), BancoDestino()}) {
    // FORCE drops a database left over from an earlier process with the same pid, even while
    // sessions are still connected to it.
    admin->ExecSQL("DROP DATABASE IF EXISTS " + banco + " WITH (FORCE)");
    admin->ExecSQL("CREATE DATABASE " + banco);
  }
  // The drop at exit swallows every exception, so a server gone by then does not turn a finished
  // test program into a crash.
  std::atexit([] {
    try {
      auto fim = TDbConnection::Open(DefinicaoPg("postgres"));
      for (const std::string& banco : {BancoOrigem(), BancoDestino()})
        fim->ExecSQL("DROP DATABASE IF EXISTS " + banco + " WITH (FORCE)");
    } catch (...) {
    }
  });
}
} // namespace

// The pid in the name keeps test programs that run side by side from sharing or dropping each
// other's databases.
std::string BancoOrigem() { return "sqlt_origem_" + std::to_string(::getpid()); }
std::string BancoDestino() { return "sqlt_destino_" + std::to_string(::getpid()); }

TDbDefinition Definicao(std::int64_t AId, const std::string& ASQLitePath) {
  TDbDefinition def;
  // Only the ids served by the PostgreSQL server need the databases; an SQLite id works without
  // the server.
  if (AId == IdPg || AId == IdPg2 || AId == IdMssql) GarantirBancos();
  auto pg = [&](const std::string& ABanco) {
    def.SetParam("Server", ServiceValue("PG_HOST"));
    def.SetParam("Port", ServiceValue("PG_PORT"));
    def.SetParam("Database", ABanco);
    def.SetParam("User_Name", ServiceValue("PG_USER"));
  };
  switch (AId) {
  case IdPg:
    def.Name = "SQLT_PG";
    def.SetParam("DriverID", "PG");
    pg(BancoOrigem());
    break;
  case IdPg2:
    def.Name = "SQLT_PG2";
    def.SetParam("DriverID", "PG");
    pg(BancoDestino());
    break;
  case IdSQLite:
    def.Name = "SQLT_LITE";
    def.SetParam("DriverID", "SQLite");
    def.SetParam("Database", ASQLitePath);
    break;
  // Despite the name, this id reaches BancoDestino through the ODBC driver, so rows it writes can
  // be read back through IdPg2.
  case IdMssql:
    def.Name = "SQLT_MSSQL";
    def.SetParam("DriverID", "MSSQL");
    def.SetParam("ODBCDriver", "PostgreSQL Unicode");
    pg(BancoDestino());
    break;
  default:
    // Any other id is a test error, reported with the id.
    throw Exception(Format("Conexão de teste %lld desconhecida.", static_cast<long long>(AId)));
  }
  return def;
}

std::unique_ptr<TDbConnection> AbrirContando(const TDbDefinition& ADef,
                                             std::shared_ptr<TExecucoes> ALog) {
  const std::string driver = ADef.Param("DriverID");
  std::unique_ptr<TDbDriverConnection> real;
  // DriverID picks the back end; every value other than PG and SQLite goes to ODBC, with the value
  // passed on as the driver.
  if (driver == "PG")
    real = CreatePgConnection(ADef);
  else if (driver == "SQLite")
    real = CreateSQLiteConnection(ADef);
  else
    real = CreateOdbcConnection(ADef, driver);
  return std::make_unique<TDbConnection>(
      std::make_unique<TDriverContador>(std::move(real), std::move(ALog)), driver, ADef);
}

void CriarBancoDestino() { GarantirBancos(); }

void Exec(std::int64_t AId, const std::string& ASql, const std::string& ASQLitePath) {
  TDbConnection::Open(Definicao(AId, ASQLitePath))->ExecSQL(ASql);
}

std::string Valor(std::int64_t AId, const std::string& ASql, const std::string& ASQLitePath) {
  auto conexao = TDbConnection::Open(Definicao(AId, ASQLitePath));
  auto q = conexao->CreateQuery(ASql);
  q->Open();
  // Returns the first column of the first row as text, or the marker "<nenhuma linha>" when the
  // query yields no rows.
  return q->Eof() ? "<nenhuma linha>" : q->Fields(0).AsString();
}

TSqlRun::TSqlRun(std::string ASQLitePath) : SQLitePath(std::move(ASQLitePath)) {
  Processo.SetNome("TesteSQL");
  Processo.SetEnvioEmail(TModoEnvioEmail::meeNaoEnviar);
  Processo.SetIdConexao(IdPg);
  // Each opening of an id replaces that id's log with a fresh one, so Tamanhos reports only the
  // executions of the last connection opened for it.
  Processo.SetConnectionFactory([this](std::int64_t AId) {
    auto& log = Execucoes[AId];
    log = std::make_shared<TExecucoes>();
    return AbrirContando(Definicao(AId, SQLitePath), log);
  });
}

TProcessoAcaoExecutarSQL& TSqlRun::Sql(std::int64_t AIdConexao, TExecutarSqlTipo ATipo,
                                       const std::string& ASql, const std::string& AVariaveis) {
  auto& acao = Add<TProcessoAcaoExecutarSQL>();
  acao.SetIdConexao(AIdConexao);
  acao.SetExecutarSqlTipo(ATipo);
  acao.SetSql(ASql);
  acao.SetVariaveis(AVariaveis);
  return acao;
}

TProcessoManager& TSqlRun::M() {
  // Created on first use, after construction, so the manager sees the process as the test has
  // configured it up to that point.
  if (!Manager) {
    Manager = std::make_unique<TProcessoManager>(&Processo);
    Manager->SetServicos(vc::test::ServicosDeTeste());
  }
  return *Manager;
}

std::string TSqlRun::Executar() {
  // The error comes from the manager, not from an exception; it is "" when the run succeeded.
  Processo.Executar(M());
  return M().ErrorMessage();
}

} // namespace vc::test
