#include "app/ubBackupExecutor.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "base/uAtomicFile.h"
#include "base/uDateUtils.h"
#include "base/uException.h"
#include "base/uFileLock.h"

namespace vc {

namespace {

namespace fs = std::filesystem;

struct TFechaSQLite {
  void operator()(sqlite3* ADb) const { sqlite3_close_v2(ADb); }
};
using TSQLite = std::unique_ptr<sqlite3, TFechaSQLite>;

bool EhBancoSQLite(const fs::path& AArquivo) {
  static const char cabecalho[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                     'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  char lido[16] = {};
  std::ifstream in(AArquivo, std::ios::binary);
  in.read(lido, sizeof lido);
  return in && std::equal(std::begin(lido), std::end(lido), std::begin(cabecalho));
}

TSQLite Abrir(const std::string& AArquivo, int AFlags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(AArquivo.c_str(), &db, AFlags, nullptr);
  TSQLite r(db);
  if (rc != SQLITE_OK) throw Exception(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  return r;
}

// A consistent copy of the database through SQLite's online backup, even while another
// program writes to it; into ATemp, which the caller puts in place.
void CopiarBanco(const fs::path& AOrigem, const std::string& ATemp) {
  TSQLite origem = Abrir(AOrigem.string(), SQLITE_OPEN_READONLY);
  sqlite3_busy_timeout(origem.get(), 10000);
  TSQLite destino = Abrir(ATemp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_backup* copia = sqlite3_backup_init(destino.get(), "main", origem.get(), "main");
  if (!copia) throw Exception(sqlite3_errmsg(destino.get()));
  int rc = SQLITE_OK;
  for (int tentativa = 0; tentativa < 200; ++tentativa) {
    rc = sqlite3_backup_step(copia, -1);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  sqlite3_backup_finish(copia);
  if (rc != SQLITE_DONE) throw Exception(sqlite3_errmsg(destino.get()));
  // The copy's own error code after finish (a failed write at the end shows here).
  if (sqlite3_errcode(destino.get()) != SQLITE_OK && sqlite3_errcode(destino.get()) != SQLITE_DONE)
    throw Exception(sqlite3_errmsg(destino.get()));
  if (sqlite3_close(destino.release()) != SQLITE_OK) throw Exception("Falha ao fechar a cópia.");
}

void RemoverTemporario(const std::string& ATemp) {
  std::error_code ec;
  fs::remove(ATemp, ec);
  fs::remove(ATemp + "-journal", ec);
}

// The copy holds the configuration's secrets: made for the owner alone (SQLite would make
// it 0644), before SQLite opens it.
void CriarTemporario(const std::string& ATemp) {
  const int d = ::open(ATemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (d < 0) throw Exception(std::strerror(errno));
  ::close(d);
}

} // namespace

std::string ExecutarBackup(bool AComHorario) {
  const TDateTime agora = Now();
  std::string sufixo = FormatDateTime("yyyymmdd", agora);
  if (AComHorario) sufixo += FormatDateTime("hhnnss", agora);
  const fs::path origem = "VarentimConnect.db";
  const fs::path pasta = "Backup";
  const fs::path destino = pasta / ("VarentimConnect.db." + sufixo);

  std::error_code ec;
  if (!fs::is_directory(pasta, ec)) {
    fs::create_directories(pasta, ec);
    if (ec) throw Exception(ec.message());
    fs::permissions(pasta, fs::perms::owner_all, ec);
  }
  if (!fs::exists(origem, ec) || fs::exists(destino, ec)) return destino.string();
  // Programs started in the same second take turns: the first makes the copy, the others
  // find it. The same lock keeps a migration of the database out of the copy.
  TFileLock bloqueio(origem.string() + ".lock", 120);
  if (fs::exists(destino, ec)) return destino.string();
  if (!EhBancoSQLite(origem)) {
    // Not a database (damaged, or an empty file): kept byte for byte, for whoever looks.
    std::ifstream in(origem, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TAtomicFile arquivo(destino.string(), 0600);
    arquivo.Write(bytes);
    arquivo.Commit(false);
    return destino.string();
  }
  const std::string temp = destino.string() + ".tmp" + std::to_string(::getpid());
  RemoverTemporario(temp);
  try {
    CriarTemporario(temp);
    CopiarBanco(origem, temp);
  } catch (const std::exception& e) {
    RemoverTemporario(temp);
    throw Exception(Format("Não foi possível gravar o arquivo \"%s\": %s.", destino.c_str(),
                           ExceptionMessage(e).c_str()));
  }
  try {
    PlaceWithoutReplacing(temp, destino.string()); // never over an existing backup
  } catch (...) {
    RemoverTemporario(temp);
    throw;
  }
  RemoverTemporario(temp);
  return destino.string();
}

} // namespace vc
