#include "app/ubUtils.h"

#include <filesystem>

#include "base/uException.h"

namespace vc {

void TUtils::RenameOldFile(const std::string& AOldFile, const std::string& ANewFile) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(ANewFile, ec) || !fs::exists(AOldFile, ec)) return;
  fs::rename(AOldFile, ANewFile, ec);
  if (ec) throw Exception(ec.message());
}

} // namespace vc
