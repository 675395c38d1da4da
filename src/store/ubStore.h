#pragma once
// The configuration store: one interface, two implementations, chosen once from the store's
// URL by AbrirStore. The SQLite store is a file of the instance folder (its run history a
// file beside it); the PostgreSQL store is a database shared by many machines (its run
// history tables of the same database). Everything that differs between the two is an
// operation here; no caller asks which one it has.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uException.h"
#include "db/uDatabase.h"

namespace vc {

class ESession : public Exception {
public:
  using Exception::Exception;
};

// A named lock over the whole store, held until the object is destroyed.
class TBloqueioStore {
public:
  virtual ~TBloqueioStore() = default;
};

// Raised by a watcher when the store is not there at all (its file is missing): the message
// is the log's line.
class EStoreAusente : public Exception {
public:
  using Exception::Exception;
};

// Watches the store for writes of any connection, this program's or another's.
class TVigiaStore {
public:
  virtual ~TVigiaStore() = default;
  // A value that changes whenever the store was written since the last look; nullopt when
  // it is too soon to look again (ASaudavel: the last look succeeded). Raises EStoreAusente
  // or another exception when the store cannot be read.
  virtual std::optional<std::string> Versao(bool ASaudavel) = 0;
  // Runs ALer on a connection to read the store after a change.
  virtual void Ler(const std::function<void(TDbConnection&)>& ALer) = 0;
};

// A versioned schema written once, in SQLite's form (the run history's).
struct TEsquemaStore {
  const char* Nome;    // names its creation lock
  const char* Tabela;  // a table that exists once the schema was made
  std::int32_t Versao; // the current version
  const char* Criar;   // the statements that make it at the current version
  // Statements that bring version i + 1 to i + 2 (files made by older programs).
  std::vector<const char*> Passos;
  // Columns whose values need 64 bits beyond the keys (times, durations, counters).
  std::vector<std::string_view> Colunas64;
  // Raises the error for a schema newer than this program's (its version given).
  void (*MaisNovo)(std::int64_t AVersao);
};

class TStore {
public:
  virtual ~TStore() = default;

  // What names the store in messages: the SQLite file, or "PostgreSQL em host:port".
  virtual std::string Descricao() const = 0;
  // What tells two stores apart (the connection string, the URL); never shown.
  virtual std::string Identidade() const = 0;

  // A new connection to the store, schema as found; raises EDatabase when it cannot be
  // reached. Guardar keeps one its user no longer needs for the next Conectar, for a few
  // seconds (a run's history then goes on the connection its session was loaded on); a
  // connection inside a transaction is closed instead.
  virtual std::unique_ptr<TDbConnection> Conectar() const = 0;
  virtual void Guardar(std::unique_ptr<TDbConnection> AConexao) const noexcept = 0;
  // Called from a handler of Conectar's EDatabase: raises the error the user reads.
  [[noreturn]] virtual void FalhaDeConexao(const EDatabase& AErro) const = 0;
  // Whether the store is shared by many machines through a server that may go away and
  // come back (a write that failed is worth retrying for a while).
  virtual bool Compartilhado() const = 0;

  // A schema statement written for SQLite, in the store's dialect. AColunas64: columns
  // whose values need 64 bits (keys and references, ID..., always do).
  virtual std::string DDL(std::string_view ASqlSQLite,
                          const std::vector<std::string_view>& AColunas64 = {}) const = 0;
  // Makes or brings up to date AEsquema on AConexao, once across programs started together.
  virtual void PrepararEsquema(TDbConnection& AConexao, const TEsquemaStore& AEsquema) const = 0;
  // The store's tables (of the connection's schema).
  virtual std::vector<std::string> Tabelas(TDbConnection& AConexao) const = 0;
  // Whether the table exists (names without case) in ASchema, or in the current one when "".
  virtual bool TabelaExiste(TDbConnection& AConexao, std::string_view ATabela,
                            std::string_view ASchema) const = 0;

  // After rows inserted with their own ids: every identity column continues after the
  // highest id of its table.
  virtual void AjustarIdentidades(TDbConnection& AConexao) const = 0;
  // A write transaction that takes the write lock at once, so that two programs never
  // deadlock upgrading a read lock.
  virtual void IniciarEscrita(TDbConnection& AConexao) const = 0;

  // Waits up to ASegundos for the lock named ANome; raises when it is still held elsewhere.
  virtual std::unique_ptr<TBloqueioStore> Bloquear(TDbConnection& AConexao, std::string_view ANome,
                                                   int ASegundos) const = 0;
  // Takes the lock at once, or answers nullptr when another holder has it.
  virtual std::unique_ptr<TBloqueioStore> TentarBloquear(TDbConnection& AConexao,
                                                         std::string_view ANome) const = 0;
  // The same on a connection of the lock's own, held as long as the lock (freed however the
  // program ends).
  virtual std::unique_ptr<TBloqueioStore> TentarBloquearSozinho(std::string_view ANome) const = 0;

  // Watches the store for changes.
  virtual std::unique_ptr<TVigiaStore> Vigiar() const = 0;

  // The run history's connection (its schema not yet checked).
  virtual std::unique_ptr<TDbConnection> ConectarHistorico(int AEsperaMs) const = 0;
  // The history file, or "" when the history is the store's own tables.
  virtual std::string ArquivoHistorico() const = 0;
  // What marks the runs of AConexao's program while it is alive (read when asked).
  virtual std::function<std::string()> Marcador(TDbConnection& AConexao) const = 0;
  // Whether the program of a run's mark still runs; a mark it cannot judge counts as alive.
  virtual bool Vivo(TDbConnection& AConexao, const std::string& AMarca) const = 0;

  // The day's copy of the store, where the program makes it; said in the log, once a
  // program, where the store's own means are the backup instead.
  virtual void Backup() const = 0;
  virtual void AvisarBackup() const = 0;
};

// The store named by AUrl: "" for the SQLite file of AConnectionString (its history in
// AArquivoHistorico), else the PostgreSQL database of that libpq URI.
std::shared_ptr<TStore> AbrirStore(const std::string& AUrl, const std::string& AConnectionString,
                                   const std::string& AArquivoHistorico);
// The instance's store as the settings name it (VARENTIM_CONNECT_CONFIG_URL or
// [CONFIGURACAO] URL), the default SQLite file otherwise.
std::shared_ptr<TStore> AbrirStoreConfigurado();
// The instance's store at the URL already read from the settings.
std::shared_ptr<TStore> AbrirStoreConfigurado(const std::string& AUrl);
// The SQLite history file AArquivo alone (no configuration store behind it).
std::shared_ptr<TStore> AbrirStoreHistorico(const std::string& AArquivo);

// For the implementations: runs ACorpo in the transaction already open on AConexao and
// commits it; on any error rolls it back (an error of the rollback is dropped) and rethrows.
void ConcluirTransacao(TDbConnection& AConexao, const std::function<void()>& ACorpo);
// The first column of every row of ASql, as text.
std::vector<std::string> PrimeiraColuna(TDbConnection& AConexao, const char* ASql);

// The implementations (ubStoreSQLite.cpp, ubStorePostgres.cpp).
std::shared_ptr<TStore> CriarStoreSQLite(const std::string& AConnectionString,
                                         const std::string& AArquivoHistorico);
std::shared_ptr<TStore> CriarStorePostgres(const std::string& AUrl);

} // namespace vc
