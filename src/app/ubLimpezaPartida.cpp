#include "app/ubLimpezaPartida.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/uAtomicFile.h"
#include "base/uIniFileReader.h"
#include "store/ubConexaoDBConfig.h"

namespace vc {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view KPrefixoBackup = "VarentimConnect.db.";

// The backup's date as "yyyymmdd", or "" when ANome is not one of our backups.
std::string DataDoBackup(std::string_view ANome) {
  if (ANome.substr(0, KPrefixoBackup.size()) != KPrefixoBackup) return {};
  const std::string_view data = ANome.substr(KPrefixoBackup.size());
  if (data.size() != 8 && data.size() != 14) return {};
  if (!std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  return std::string(data.substr(0, 8));
}

} // namespace

int DiasDeBackup() {
  const TIniFile ini = LoadIniFile(TConexaoDBConfig::ArquivoConfiguracao);
  const std::int64_t dias = ini.ReadInteger("BACKUP", "DIAS", 30);
  return static_cast<int>(std::clamp<std::int64_t>(dias, 1, 1000000));
}

int RemoverBackupsAntigos(int ADias, TDateTime AAgora) {
  // Dates compare as text: "yyyymmdd" sorts as the calendar does.
  const std::string limite = FormatDateTime("yyyymmdd", IncDay(DateOf(AAgora), -ADias));
  int removidos = 0;
  std::error_code ec;
  for (fs::directory_iterator it("Backup", ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string data = DataDoBackup(it->path().filename().string());
    std::error_code erro;
    if (data.empty() || data >= limite || !it->is_regular_file(erro)) continue;
    if (fs::remove(it->path(), erro)) ++removidos;
  }
  return removidos;
}

void LimparPastaNaPartida() noexcept {
  try {
    RemoveStaleTemporaryFiles(".");
    RemoveStaleTemporaryFiles("Backup");
    RemoverBackupsAntigos(DiasDeBackup(), Now());
  } catch (...) {
    // An unreadable settings file is reported by the load that follows.
  }
}

} // namespace vc
