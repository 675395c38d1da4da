#pragma once
// Stored-password text ("$Y" + version character + Base64) and password digests.
// Version 2 (written): AES-256-GCM with a key derived by HKDF from the key file's database
// passphrase, a random nonce, the tag "$Y" + char(22) authenticated with the data; the text
// is kept as UTF-8. Versions 0 (Base64 of zlib data) and 1 (the same, AES-256-ECB inside)
// are read only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vc {

enum class TEncryptVersion : std::uint8_t { ev00, ev01, ev02 };

class TEncrypter {
public:
  // Without a passphrase the key file's database passphrase is used.
  explicit TEncrypter(std::optional<std::string> APassphrase = std::nullopt)
      : FPassphrase(std::move(APassphrase)) {}
  virtual ~TEncrypter() = default;
  virtual TEncryptVersion GetVersion() const = 0;
  // AES-256-ECB with the database passphrase, binary output.
  virtual std::string Encrypt(std::string_view AInput) const;
  virtual std::string Decrypt(std::string_view AInput) const;

protected:
  // The passphrase given, or the key file's (made when missing only if ACreate).
  std::string Passphrase(bool ACreate) const;

private:
  std::optional<std::string> FPassphrase;
};

class TEncrypterV0 : public TEncrypter {
public:
  TEncryptVersion GetVersion() const override { return TEncryptVersion::ev00; }
  std::string Encrypt(std::string_view AInput) const override { return std::string(AInput); }
  std::string Decrypt(std::string_view AInput) const override { return std::string(AInput); }
};

class TEncrypterV1 : public TEncrypter {
public:
  using TEncrypter::TEncrypter;
  TEncryptVersion GetVersion() const override { return TEncryptVersion::ev01; }
};

// AES-256-GCM under a key derived from the passphrase; the data carries its nonce and tag,
// the version tag is authenticated with it. Decrypt raises EEncrypt on altered data.
class TEncrypterV2 : public TEncrypter {
public:
  using TEncrypter::TEncrypter;
  TEncryptVersion GetVersion() const override { return TEncryptVersion::ev02; }
  std::string Encrypt(std::string_view AInput) const override;
  std::string Decrypt(std::string_view AInput) const override;
};

class TEncryptUtils {
public:
  // Password text (UTF-8) to stored text; always version 2. Without a passphrase the key
  // file's is used (the file is made on first use).
  static std::string Encrypt(std::string_view AContent,
                             std::optional<std::string> ADatabasePassphrase = std::nullopt);
  // Stored text of version 0, 1 or 2 to password text (UTF-8). With a passphrase given it is
  // a pure function of its input (the key file is not read), so it can be fed arbitrary
  // bytes. Altered version-2 text raises EEncrypt.
  static std::string Decrypt(std::string_view AContent,
                             std::optional<std::string> ADatabasePassphrase = std::nullopt);
  // True for text that carries a version tag the program writes or reads ("$Y" and the
  // character of code 20, 21 or 22): a stored secret, as opposed to an older clear value.
  static bool Tagged(std::string_view AContent);
};

class THashUtils {
public:
  // 64 lower-case hexadecimal digits of the SHA-256 of the text's UTF-8 bytes.
  static std::string SHA256(std::string_view AContent);
};

// zlib stream format helpers of the stored-password text.
std::string ZlibCompress(std::string_view ABytes, int ALevel);
// Raises EEncrypt when the data is damaged or would grow past ALimite bytes (a stored
// password is small; a crafted one must not fill the memory).
std::string ZlibDecompress(std::string_view ABytes, size_t ALimite = 1 << 20);

} // namespace vc
