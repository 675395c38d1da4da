/*
 * Start-up file helpers: a one-time move of a file to a new name, and a warning when the instance
 * folder is open to other users.
 */
#include "app/ubUtils.h"

#include <sys/stat.h>

#include <filesystem>

#include "base/uException.h"
#include "base/uIniFileReader.h"
#include "base/ubIntegrador.h"
#include "store/ubConexaoDBConfig.h"

namespace vc {

void TUtils::RenameOldFile(const std::string& AOldFile, const std::string& ANewFile) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The checks' error code is not looked at; rename then sets it again, so only the move's own
  // failure throws.
  if (fs::exists(ANewFile, ec) || !fs::exists(AOldFile, ec)) return;
  fs::rename(AOldFile, ANewFile, ec);
  if (ec) throw Exception(ec.message());
}

void TUtils::AvisarPastaAberta(const std::string& APasta) {
  struct stat st {};
  // 077 keeps the group and other bits: mode 0755 gives 055, which is non-zero, so the warning
  // goes out; mode 0700 gives 0 and returns.
  if (::stat(APasta.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return;
  // The session sets the same threshold from the same file when it loads.
  TLogLevel LNivel = TLogLevel::llWarn;
  try {
    const auto v =
        LoadIniFile(TConexaoDBConfig::ArquivoConfiguracao).ReadInteger("LOG", "LEVEL", 3);
    // A value outside 0..7, or a settings file that cannot be read, keeps llWarn.
    if (v >= 0 && v <= 7) LNivel = static_cast<TLogLevel>(v);
  } catch (const std::exception&) {
  }
  GLogLevel = LNivel;
  LogWarn(
      Format("A pasta da instância \"%s\" pode ser acessada por outros usuários (permissões %03o); "
             "restrinja-a com chmod 700.",
             APasta.c_str(), static_cast<unsigned>(st.st_mode & 0777)));
}

} // namespace vc
