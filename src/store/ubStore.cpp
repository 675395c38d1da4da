/*
 * Chooses the store implementation from a URL and holds two helpers that the implementations
 * share: a commit-or-rollback wrapper and a reader of a query's first column. Every Abrir entry
 * point funnels into AbrirStore, which sends an empty URL to SQLite and any other URL to
 * PostgreSQL.
 */
#include "store/ubStore.h"

#include "store/ubHistorico.h"
#include "store/ubSession.h"
#include "store/ubStoreConfig.h"

namespace vc {

void ConcluirTransacao(TDbConnection& AConexao, const std::function<void()>& ACorpo) {
  try {
    ACorpo();
    AConexao.Commit();
  } catch (...) {
    try {
      AConexao.Rollback();
    } catch (...) {
    }
    // The rollback's own error was swallowed just above, so this rethrows the body's or the
    // commit's original error.
    throw;
  }
}

std::vector<std::string> PrimeiraColuna(TDbConnection& AConexao, const char* ASql) {
  auto LQuery = AConexao.CreateQuery(ASql);
  LQuery->Open();
  std::vector<std::string> LValores;
  for (; !LQuery->Eof(); LQuery->Next())
    LValores.push_back(LQuery->Fields(0).AsString());
  return LValores;
}

// The one place that chooses.
std::shared_ptr<TStore> AbrirStore(const std::string& AUrl, const std::string& AConnectionString,
                                   const std::string& AArquivoHistorico) {
  if (AUrl.empty()) return CriarStoreSQLite(AConnectionString, AArquivoHistorico);
  return CriarStorePostgres(AUrl);
}

std::shared_ptr<TStore> AbrirStoreConfigurado() {
  return AbrirStoreConfigurado(UrlStoreConfigurada());
}

std::shared_ptr<TStore> AbrirStoreConfigurado(const std::string& AUrl) {
  return AbrirStore(AUrl, TSession::ConnectionString, THistoricoBanco::ArquivoHistorico);
}

std::shared_ptr<TStore> AbrirStoreHistorico(const std::string& AArquivo) {
  // An empty URL selects SQLite, and the in-memory connection string leaves no configuration file
  // behind the history file.
  return AbrirStore({}, "DriverID=SQLite;Database=:memory:", AArquivo);
}

} // namespace vc
