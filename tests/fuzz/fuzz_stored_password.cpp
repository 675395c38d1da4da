// The stored-password decoder on arbitrary bytes, with a fixed passphrase (no key file is
// read). The first byte chooses how far in the input goes: as the stored text itself, as
// Base64 of zlib data under the tag of version 0 or 1 (so that the cipher and the code page
// see it), or as Base64 under the tag of version 2 (so that the authenticated cipher does).
// Whatever decrypts is a password: written again (version 2) it reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/uEncryptUtils.h"
#include "base/ubEncryptUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ATamanho) {
  if (ATamanho == 0) return 0;
  const std::string resto(reinterpret_cast<const char*>(AData) + 1, ATamanho - 1);
  const std::string chave(16, 'k');
  std::string texto;
  switch (AData[0] % 4) {
  case 0: texto = resto; break;
  case 1:
    texto = std::string("$Y") + char(21) + vc::Base64Encode(vc::ZlibCompress(resto, 6), 76, "\r\n");
    break;
  case 2:
    texto = std::string("$Y") + char(20) + vc::Base64Encode(vc::ZlibCompress(resto, 6));
    break;
  default: texto = std::string("$Y") + char(22) + vc::Base64Encode(resto, 76, "\r\n"); break;
  }
  std::string senha;
  try {
    senha = vc::TEncryptUtils::Decrypt(texto, chave);
  } catch (const vc::Exception&) {
    return 0;
  }
  const std::string gravada = vc::TEncryptUtils::Encrypt(senha, chave);
  if (!vc::TEncryptUtils::Tagged(gravada) || gravada[2] != char(22)) __builtin_trap();
  if (vc::TEncryptUtils::Decrypt(gravada, chave) != senha) __builtin_trap();
  return 0;
}
