// Text conversions and the date pattern language on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/uAnsi.h"
#include "base/uDateUtils.h"

namespace {
// The five bytes Windows-1252 leaves unassigned.
bool SemCaractere(unsigned char c) {
  return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ATamanho) {
  const std::string bytes(reinterpret_cast<const char*>(AData), ATamanho);
  // Windows-1252 -> UTF-8 -> Windows-1252 gives every byte back, the unassigned ones as "?".
  const std::string volta = vc::Utf8ToAnsi(vc::AnsiToUtf8(bytes));
  if (volta.size() != bytes.size()) __builtin_trap();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (volta[i] != (SemCaractere(b) ? '?' : bytes[i])) __builtin_trap();
  }
  vc::Utf8ToAnsi(bytes);
  double valor = 45322.5;
  if (ATamanho >= sizeof valor) std::memcpy(&valor, AData, sizeof valor);
  if (valor > -600000 && valor < 2900000) vc::FormatDateTime(bytes, valor);
  return 0;
}
