// The connection-definition file reader on arbitrary bytes, with a fixed passphrase (no key
// file is read). The bytes also go in as INI text: written encrypted, they must read back
// to the same INI.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/uIniFileReader.h"

namespace {
const std::string KChave =
    "11111111-2222-3333-4444-555555555555ABCD66666666-7777-8888-9999-000000000000";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ATamanho) {
  const std::string bytes(reinterpret_cast<const char*>(AData), ATamanho);
  try {
    vc::TVIniFile::ReadContent(bytes, KChave).Text();
  } catch (const vc::Exception&) {
  }
  const vc::TIniFile ini = vc::TIniFile::Parse(bytes);
  const std::string texto = ini.Text();
  const std::string arquivo = vc::TVIniFile::WriteContent(ini, KChave);
  try {
    if (vc::TVIniFile::ReadContent(arquivo, KChave).Text() != texto) __builtin_trap();
  } catch (const vc::Exception&) {
    // Only text that is not plain (control characters, bytes above 127) may be refused.
    bool simples = true;
    for (unsigned char c : texto)
      simples = simples && c < 0x7F && (c >= 0x20 || c == '\t' || c == '\r' || c == '\n');
    if (simples) __builtin_trap();
  }
  return 0;
}
