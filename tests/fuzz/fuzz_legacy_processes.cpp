// The reader of the legacy process file on arbitrary bytes: it gives a list, "not JSON", or
// its own clear error; any other exception escapes and is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/ubArquivoProcessosLegado.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ATamanho) {
  try {
    auto lista = vc::LerArquivoProcessosLegado(
        std::string_view(reinterpret_cast<const char*>(AData), ATamanho));
    if (lista) {
      vc::LimparListaProcessos(*lista);
      for (const auto& p : *lista) {
        if (!p) __builtin_trap();
        for (std::size_t i = 0; i < p->Acoes().size(); ++i)
          if (!p->Acoes()[i] || p->Acoes()[i]->Order() != static_cast<std::int32_t>(i))
            __builtin_trap();
      }
    }
  } catch (const vc::EArquivoProcessosLegado&) {
  }
  return 0;
}
