// The module catalogue answer: a list of modules or the session's own error. Oracle: every
// module read is one item of the list, with the item's own code and name.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/ubSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ATamanho) {
  const std::string_view corpo(reinterpret_cast<const char*>(AData), ATamanho);
  std::vector<vc::THomologacaoRetorno> modulos;
  try {
    modulos = vc::ParseModulos(corpo);
  } catch (const vc::ESession&) {
    return 0;
  }
  const auto json = nlohmann::json::parse(corpo);
  if (!json.is_array() || json.size() != modulos.size()) __builtin_trap();
  for (std::size_t i = 0; i < modulos.size(); ++i) {
    const auto& item = json[i];
    if (item["codigo"].get<std::int64_t>() != modulos[i].Codigo()) __builtin_trap();
    const bool temNome = item.contains("nome") && item["nome"].is_string();
    if (modulos[i].Nome() != (temNome ? item["nome"].get<std::string>() : std::string()))
      __builtin_trap();
  }
  return 0;
}
