#include "store/ubStore.h"

#include "store/ubHistorico.h"
#include "store/ubSession.h"
#include "store/ubStoreConfig.h"

namespace vc {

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
  return AbrirStore({}, "DriverID=SQLite;Database=:memory:", AArquivo);
}

} // namespace vc
