#pragma once
// The two passphrases of the stored secrets, kept in a key file beside the other
// configuration files ("VarentimConnect.key" in the current directory, mode 0600).
// The file is made with fresh random values the first time a secret is written; reading
// a secret without it raises ESecretKeys instead of producing garbage.

#include <string>

#include "base/uException.h"

namespace vc {

class ESecretKeys : public Exception {
public:
  using Exception::Exception;
};

class TSecretKeys {
public:
  static constexpr const char* FileName = "VarentimConnect.key";
  // Names the key file instead (a secret mounted on every machine of a fleet, so that all
  // of them read what the others stored); such a file is never made by the program.
  static constexpr const char* VariavelArquivo = "VARENTIM_CONNECT_KEY_FILE";
  // The key file in use: the variable's value when set, else FileName.
  static std::string Arquivo();
  static bool ArquivoDoAmbiente();

  // 16 random bytes: the passphrase of the stored passwords.
  // ACreate: make the key file when it is missing (writing); otherwise a missing file raises.
  static std::string DatabasePassphrase(bool ACreate);
  // 76 characters: two upper-case GUIDs joined by a 4-character separator; the passphrase
  // of the connection-definition file.
  static std::string ConnectionFilePassphrase(bool ACreate);

  // Fresh values of the two forms (used when the file is made).
  static std::string NewDatabasePassphrase();
  static std::string NewConnectionFilePassphrase();
};

} // namespace vc
