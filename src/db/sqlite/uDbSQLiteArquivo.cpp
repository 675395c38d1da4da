#include "db/sqlite/uDbSQLiteArquivo.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "db/sqlite/uDbSQLite.h"
#include "db/uDatabase.h"

namespace vc {

namespace {

struct TFechar {
  void operator()(sqlite3* ADb) const { sqlite3_close_v2(ADb); }
};
using TBanco = std::unique_ptr<sqlite3, TFechar>;

TBanco Abrir(const std::string& AArquivo, int AFlags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(AArquivo.c_str(), &db, AFlags, nullptr);
  // Wrapped before the result is checked because sqlite3_open_v2 can hand back a handle even on
  // failure; RaiseSQLite reads its message, then the deleter closes it.
  TBanco banco(db);
  if (rc != SQLITE_OK) RaiseSQLite(db, rc);
  sqlite3_extended_result_codes(db, 1);
  return banco;
}

void ExigirSQLite(const TDbConnection& AConexao) {
  if (AConexao.DriverName() != "SQLite")
    throw EDatabase("A versão do esquema (user_version) só existe em conexões SQLite.");
}

} // namespace

bool IsSQLiteFile(const std::string& AArquivo) {
  static const char cabecalho[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                     'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  char lido[16] = {};
  std::ifstream in(AArquivo, std::ios::binary);
  in.read(lido, sizeof lido);
  // A file shorter than 16 bytes, or one that cannot be opened, leaves the stream failed, so the
  // result is false without comparing.
  return in && std::equal(std::begin(lido), std::end(lido), std::begin(cabecalho));
}

std::int64_t SQLiteUserVersion(TDbConnection& AConexao) {
  ExigirSQLite(AConexao);
  auto q = AConexao.CreateQuery("PRAGMA user_version");
  q->Open();
  return q->Eof() ? 0 : q->Fields(0).AsInteger();
}

void SetSQLiteUserVersion(TDbConnection& AConexao, std::int64_t AVersao) {
  ExigirSQLite(AConexao);
  AConexao.ExecSQL("PRAGMA user_version = " + std::to_string(AVersao));
}

void SQLiteBackup(const std::string& AOrigem, const std::string& ADestino, int AEsperaMs) {
  TBanco origem = Abrir(AOrigem, SQLITE_OPEN_READONLY);
  sqlite3_busy_timeout(origem.get(), AEsperaMs);
  TBanco destino = Abrir(ADestino, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_backup* copia = sqlite3_backup_init(destino.get(), "main", origem.get(), "main");
  if (!copia) RaiseSQLite(destino.get(), sqlite3_errcode(destino.get()));
  // A writer in the source restarts the step; a lock held for longer than the wait fails.
  constexpr int KPausaMs = 50;
  int rc = SQLITE_OK;
  // esperado counts only the pauses. With the default 10000 ms and 50 ms pauses, at most 201 steps
  // run before a busy or locked result is kept as final.
  for (int esperado = 0;; esperado += KPausaMs) {
    // -1 copies every remaining page in a single step.
    rc = sqlite3_backup_step(copia, -1);
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || esperado >= AEsperaMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(KPausaMs));
  }
  sqlite3_backup_finish(copia);
  // The backup object is finished before anything is raised, so it is freed however the loop
  // ended.
  if (rc != SQLITE_DONE) RaiseSQLite(nullptr, rc);
  // The copy's own error after finish (a failed write at the end shows here).
  const int fim = sqlite3_errcode(destino.get());
  if (fim != SQLITE_OK && fim != SQLITE_DONE) RaiseSQLite(destino.get(), fim);
  // The destination is released from TBanco and closed with sqlite3_close so that a failure to
  // close is raised; origem is still closed by its deleter.
  const int fechou = sqlite3_close(destino.release());
  if (fechou != SQLITE_OK) RaiseSQLite(nullptr, fechou);
}

} // namespace vc
