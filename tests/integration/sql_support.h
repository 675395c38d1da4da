#pragma once
// What the SQL action tests share: connection definitions for the test PostgreSQL (two
// databases), an SQLite file and an "MSSQL" definition served by psqlODBC; runs of
// processes whose named connections open through those definitions; and a pass-through
// driver that records the executions each statement hands to the real back end.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "TestProcessos.h"
#include "TestSupport.h"
#include "db/uDatabase.h"
#include "db/uDbDriver.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"

namespace vc::test {

// Named-connection identities of the tests.
constexpr std::int64_t IdPg = 1;     // PostgreSQL, database BancoOrigem()
constexpr std::int64_t IdPg2 = 2;    // PostgreSQL, database BancoDestino()
constexpr std::int64_t IdSQLite = 3; // an SQLite file of the test
constexpr std::int64_t IdMssql = 4;  // "MSSQL" over ODBC, psqlODBC to BancoDestino()

// The two PostgreSQL databases of this test program (made on first use, dropped at exit).
std::string BancoOrigem();
std::string BancoDestino();

// Rows per execution of every statement that reached a back end, in order.
struct TExecucoes {
  std::vector<size_t> Tamanhos;
};

// Records each execution and passes it on.
class TStatementContador final : public TDbStatement {
public:
  TStatementContador(std::unique_ptr<TDbStatement> AReal, std::shared_ptr<TExecucoes> ALog)
      : FReal(std::move(AReal)), FLog(std::move(ALog)) {}
  std::unique_ptr<TDbResult> Open(const TDbParamList& AParams) override {
    return FReal->Open(AParams);
  }
  std::int64_t Execute(const TDbParamList& AParams, size_t AOffset, size_t ATimes,
                       std::vector<size_t>& AExecutions) override {
    FLog->Tamanhos.push_back(ATimes);
    return FReal->Execute(AParams, AOffset, ATimes, AExecutions);
  }
  std::int64_t ExecuteAdiado(const TDbParamList& AParams, size_t AOffset, size_t ATimes,
                             std::vector<size_t>& AExecutions) override {
    FLog->Tamanhos.push_back(ATimes);
    return FReal->ExecuteAdiado(AParams, AOffset, ATimes, AExecutions);
  }
  void Concluir() override { FReal->Concluir(); }

private:
  std::unique_ptr<TDbStatement> FReal;
  std::shared_ptr<TExecucoes> FLog;
};

class TDriverContador final : public TDbDriverConnection {
public:
  TDriverContador(std::unique_ptr<TDbDriverConnection> AReal, std::shared_ptr<TExecucoes> ALog)
      : FReal(std::move(AReal)), FLog(std::move(ALog)) {}
  std::unique_ptr<TDbStatement> Prepare(const TDbParsedSql& ASql) override {
    return std::make_unique<TStatementContador>(FReal->Prepare(ASql), FLog);
  }
  std::int64_t ExecSQL(std::string_view ASql) override { return FReal->ExecSQL(ASql); }
  void StartTransaction() override { FReal->StartTransaction(); }
  void Commit() override { FReal->Commit(); }
  void Rollback() override { FReal->Rollback(); }
  bool InTransaction() const override { return FReal->InTransaction(); }
  std::vector<std::string> GetTableNames() override { return FReal->GetTableNames(); }
  std::string CurrentSchema() override { return FReal->CurrentSchema(); }
  void Cancel() noexcept override { FReal->Cancel(); }
  std::optional<TConfiguracoesSessao> ConfiguracoesDaSessao() override {
    return FReal->ConfiguracoesDaSessao();
  }
  void AplicarConfiguracoes(const TConfiguracoesSessao& ADe,
                            const TConfiguracoesSessao& APara) override {
    FReal->AplicarConfiguracoes(ADe, APara);
  }

private:
  std::unique_ptr<TDbDriverConnection> FReal;
  std::shared_ptr<TExecucoes> FLog;
};

// The definitions of the identities above; the SQLite file lives in ASQLitePath.
TDbDefinition Definicao(std::int64_t AId, const std::string& ASQLitePath = {});
// A connection of that definition whose statements report to ALog.
std::unique_ptr<TDbConnection> AbrirContando(const TDbDefinition& ADef,
                                             std::shared_ptr<TExecucoes> ALog);
// Makes sure the second database exists.
void CriarBancoDestino();
// Plain statements on a fresh connection of that identity (for preparing and checking).
void Exec(std::int64_t AId, const std::string& ASql, const std::string& ASQLitePath = {});
std::string Valor(std::int64_t AId, const std::string& ASql, const std::string& ASQLitePath = {});

// A runnable process whose named connections open through the definitions above and
// report their executions, with its run context.
struct TSqlRun {
  TProcessoExecutavel Processo;
  std::unique_ptr<TProcessoManager> Manager;
  std::string SQLitePath;
  std::map<std::int64_t, std::shared_ptr<TExecucoes>> Execucoes;

  explicit TSqlRun(std::string ASQLitePath = {});
  template <typename T = TProcessoAcaoExecutarSQL> T& Add() { return AcrescentarAcao<T>(Processo); }
  void Espiar(std::function<void(TProcessoManager&)> ACorpo) {
    Processo.Acoes().push_back(std::make_unique<TAcaoTeste>(std::move(ACorpo)));
  }
  TProcessoAcaoExecutarSQL& Sql(std::int64_t AIdConexao, TExecutarSqlTipo ATipo,
                                const std::string& ASql, const std::string& AVariaveis = {});
  TProcessoManager& M();
  // Runs through the executor; returns the run's error message ("" on success).
  std::string Executar();
  std::vector<size_t> Tamanhos(std::int64_t AId) {
    auto it = Execucoes.find(AId);
    return it == Execucoes.end() ? std::vector<size_t>{} : it->second->Tamanhos;
  }
};

} // namespace vc::test

// Skips (or fails under scripts/test) without the test PostgreSQL.
#define VC_REQUIRE_PG() VC_REQUIRE_SERVICE("PG_PORT")
