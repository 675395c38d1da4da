// The INI reader on arbitrary bytes: every value reads without error, and the text it writes
// reads back to the same INI.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/uIniFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ATamanho) {
  const std::string bytes(reinterpret_cast<const char*>(AData), ATamanho);
  vc::TIniFile ini = vc::TIniFile::Parse(bytes);
  for (const auto& s : ini.Sections())
    for (const auto& [k, v] : s.Values) {
      ini.ReadInteger(s.Name, k, 0);
      ini.ReadBool(s.Name, k, false);
      if (!ini.ValueExists(s.Name, k)) __builtin_trap();
    }
  const std::string texto = ini.Text();
  if (vc::TIniFile::Parse(texto).Text() != texto) __builtin_trap();
  if (!ini.Sections().empty()) {
    const std::string nome = ini.Sections().front().Name;
    ini.WriteString(nome, "CHAVE", bytes.substr(0, 8));
    ini.DeleteKey(nome, "CHAVE");
    if (ini.ValueExists(nome, "CHAVE")) __builtin_trap();
    ini.EraseSection(nome);
  }
  return 0;
}
