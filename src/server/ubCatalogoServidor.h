#pragma once
// The processes and API users the server serves, read from the configuration database and
// read again when it changed (a process saved in the windows is runnable at once), as the
// store's watcher sees it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "execucao/ubGravadorHistorico.h"
#include "store/ubProcessoDAO.h"
#include "store/ubStore.h"
#include "store/ubUsuario.h"

namespace vc {

// One reading of the configuration; never changes once made, so a run may copy a process
// out of it while a newer reading replaces it.
struct TCatalogo {
  std::unique_ptr<TProcessoList> Processos;
  std::unique_ptr<TUsuarioList> Usuarios;
  // The run history's settings, read with the rest (null when they could not be read: each
  // run reads them then).
  std::shared_ptr<const TConfiguracaoHistorico> Historico;

  const TProcesso* Processo(std::string_view ANome) const; // exact name
  const TUsuario* Usuario(std::string_view ANomeUsuario) const;
};

class TCatalogoServidor {
public:
  // AStore: the configuration store (already migrated).
  explicit TCatalogoServidor(std::shared_ptr<const TStore> AStore);
  ~TCatalogoServidor();
  TCatalogoServidor(const TCatalogoServidor&) = delete;
  TCatalogoServidor& operator=(const TCatalogoServidor&) = delete;

  // The current reading; reads again first when the database changed. When the database
  // cannot be read the last good reading is kept and Saudavel turns false. Thread-safe.
  std::shared_ptr<const TCatalogo> Atual();
  // Whether the database can be read: the last look's answer when it is younger than
  // KIdadeSaude (health probes come by the thousand per second, and each look costs a
  // stat and a read lock of the file), a new look otherwise. Thread-safe.
  bool Saudavel();
  const std::shared_ptr<const TStore>& Store() const { return FStore; }
  static constexpr std::chrono::milliseconds KIdadeSaude{250};

private:
  void Verificar();
  std::shared_ptr<const TCatalogo> Ler(TDbConnection& AConexao);

  const std::shared_ptr<const TStore> FStore;
  std::mutex FLock;
  std::unique_ptr<TVigiaStore> FVigia;
  std::string FVersao; // the watcher's value at the last reading
  std::atomic<bool> FSaudavel{false};
  // When the last look was made (steady clock, nanoseconds since its epoch).
  std::atomic<std::int64_t> FUltimaVerificacao{0};
  std::shared_ptr<const TCatalogo> FAtual;
};

} // namespace vc
