#include "app/ubBackupExecutor.h"

#include <filesystem>

#include "base/uDateUtils.h"
#include "base/uException.h"

namespace vc {

std::string ExecutarBackup(bool AComHorario) {
  namespace fs = std::filesystem;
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
  if (fs::exists(origem, ec) && !fs::exists(destino, ec)) {
    fs::copy_file(origem, destino, fs::copy_options::none, ec);
    if (ec) throw Exception(ec.message());
  }
  return destino.string();
}

} // namespace vc
