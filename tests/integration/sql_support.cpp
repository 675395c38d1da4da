#include "sql_support.h"

namespace vc::test {

TDbDefinition Definicao(std::int64_t AId, const std::string& ASQLitePath) {
  TDbDefinition def;
  auto pg = [&](const char* ABanco) {
    def.SetParam("Server", ServiceValue("PG_HOST"));
    def.SetParam("Port", ServiceValue("PG_PORT"));
    def.SetParam("Database", ABanco);
    def.SetParam("User_Name", ServiceValue("PG_USER"));
  };
  switch (AId) {
    case IdPg:
      def.Name = "SQLT_PG";
      def.SetParam("DriverID", "PG");
      pg("postgres");
      break;
    case IdPg2:
      def.Name = "SQLT_PG2";
      def.SetParam("DriverID", "PG");
      pg("sqlacao_destino");
      break;
    case IdSQLite:
      def.Name = "SQLT_LITE";
      def.SetParam("DriverID", "SQLite");
      def.SetParam("Database", ASQLitePath);
      break;
    case IdMssql:
      def.Name = "SQLT_MSSQL";
      def.SetParam("DriverID", "MSSQL");
      def.SetParam("ODBCDriver", "PostgreSQL Unicode");
      pg("sqlacao_destino");
      break;
    default:
      throw Exception(Format("Conexão de teste %lld desconhecida.", static_cast<long long>(AId)));
  }
  return def;
}

std::unique_ptr<TDbConnection> AbrirContando(const TDbDefinition& ADef,
                                             std::shared_ptr<TExecucoes> ALog) {
  const std::string driver = ADef.Param("DriverID");
  std::unique_ptr<TDbDriverConnection> real;
  if (driver == "PG")
    real = CreatePgConnection(ADef);
  else if (driver == "SQLite")
    real = CreateSQLiteConnection(ADef);
  else
    real = CreateOdbcConnection(ADef, driver);
  return std::make_unique<TDbConnection>(
      std::make_unique<TDriverContador>(std::move(real), std::move(ALog)), driver, ADef);
}

void CriarBancoDestino() {
  static bool criado = false;
  if (criado) return;
  if (Valor(IdPg, "SELECT count(*) FROM pg_database WHERE datname = 'sqlacao_destino'") == "0") {
    try {
      Exec(IdPg, "CREATE DATABASE sqlacao_destino");
    } catch (const EDatabase&) {
      // Another test program made it meanwhile.
    }
  }
  criado = true;
}

void Exec(std::int64_t AId, const std::string& ASql, const std::string& ASQLitePath) {
  TDbConnection::Open(Definicao(AId, ASQLitePath))->ExecSQL(ASql);
}

std::string Valor(std::int64_t AId, const std::string& ASql, const std::string& ASQLitePath) {
  auto conexao = TDbConnection::Open(Definicao(AId, ASQLitePath));
  auto q = conexao->CreateQuery(ASql);
  q->Open();
  return q->Eof() ? "<nenhuma linha>" : q->Fields(0).AsString();
}

TSqlRun::TSqlRun(std::string ASQLitePath) : SQLitePath(std::move(ASQLitePath)) {
  Processo.SetNome("TesteSQL");
  Processo.SetEnvioEmail(TModoEnvioEmail::meeNaoEnviar);
  Processo.SetIdConexao(IdPg);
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
  if (!Manager) Manager = std::make_unique<TProcessoManager>(&Processo);
  return *Manager;
}

std::string TSqlRun::Executar() {
  Processo.Executar(M());
  return M().ErrorMessage();
}

} // namespace vc::test
