// Back ends not built yet: opening a connection of these drivers raises.
#include "db/uDbDriver.h"

namespace vc {

std::unique_ptr<TDbDriverConnection> CreateSQLiteConnection(const TDbDefinition&) {
  throw EDatabase("SQLite ainda não disponível.");
}
std::unique_ptr<TDbDriverConnection> CreatePgConnection(const TDbDefinition&) {
  throw EDatabase("PostgreSQL ainda não disponível.");
}
std::unique_ptr<TDbDriverConnection> CreateOdbcConnection(const TDbDefinition&, const std::string&) {
  throw EDatabase("ODBC ainda não disponível.");
}

} // namespace vc
