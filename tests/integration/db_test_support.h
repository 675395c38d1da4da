#pragma once
// Connection definitions of the test servers for the database layer's tests.

#include "TestSupport.h"

#include "db/uDatabase.h"

namespace vc::test {

// The PostgreSQL of tests/services through libpq.
inline TDbDefinition PgDefinition() {
  TDbDefinition d;
  d.Name = "pg_teste";
  d.SetParam("DriverID", "PG");
  d.SetParam("Server", ServiceValue("PG_HOST"));
  d.SetParam("Port", ServiceValue("PG_PORT"));
  d.SetParam("Database", ServiceValue("PG_DATABASE"));
  d.SetParam("User_Name", ServiceValue("PG_USER"));
  d.SetParam("Pooled", "True");
  return d;
}

// The same PostgreSQL through psqlODBC, as an "MSSQL" definition would reach its server.
inline TDbDefinition OdbcPgDefinition() {
  TDbDefinition d = PgDefinition();
  d.Name = "odbc_pg_teste";
  d.SetParam("DriverID", "MSSQL");
  d.SetParam("ODBCDriver", "PostgreSQL Unicode");
  return d;
}

// An SQLite file through the SQLite3 ODBC driver.
inline TDbDefinition OdbcSQLiteDefinition(const std::string& AArquivo) {
  TDbDefinition d;
  d.Name = "odbc_sqlite_teste";
  d.SetParam("DriverID", "ODBC");
  d.SetParam("ODBCDriver", "SQLite3");
  d.SetParam("Database", AArquivo);
  return d;
}

inline TDbDefinition SQLiteDefinition(const std::string& AArquivo) {
  TDbDefinition d;
  d.Name = "sqlite_teste";
  d.SetParam("DriverID", "SQLite");
  d.SetParam("Database", AArquivo);
  return d;
}

} // namespace vc::test
