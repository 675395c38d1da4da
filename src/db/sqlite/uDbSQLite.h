#pragma once
// SQLite back end: sqlite3 handles owned by unique_ptr, errors through RaiseSQLite.

#include "db/uDbDriver.h"

#include <sqlite3.h>

namespace vc {

// Raises EDatabase with SQLite's own message for ACodigo on ADb.
[[noreturn]] void RaiseSQLite(sqlite3* ADb, int ACodigo);

// The column kind of an SQLite declared type ("VARCHAR(20)", "INTEGER", "DATETIME"...);
// fkUnknown for no declared type.
TFieldKind SQLiteKindOfDeclType(const char* ADeclType, int& APrecision, int& AScale);

} // namespace vc
