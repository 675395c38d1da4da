// The bearer action's reading of a token answer. Input: the path, a line feed, the body.
// Oracle: a refusal names the path and the keys, never a value: no top-level string value
// (six or more letters and digits, found nowhere in the path or the keys) is in the message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "actions/uJsonTexto.h"
#include "base/uException.h"

namespace {
bool Alfanumerico(const std::string& s) {
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return s.size() >= 6;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ATamanho) {
  const std::string_view entrada(reinterpret_cast<const char*>(AData), ATamanho);
  const std::size_t quebra = entrada.find('\n');
  if (quebra == std::string_view::npos) return 0;
  const std::string caminho(entrada.substr(0, quebra));
  const std::string_view corpo = entrada.substr(quebra + 1);
  try {
    vc::TokenDaResposta(corpo, caminho);
  } catch (const vc::Exception& e) {
    const auto json = vc::LerJsonResposta(corpo);
    if (!json.is_object()) return 0;
    std::string conhecidos = caminho + " Variavel não encontrada no json de retorno com as chaves";
    for (const auto& [nome, valor] : json.items())
      conhecidos += " " + nome;
    for (const auto& [nome, valor] : json.items()) {
      if (!valor.is_string()) continue;
      const std::string texto = valor.get<std::string>();
      if (Alfanumerico(texto) && conhecidos.find(texto) == std::string::npos &&
          e.Message().find(texto) != std::string::npos)
        __builtin_trap();
    }
  }
  return 0;
}
