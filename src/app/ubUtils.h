#pragma once
#include <string>

namespace vc {

class TUtils {
public:
  // Moves AOldFile to ANewFile only when AOldFile exists and ANewFile does not. A failing
  // move raises Exception with the system's message.
  static void RenameOldFile(const std::string& AOldFile, const std::string& ANewFile);
};

} // namespace vc
