#pragma once
// AES cipher in the salted format of the OpenSSL "enc" command.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/uException.h"

namespace vc {

// Errors of the cipher layer; the message carries OpenSSL's own error text.
class EEncrypt : public Exception {
public:
  using Exception::Exception;
};

enum class TEncryptCipher : std::uint8_t {
  ecAES,
  ecAES128_CBC,
  ecAES192_CBC,
  ecAES256_CBC,
  ecAES128_ECB,
  ecAES192_ECB,
  ecAES256_ECB,
  ecDES,
  ecDES_CBC,
  ecDES_ECB,
  ecDES3,
  ecDES3_CBC,
  ecDES3_ECB
};

// OpenSSL's name of the cipher ("AES-256-ECB", ...).
const char* EncryptCipherName(TEncryptCipher ACipher);

// Byte strings in and out (text is UTF-8 inside the program, so the text forms are the same).
class TEncrypt {
public:
  TEncrypt(TEncryptCipher ACipher, std::string APassphrase, bool AUseBase64);

  // "Salted__" + 8-byte salt + ciphertext; with Base64 on, that in Base64 lines of 64
  // characters, each ended by a line feed.
  std::string Encrypt(std::string_view AInput) const;
  // Accepts the salted form and the unsalted one; verifies the padding.
  std::string Decrypt(std::string_view AInput) const;

private:
  TEncryptCipher FCipher;
  std::string FPassphrase;
  bool FUseBase64;
};

// HKDF with SHA-256: ATamanho bytes of key derived from the secret AChave, the salt and the
// purpose text AInfo.
std::string DerivarChaveHkdf(std::string_view AChave, std::string_view ASal, std::string_view AInfo,
                             size_t ATamanho);

// AES-256-GCM with a fresh random 12-byte nonce: nonce + ciphertext + 16-byte tag. AAD is
// authenticated with the data but not carried. AChave: 32 bytes.
std::string CifrarAesGcm(std::string_view AChave, std::string_view AAad, std::string_view ATexto);
// The reverse; raises EEncrypt when the data is short or its tag does not verify (altered
// data, other key or other AAD).
std::string DecifrarAesGcm(std::string_view AChave, std::string_view AAad, std::string_view ADados);

// Base64 with the standard alphabet and padding. ALinha > 0 inserts ASeparador after every
// ALinha characters (and, with AUltima, after the last line too).
std::string Base64Encode(std::string_view ABytes, size_t ALinha = 0,
                         std::string_view ASeparador = "\n", bool AUltima = false);
// Decodes Base64, ignoring CR, LF, blanks and tabs; raises EEncrypt on anything invalid.
std::string Base64Decode(std::string_view ATexto);

} // namespace vc
