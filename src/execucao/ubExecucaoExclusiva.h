#pragma once
// The lock of a process marked "Execução exclusiva": held for the whole run, so that a
// second start of the process, on this machine or any other sharing the store, does not run.
// It is the store's named lock "execucao.<id>" on a connection of its own, freed however the
// program ends.

#include <cstdint>
#include <memory>

namespace vc {

class TStore;
class TBloqueioStore;

class TExecucaoExclusiva {
public:
  // Takes the lock of process AIdProcesso at once (in the configured store); nullptr when
  // another run holds it. Raises when the store cannot be reached.
  static std::unique_ptr<TExecucaoExclusiva> Tentar(std::int64_t AIdProcesso);
  // The same in AStore.
  static std::unique_ptr<TExecucaoExclusiva> Tentar(const TStore& AStore, std::int64_t AIdProcesso);
  ~TExecucaoExclusiva();
  TExecucaoExclusiva(const TExecucaoExclusiva&) = delete;
  TExecucaoExclusiva& operator=(const TExecucaoExclusiva&) = delete;

private:
  TExecucaoExclusiva() = default;
  std::unique_ptr<TBloqueioStore> FBloqueio;
};

} // namespace vc
