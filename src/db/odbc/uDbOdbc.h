#pragma once
// ODBC back end (unixODBC) for "MSSQL", "Ora" and "FB" (and the generic "ODBC"): handles
// owned by unique_ptr, errors through RaiseOdbc.

#include "db/uDbDriver.h"

#include <sql.h>
#include <sqlext.h>

namespace vc {

// The diagnostic records of AHandle (driver and server messages), joined by new lines.
std::string OdbcDiagnostics(SQLSMALLINT AHandleType, SQLHANDLE AHandle);
[[noreturn]] void RaiseOdbc(SQLSMALLINT AHandleType, SQLHANDLE AHandle);
// Raises unless ARetorno is SQL_SUCCESS, SQL_SUCCESS_WITH_INFO or SQL_NO_DATA.
inline void CheckOdbc(SQLRETURN ARetorno, SQLSMALLINT AHandleType, SQLHANDLE AHandle) {
  if (ARetorno != SQL_SUCCESS && ARetorno != SQL_SUCCESS_WITH_INFO && ARetorno != SQL_NO_DATA)
    RaiseOdbc(AHandleType, AHandle);
}

struct TOdbcStmtFree {
  void operator()(void* AStmt) const;
};
using TOdbcStmt = std::unique_ptr<void, TOdbcStmtFree>;
// A statement handle of ADbc, known to CancelOdbcStatements until it is freed.
TOdbcStmt NewOdbcStatement(SQLHDBC ADbc);
// SQLCancel on every live statement handle of ADbc (from another thread; a handle that is
// not executing is left as it is).
void CancelOdbcStatements(SQLHDBC ADbc) noexcept;

TFieldKind OdbcKindOfType(SQLSMALLINT ATipo, SQLULEN ATamanho, SQLSMALLINT ADecimais);

// Reads every row of the result open on AStmt (text; binary columns as bytes).
std::unique_ptr<TDbResult> FetchOdbcResult(SQLHSTMT AStmt);

// A prepared ODBC statement; arrays through SQL_ATTR_PARAMSET_SIZE where the driver takes
// them, one execution per row where it does not (uDbOdbcStatement.cpp).
std::unique_ptr<TDbStatement> NewOdbcStatement(SQLHDBC ADbc, const TDbParsedSql& ASql,
                                               const std::function<bool()>& AInTransaction);

} // namespace vc
