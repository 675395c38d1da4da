#pragma once
#include <string>

namespace vc {

class TUtils {
public:
  // Moves AOldFile to ANewFile only when AOldFile exists and ANewFile does not. A failing
  // move raises Exception with the system's message.
  static void RenameOldFile(const std::string& AOldFile, const std::string& ANewFile);
  // One WARN line in the log (at the threshold of the settings file in the current folder)
  // when the instance folder APasta can be read or entered by group or others: it holds
  // the key file, the configuration and the backups.
  static void AvisarPastaAberta(const std::string& APasta);
};

} // namespace vc
