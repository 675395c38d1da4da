/*
 * Takes a process's exclusive-run lock as a named store lock, held for as long as the returned
 * object lives.
 */
#include "execucao/ubExecucaoExclusiva.h"

#include <string>

#include "store/ubStore.h"

namespace vc {

std::unique_ptr<TExecucaoExclusiva> TExecucaoExclusiva::Tentar(std::int64_t AIdProcesso) {
  return Tentar(*AbrirStoreConfigurado(), AIdProcesso);
}

std::unique_ptr<TExecucaoExclusiva> TExecucaoExclusiva::Tentar(const TStore& AStore,
                                                               std::int64_t AIdProcesso) {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<TExecucaoExclusiva> execucao(new TExecucaoExclusiva());
  execucao->FBloqueio = AStore.TentarBloquearSozinho("execucao." + std::to_string(AIdProcesso));
  // A null lock means another run holds it; the empty object is freed here.
  if (!execucao->FBloqueio) return nullptr;
  return execucao;
}

TExecucaoExclusiva::~TExecucaoExclusiva() = default;

} // namespace vc
