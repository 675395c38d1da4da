#include "execucao/ubExecucaoExclusiva.h"

#include <string>

#include "base/uFileLock.h"
#include "db/uDatabase.h"
#include "store/ubStoreBackend.h"
#include "store/ubStoreConfig.h"

namespace vc {

std::unique_ptr<TExecucaoExclusiva> TExecucaoExclusiva::Tentar(std::int64_t AIdProcesso) {
  std::unique_ptr<TExecucaoExclusiva> execucao(new TExecucaoExclusiva());
  const std::string url = UrlStoreConfigurada();
  if (url.empty()) {
    // The program works in its instance folder.
    execucao->FArquivo =
        TFileLock::Tentar("VarentimConnect.exclusiva." + std::to_string(AIdProcesso) + ".lock");
    if (!execucao->FArquivo) return nullptr;
    return execucao;
  }
  execucao->FConexao = StoreAbrirPostgres(url);
  execucao->FBloqueio =
      StoreTentarBloquear(*execucao->FConexao, "execucao." + std::to_string(AIdProcesso), {});
  if (!execucao->FBloqueio) return nullptr;
  return execucao;
}

TExecucaoExclusiva::~TExecucaoExclusiva() {
  FBloqueio.reset(); // unlocked while its connection is still open
}

} // namespace vc
