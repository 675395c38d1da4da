#pragma once
// A module of the catalogue fetched from the maker's web service (not stored).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/uProp.h"

namespace vc {

class TModulo {
  VC_PROP(std::int64_t, Id)
  VC_PROP(std::string, Descricao)
private:
  std::int64_t FId = 0;
  std::string FDescricao;
};

using TModuloList = std::vector<std::unique_ptr<TModulo>>;

} // namespace vc
