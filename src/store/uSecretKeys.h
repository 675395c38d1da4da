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
