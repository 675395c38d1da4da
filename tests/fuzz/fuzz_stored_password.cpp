// The stored-password decoder on arbitrary bytes, with a fixed passphrase (no key file is
// read). The first byte chooses how far in the input goes: as the stored text itself, or
// already wrapped as Base64 of zlib data so that the cipher and the code page see it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/uEncryptUtils.h"
#include "store/ubEncryptUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ATamanho) {
  if (ATamanho == 0) return 0;
  const std::string resto(reinterpret_cast<const char*>(AData) + 1, ATamanho - 1);
  std::string texto;
  switch (AData[0] % 3) {
  case 0: texto = resto; break;
  case 1:
    texto = std::string("$Y") + char(21) + vc::Base64Encode(vc::ZlibCompress(resto, 6), 76, "\r\n");
    break;
  default:
    texto = std::string("$Y") + char(20) + vc::Base64Encode(vc::ZlibCompress(resto, 6));
    break;
  }
  try {
    vc::TEncryptUtils::Decrypt(texto, std::string(16, 'k'));
  } catch (const vc::Exception&) {
  }
  return 0;
}
