#include "store/ubBackupExecutor.h"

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
    TAtomicFile arquivo(destino.string());
    arquivo.Write(bytes);
    arquivo.Commit(false);
    return destino.string();
  }
  const std::string temp = destino.string() + ".tmp" + std::to_string(::getpid());
  RemoverTemporario(temp);
  try {
    // A consistent copy even while another program writes to the database.
    SQLiteBackup(origem.string(), temp);
    // Never over an existing backup.
    if (::link(temp.c_str(), destino.c_str()) != 0 && errno != EEXIST)
      throw Exception(std::strerror(errno));
  } catch (const std::exception& e) {
    RemoverTemporario(temp);
    throw Exception(Format("Não foi possível gravar o arquivo \"%s\": %s.", destino.c_str(),
                           ExceptionMessage(e).c_str()));
  }
  RemoverTemporario(temp);
  return destino.string();
}

} // namespace vc
