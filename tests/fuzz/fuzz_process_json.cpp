// The reader of process files on arbitrary bytes: a process, or its own clear error; any
// other exception escapes and is a finding. A process it accepts writes a file that reads
// back to the same file (nothing half-read).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/ubProcesso.h"
#include "store/ubProcessoJson.h"

namespace {

vc::TNomesConfiguracao Nomes() {
  vc::TNomesConfiguracao n;
  n.NomeConexao = [](std::int64_t AId) -> std::optional<std::string> {
    if (AId == 1) return "A";
    if (AId == 2) return "B";
    return std::nullopt;
  };
  n.NomeEmail = [](std::int64_t AId) -> std::optional<std::string> {
    if (AId == 5) return "m@x";
    return std::nullopt;
  };
  n.IdConexao = [](const std::string& ANome) -> std::optional<std::int64_t> {
    if (ANome == "A") return 1;
    if (ANome == "B") return 2;
    return std::nullopt;
  };
  n.IdEmail = [](const std::string& ANome) -> std::optional<std::int64_t> {
    if (ANome == "m@x") return 5;
    return std::nullopt;
  };
  n.ProcessoExiste = [](const std::string& ANome) { return ANome == "Existe"; };
  return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ATamanho) {
  static const vc::TNomesConfiguracao LNomes = Nomes();
  try {
    auto p = vc::LerProcessoJson(std::string_view(reinterpret_cast<const char*>(AData), ATamanho),
                                 LNomes);
    if (!p || p->Nome().empty() || p->Nome() == "Existe") __builtin_trap();
    const std::string texto = vc::ExportarProcessoJson(*p, LNomes);
    auto relido = vc::LerProcessoJson(texto, LNomes);
    if (!relido || vc::ExportarProcessoJson(*relido, LNomes) != texto) __builtin_trap();
  } catch (const vc::EProcessoJson&) {
  }
  return 0;
}
