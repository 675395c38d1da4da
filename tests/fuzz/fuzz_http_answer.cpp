// An HTTP answer as the request action reads it into variables, and as an error quotes it.
// Oracles: a plain string member (printable ASCII without quotes or backslashes) becomes
// its variable unchanged, any other member its JSON text; the quoted text is at most 2 KB
// and "...", and valid UTF-8 stays valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "actions/uJsonTexto.h"
#include "base/uMascara.h"

namespace {

bool Utf8Valido(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80             ? 0
                      : (b & 0xE0) == 0xC0 ? 1
                      : (b & 0xF0) == 0xE0 ? 2
                      : (b & 0xF8) == 0xF0 ? 3
                                           : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80)
        return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

bool TextoSimples(const std::string& s) {
  for (char c : s)
    if (c < ' ' || c > '~' || c == '"' || c == '\\') return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ATamanho) {
  const std::string_view corpo(reinterpret_cast<const char*>(AData), ATamanho);
  const auto variaveis = vc::VariaveisDaResposta(corpo);
  const auto json = vc::LerJsonResposta(corpo);
  if (!variaveis.empty() && (json.is_discarded() || !json.is_object())) __builtin_trap();
  if (json.is_object()) {
    if (variaveis.size() != json.size()) __builtin_trap();
    std::size_t i = 0;
    for (const auto& [nome, valor] : json.items()) {
      const std::string& lido = variaveis[i++].second;
      if (valor.is_string() && TextoSimples(valor.get<std::string>())) {
        if (lido != valor.get<std::string>()) __builtin_trap();
      } else if (!valor.is_string() && lido != valor.dump()) {
        __builtin_trap();
      }
    }
  }
  const std::string citado = vc::TextoSeguroResposta(corpo);
  if (citado.size() > vc::KTamanhoTextoResposta + 3) __builtin_trap();
  if (Utf8Valido(corpo) && !Utf8Valido(citado)) __builtin_trap();
  return 0;
}
