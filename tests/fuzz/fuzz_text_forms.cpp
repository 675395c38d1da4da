// Text conversions and the date pattern language on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/uAnsi.h"
#include "base/uDateUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ATamanho) {
  const std::string bytes(reinterpret_cast<const char*>(AData), ATamanho);
  // Windows-1252 -> UTF-8 -> Windows-1252 gives the bytes back, but for the five unassigned.
  const std::string volta = vc::Utf8ToAnsi(vc::AnsiToUtf8(bytes));
  if (volta.size() != bytes.size()) __builtin_trap();
  vc::Utf8ToAnsi(bytes);
  double valor = 45322.5;
  if (ATamanho >= sizeof valor) std::memcpy(&valor, AData, sizeof valor);
  if (valor > -600000 && valor < 2900000) vc::FormatDateTime(bytes, valor);
  return 0;
}
