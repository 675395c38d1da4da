// unixODBC's driver manager loaded on first use (base/uPonteBiblioteca.h): only a run that
// opens an ODBC connection maps it.

#include <sql.h>
#include <sqlext.h>

#include "base/uPonteBiblioteca.h"

namespace vc {
namespace {

// A function-local static, so the library object is built on the first call to Odbc(), not at
// program start; C++ makes that first initialization thread-safe.
TLazyLibrary& Odbc() {
  // The only name given for the driver manager is the versioned soname libodbc.so.2.
  static TLazyLibrary biblioteca({"libodbc.so.2"});
  return biblioteca;
}

} // namespace
} // namespace vc

using vc::Odbc;

extern "C" {

// Each VC_PONTE line defines, with C linkage, one ODBC entry point: the first parenthesized list
// is its signature and the second the names passed on through Odbc(). The rest of the back end
// calls these functions as though it were linked against the driver manager, and the library is
// reached through Odbc() only when one of them is called.
VC_PONTE(Odbc(), SQLRETURN, SQLAllocHandle, (SQLSMALLINT a, SQLHANDLE b, SQLHANDLE* c), (a, b, c))
VC_PONTE(Odbc(), SQLRETURN, SQLFreeHandle, (SQLSMALLINT a, SQLHANDLE b), (a, b))
VC_PONTE(Odbc(), SQLRETURN, SQLSetEnvAttr, (SQLHENV a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d),
         (a, b, c, d))
VC_PONTE(Odbc(), SQLRETURN, SQLSetConnectAttr,
         (SQLHDBC a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d), (a, b, c, d))
VC_PONTE(Odbc(), SQLRETURN, SQLSetStmtAttr, (SQLHSTMT a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d),
         (a, b, c, d))
VC_PONTE(Odbc(), SQLRETURN, SQLGetStmtAttr,
         (SQLHSTMT a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d, SQLINTEGER* e), (a, b, c, d, e))
VC_PONTE(Odbc(), SQLRETURN, SQLDriverConnect,
         (SQLHDBC a, SQLHWND b, SQLCHAR* c, SQLSMALLINT d, SQLCHAR* e, SQLSMALLINT f,
          SQLSMALLINT* g, SQLUSMALLINT h),
         (a, b, c, d, e, f, g, h))
VC_PONTE(Odbc(), SQLRETURN, SQLDisconnect, (SQLHDBC a), (a))
VC_PONTE(Odbc(), SQLRETURN, SQLEndTran, (SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c), (a, b, c))
VC_PONTE(Odbc(), SQLRETURN, SQLGetDiagRec,
         (SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c, SQLCHAR* d, SQLINTEGER* e, SQLCHAR* f,
          SQLSMALLINT g, SQLSMALLINT* h),
         (a, b, c, d, e, f, g, h))
VC_PONTE(Odbc(), SQLRETURN, SQLPrepare, (SQLHSTMT a, SQLCHAR* b, SQLINTEGER c), (a, b, c))
VC_PONTE(Odbc(), SQLRETURN, SQLExecute, (SQLHSTMT a), (a))
VC_PONTE(Odbc(), SQLRETURN, SQLExecDirect, (SQLHSTMT a, SQLCHAR* b, SQLINTEGER c), (a, b, c))
VC_PONTE(Odbc(), SQLRETURN, SQLBindParameter,
         (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT c, SQLSMALLINT d, SQLSMALLINT e, SQLULEN f,
          SQLSMALLINT g, SQLPOINTER h, SQLLEN i, SQLLEN* j),
         (a, b, c, d, e, f, g, h, i, j))
VC_PONTE(Odbc(), SQLRETURN, SQLNumResultCols, (SQLHSTMT a, SQLSMALLINT* b), (a, b))
VC_PONTE(Odbc(), SQLRETURN, SQLDescribeCol,
         (SQLHSTMT a, SQLUSMALLINT b, SQLCHAR* c, SQLSMALLINT d, SQLSMALLINT* e, SQLSMALLINT* f,
          SQLULEN* g, SQLSMALLINT* h, SQLSMALLINT* i),
         (a, b, c, d, e, f, g, h, i))
VC_PONTE(Odbc(), SQLRETURN, SQLFetch, (SQLHSTMT a), (a))
VC_PONTE(Odbc(), SQLRETURN, SQLGetData,
         (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT c, SQLPOINTER d, SQLLEN e, SQLLEN* f),
         (a, b, c, d, e, f))
VC_PONTE(Odbc(), SQLRETURN, SQLRowCount, (SQLHSTMT a, SQLLEN* b), (a, b))
VC_PONTE(Odbc(), SQLRETURN, SQLMoreResults, (SQLHSTMT a), (a))
VC_PONTE(Odbc(), SQLRETURN, SQLCloseCursor, (SQLHSTMT a), (a))
VC_PONTE(Odbc(), SQLRETURN, SQLFreeStmt, (SQLHSTMT a, SQLUSMALLINT b), (a, b))
VC_PONTE(Odbc(), SQLRETURN, SQLCancel, (SQLHSTMT a), (a))
VC_PONTE(Odbc(), SQLRETURN, SQLTables,
         (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f,
          SQLSMALLINT g, SQLCHAR* h, SQLSMALLINT i),
         (a, b, c, d, e, f, g, h, i))

} // extern "C"
