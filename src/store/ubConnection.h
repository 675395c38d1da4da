#pragma once
// A named connection: the link between a process or SQL action and a connection definition.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/uProp.h"

namespace vc {

class TConnection {
  VC_PROP(std::int64_t, Id)
  VC_PROP(std::string, Name)
private:
  std::int64_t FId = 0;
  std::string FName;
};

class TConnectionList : public std::vector<std::unique_ptr<TConnection>> {
public:
  // The first connection with that id, or nullptr.
  TConnection* GetConnection(std::int64_t AIdConnection) const {
    for (const auto& c : *this)
      if (c->Id() == AIdConnection) return c.get();
    return nullptr;
  }
};

} // namespace vc
