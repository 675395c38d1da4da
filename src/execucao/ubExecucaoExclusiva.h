#pragma once
// The lock of a process marked "Execução exclusiva": held for the whole run, so that a
// second start of the process, on this machine or any other sharing the store, does not run.
// On a PostgreSQL store it is an advisory lock of a connection of its own (freed with the
// connection, also when the program is killed); on SQLite a lock file of the process in the
// instance folder (freed by the system when the program ends, however it ends).

#include <cstdint>
#include <memory>

namespace vc {

class TDbConnection;
class TBloqueioStore;
class TFileLock;

class TExecucaoExclusiva {
public:
  // Takes the lock of process AIdProcesso at once; nullptr when another run holds it. Raises
  // when the store cannot be reached.
  static std::unique_ptr<TExecucaoExclusiva> Tentar(std::int64_t AIdProcesso);
  ~TExecucaoExclusiva();
  TExecucaoExclusiva(const TExecucaoExclusiva&) = delete;
  TExecucaoExclusiva& operator=(const TExecucaoExclusiva&) = delete;

private:
  TExecucaoExclusiva() = default;
  std::unique_ptr<TDbConnection> FConexao; // PostgreSQL: the connection that holds the lock
  std::unique_ptr<TBloqueioStore> FBloqueio;
  std::unique_ptr<TFileLock> FArquivo; // SQLite
};

} // namespace vc
