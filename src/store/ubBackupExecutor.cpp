#include "store/ubBackupExecutor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/uAtomicFile.h"
#include "base/uDateUtils.h"
#include "base/uException.h"
#include "base/uFileLock.h"
#include "db/sqlite/uDbSQLiteArquivo.h"

namespace vc {

namespace {

namespace fs = std::filesystem;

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
  if (!IsSQLiteFile(origem.string())) {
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
    // A consistent copy even while another program writes to the database.
    SQLiteBackup(origem.string(), temp);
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
