// Back ends not built yet: opening a connection of these drivers raises.
#include "db/uDbDriver.h"

namespace vc {

std::unique_ptr<TDbDriverConnection> CreateOdbcConnection(const TDbDefinition&, const std::string&) {
  throw EDatabase("ODBC ainda não disponível.");
}

} // namespace vc
