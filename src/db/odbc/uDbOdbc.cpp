/*
 * Implements the ODBC database driver. TOdbcConnection turns a definition into a connection string
 * whose keywords depend on the driver family, connects without prompting, and runs statements and
 * transactions on the connection handle. Every query answer is read whole by FetchOdbcResult into
 * a TOdbcResult, a grid of cells over one text arena. Each statement handle stays in a
 * process-wide list from NewOdbcStatement until its deleter frees it, so Cancel, possibly from
 * another thread, can reach one connection's statements under the same lock. ODBC failures become
 * EDatabase carrying the driver's diagnostic records.
 */
#include "db/odbc/uDbOdbc.h"

#include <mutex>
#include <utility>
#include <vector>

#include "db/uDbValues.h"

namespace vc {

namespace {

struct TOdbcEnvFree {
  void operator()(void* AEnv) const { SQLFreeHandle(SQL_HANDLE_ENV, AEnv); }
};
struct TOdbcDbcFree {
  void operator()(void* ADbc) const {
    SQLDisconnect(ADbc);
    SQLFreeHandle(SQL_HANDLE_DBC, ADbc);
  }
};

// Case-insensitive substring test: "PostgreSQL Unicode" contains "postgres".
bool Contains(const std::string& AText, std::string_view AWhat) {
  std::string a, b(AWhat);
  for (char c : AText)
    a += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : b)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a.find(b) != std::string::npos;
}

// "KEY=value;" with the value in braces when it holds ; { } or blanks at its ends, so a
// definition value cannot add keywords of its own.
void AddKeyword(std::string& AOut, const char* AKey, const std::string& AValue) {
  if (AValue.empty()) return;
  AOut += AKey;
  AOut += '=';
  // For example, the value a;b} becomes KEY={a;b}}}, because each closing brace is doubled inside
  // braces; an empty value adds nothing at all.
  bool chaves = AValue.find_first_of(";{}") != std::string::npos || AValue.front() == ' ' ||
                AValue.back() == ' ';
  if (chaves) {
    AOut += '{';
    for (char c : AValue) {
      AOut += c;
      if (c == '}') AOut += '}';
    }
    AOut += '}';
  } else {
    AOut += AValue;
  }
  AOut += ';';
}

// The family of keywords the ODBC driver understands.
enum class TFamily : std::uint8_t { fPostgres, fSQLite, fMSSQL, fOracle, fFirebird, fOther };

TFamily FamilyOf(const std::string& AOdbcDriver, const std::string& ADriverID) {
  // The ODBC driver name is checked before the driver ID, so an MSSQL definition pointing at a
  // PostgreSQL driver gets PostgreSQL keywords.
  if (Contains(AOdbcDriver, "postgres")) return TFamily::fPostgres;
  if (Contains(AOdbcDriver, "sqlite")) return TFamily::fSQLite;
  if (SameName(ADriverID, "MSSQL")) return TFamily::fMSSQL;
  if (SameName(ADriverID, "Ora")) return TFamily::fOracle;
  if (SameName(ADriverID, "FB")) return TFamily::fFirebird;
  return TFamily::fOther;
}

std::string DefaultOdbcDriver(const std::string& ADriverID) {
  if (SameName(ADriverID, "MSSQL")) return "ODBC Driver 18 for SQL Server";
  if (SameName(ADriverID, "Ora")) return "Oracle ODBC Driver";
  if (SameName(ADriverID, "FB")) return "Firebird/InterBase(r) driver";
  // Other IDs have no default, and the constructor then raises unless ODBCDriver is given.
  return {};
}

class TOdbcConnection final : public TDbDriverConnection {
public:
  TOdbcConnection(const TDbDefinition& ADef, const std::string& ADriverName) {
    std::string driver = ADef.Param("ODBCDriver");
    if (driver.empty()) driver = DefaultOdbcDriver(ADriverName);
    if (driver.empty())
      throw EDatabase(
          Format("A conexão '%s' não informa o driver ODBC (ODBCDriver).", ADef.Name.c_str()));
    FFamily = FamilyOf(driver, ADriverName);

    SQLHANDLE h = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
      throw EDatabase("Não foi possível iniciar o ODBC.");
    // Owned at once, so a failure below frees the environment.
    FEnv.reset(h);
    // ODBC 3 behaviour must be requested on the environment before a connection handle is
    // allocated from it.
    SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    CheckOdbc(SQLAllocHandle(SQL_HANDLE_DBC, FEnv.get(), &h), SQL_HANDLE_ENV, FEnv.get());
    // The connection handle stays unowned until the connect succeeds, because its deleter
    // disconnects; on failure it is freed by hand after its diagnostics are read.
    SQLHDBC dbc = h;

    std::string cs;
    AddKeyword(cs, "DRIVER", driver);
    std::string host = ADef.Param("Server"), porta = ADef.Param("Port"),
                banco = ADef.Param("Database");
    // Port 0 counts as no port, so no port is written.
    if (porta == "0") porta.clear();
    switch (FFamily) {
    case TFamily::fSQLite: AddKeyword(cs, "Database", banco); break;
    case TFamily::fMSSQL:
      // For example, host db and port 1433 give Server=db,1433;
      AddKeyword(cs, "Server", porta.empty() ? host : host + "," + porta);
      break;
    case TFamily::fOracle:
      // For example, host db, port 1521 and database orcl give DBQ=//db:1521/orcl;
      AddKeyword(cs, "DBQ", "//" + host + (porta.empty() ? "" : ":" + porta) + "/" + banco);
      break;
    case TFamily::fFirebird:
      AddKeyword(cs, "DBNAME",
                 host.empty() ? banco : host + (porta.empty() ? "" : "/" + porta) + ":" + banco);
      break;
    default:
      AddKeyword(cs, "Server", host);
      AddKeyword(cs, "Port", porta);
      break;
    }
    // SQLite got its Database above, and Oracle and Firebird carry the database inside DBQ or
    // DBNAME.
    if (FFamily == TFamily::fMSSQL || FFamily == TFamily::fPostgres || FFamily == TFamily::fOther)
      AddKeyword(cs, "Database", banco);
    AddKeyword(cs, "UID", ADef.Param("User_Name"));
    AddKeyword(cs, "PWD", ADef.Param("Password"));
    cs += ADef.Param("ODBCAdvanced"); // the definition's own extra text, as written

    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                                    static_cast<SQLSMALLINT>(cs.size()), nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      std::string msg = OdbcDiagnostics(SQL_HANDLE_DBC, dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      throw EDatabase(msg);
    }
    FDbc.reset(dbc);
  }

  ~TOdbcConnection() override {
    // Whatever the layer above decided is done; a transaction still open is rolled back
    // by the driver on disconnect, so make it explicit.
    if (FInTransaction) SQLEndTran(SQL_HANDLE_DBC, FDbc.get(), SQL_ROLLBACK);
  }

  std::unique_ptr<TDbStatement> Prepare(const TDbParsedSql& ASql) override {
    // The statement asks this connection for its transaction state on each call, so it must not be
    // used after the connection is destroyed.
    return NewOdbcStatement(FDbc.get(), ASql, [this] { return FInTransaction; });
  }

  std::int64_t ExecSQL(std::string_view ASql) override {
    TOdbcStmt st = NewOdbcStatement(FDbc.get());
    std::string sql(ASql);
    SQLRETURN rc = SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(sql.data()),
                                 static_cast<SQLINTEGER>(sql.size()));
    CheckOdbc(rc, SQL_HANDLE_STMT, st.get());
    SQLLEN n = 0;
    // SQL_NO_DATA (for example, a searched UPDATE that matched nothing) reports no row count; a
    // driver's -1 for unknown is returned as 0.
    if (rc != SQL_NO_DATA) SQLRowCount(st.get(), &n);
    return n < 0 ? 0 : n;
  }

  void StartTransaction() override {
    // Turning autocommit off is what starts the transaction; InTransaction tracks it.
    CheckOdbc(SQLSetConnectAttr(FDbc.get(), SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_HANDLE_DBC, FDbc.get());
    FInTransaction = true;
  }
  void Commit() override { End(SQL_COMMIT); }
  void Rollback() override { End(SQL_ROLLBACK); }
  bool InTransaction() const override { return FInTransaction; }
  void Cancel() noexcept override { CancelOdbcStatements(FDbc.get()); }

  std::vector<std::string> GetTableNames() override {
    TOdbcStmt st = NewOdbcStatement(FDbc.get());
    SQLCHAR tipo[] = "TABLE";
    // Only objects of type TABLE are listed, from every catalog and schema.
    CheckOdbc(SQLTables(st.get(), nullptr, 0, nullptr, 0, nullptr, 0, tipo, SQL_NTS),
              SQL_HANDLE_STMT, st.get());
    auto r = FetchOdbcResult(st.get());
    std::vector<std::string> nomes;
    for (size_t i = 0; i < r->RowCount(); ++i) {
      // Result columns are 0-based here: 1 is TABLE_SCHEM and 2 is TABLE_NAME. For example, dbo
      // and Clientes give dbo.Clientes, and a null schema gives just Clientes.
      std::string esquema = r->IsNull(i, 1) ? "" : std::string(r->Text(i, 1));
      std::string nome(r->Text(i, 2));
      nomes.push_back(esquema.empty() ? nome : esquema + "." + nome);
    }
    return nomes;
  }

  std::string CurrentSchema() override {
    const char* sql = nullptr;
    switch (FFamily) {
    case TFamily::fPostgres: sql = "SELECT current_schema()"; break;
    case TFamily::fMSSQL: sql = "SELECT SCHEMA_NAME()"; break;
    case TFamily::fOracle: sql = "SELECT SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM DUAL"; break;
    // Families without a query (SQLite, Firebird, other) report an empty schema.
    default: return {};
    }
    TOdbcStmt st = NewOdbcStatement(FDbc.get());
    CheckOdbc(SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS),
              SQL_HANDLE_STMT, st.get());
    auto r = FetchOdbcResult(st.get());
    return r->RowCount() > 0 && !r->IsNull(0, 0) ? std::string(r->Text(0, 0)) : "";
  }

private:
  void End(SQLSMALLINT ACompletion) {
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, FDbc.get(), ACompletion);
    // The flag is cleared and autocommit restored before the result is checked, so a failed commit
    // still leaves the connection outside a transaction.
    FInTransaction = false;
    SQLSetConnectAttr(FDbc.get(), SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    CheckOdbc(rc, SQL_HANDLE_DBC, FDbc.get());
  }

  std::unique_ptr<void, TOdbcEnvFree> FEnv;
  // Declared after FEnv so it is destroyed first: the connection is disconnected and freed before
  // its environment.
  std::unique_ptr<void, TOdbcDbcFree> FDbc;
  TFamily FFamily = TFamily::fOther;
  bool FInTransaction = false;
};

// A fetched result: every cell a slice of one text arena.
class TOdbcResult final : public TDbResult {
public:
  explicit TOdbcResult(std::vector<TDbColumnInfo> AColumns) { FColumns = std::move(AColumns); }
  size_t RowCount() const override {
    // Cells are stored row after row, so 12 cells of 3 columns are 4 rows; no columns means no
    // rows.
    return FColumns.empty() ? 0 : FCells.size() / FColumns.size();
  }
  bool IsNull(size_t ARow, size_t ACol) const override { return Cell(ARow, ACol).Null; }
  std::string_view Text(size_t ARow, size_t ACol) const override {
    const TCell& c = Cell(ARow, ACol);
    // Cells hold offsets, not views, because the arena reallocates as it grows; a view returned
    // here lasts while the result is unchanged.
    return std::string_view(FArena).substr(c.Offset, c.Length);
  }
  // Appends one cell read with SQLGetData in pieces.
  void Read(SQLHSTMT AStmt, SQLUSMALLINT ACol, bool ABinario) {
    size_t inicio = FArena.size();
    char bloco[4096];
    SQLSMALLINT tipoC = ABinario ? SQL_C_BINARY : SQL_C_CHAR;
    for (;;) {
      SQLLEN ind = 0;
      SQLRETURN rc = SQLGetData(AStmt, ACol, tipoC, bloco, sizeof bloco, &ind);
      if (rc == SQL_NO_DATA) break;
      CheckOdbc(rc, SQL_HANDLE_STMT, AStmt);
      if (ind == SQL_NULL_DATA) {
        // A null cell keeps an empty slice at the arena's end.
        FCells.push_back({inicio, 0, true});
        return;
      }
      // SQL_C_CHAR ends each piece with a terminator, so a text piece carries at most 4095 bytes.
      size_t cabe = ABinario ? sizeof bloco : sizeof bloco - 1;
      size_t n = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > cabe)
                     ? cabe
                     : static_cast<size_t>(ind);
      FArena.append(bloco, n);
      if (rc == SQL_SUCCESS) break;
    }
    FCells.push_back({inicio, FArena.size() - inicio, false});
  }

private:
  struct TCell {
    size_t Offset;
    size_t Length;
    bool Null;
  };
  const TCell& Cell(size_t ARow, size_t ACol) const {
    return FCells[ARow * FColumns.size() + ACol];
  }
  std::string FArena;
  std::vector<TCell> FCells;
};

} // namespace

std::string OdbcDiagnostics(SQLSMALLINT AHandleType, SQLHANDLE AHandle) {
  std::string msg;
  SQLCHAR estado[6], texto[SQL_MAX_MESSAGE_LENGTH * 2];
  SQLINTEGER nativo;
  SQLSMALLINT len;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLRETURN rc =
        SQLGetDiagRec(AHandleType, AHandle, i, estado, &nativo, texto, sizeof texto, &len);
    // Records are numbered from 1; the first missing one ends the loop.
    if (!SQL_SUCCEEDED(rc)) break;
    if (!msg.empty()) msg += '\n';
    msg += reinterpret_cast<char*>(texto);
  }
  // Trailing newlines, blanks and semicolons are trimmed; if nothing is left, a fixed message is
  // returned.
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ' || msg.back() == ';'))
    msg.pop_back();
  return msg.empty() ? "Erro ODBC sem diagnóstico." : msg;
}

[[noreturn]] void RaiseOdbc(SQLSMALLINT AHandleType, SQLHANDLE AHandle) {
  throw EDatabase(OdbcDiagnostics(AHandleType, AHandle));
}

namespace {
// The live statement handles of every connection, for a cancel from another thread. A
// handle is freed under the same lock, so a cancel never reaches a freed one.
std::mutex GStmtLock;
std::vector<std::pair<SQLHDBC, SQLHSTMT>> GStmts;
} // namespace

TOdbcStmt NewOdbcStatement(SQLHDBC ADbc) {
  SQLHANDLE h = SQL_NULL_HANDLE;
  CheckOdbc(SQLAllocHandle(SQL_HANDLE_STMT, ADbc, &h), SQL_HANDLE_DBC, ADbc);
  TOdbcStmt st(h);
  // The lock is taken after the handle is owned and released before it on exit, so if registration
  // throws, the deleter can take the lock itself.
  std::lock_guard<std::mutex> trava(GStmtLock);
  GStmts.emplace_back(ADbc, h);
  return st;
}

void TOdbcStmtFree::operator()(void* AStmt) const {
  std::lock_guard<std::mutex> trava(GStmtLock);
  // Removes only the first entry with this handle, then frees the handle while still holding the
  // lock.
  for (auto it = GStmts.begin(); it != GStmts.end(); ++it)
    if (it->second == AStmt) {
      GStmts.erase(it);
      break;
    }
  SQLFreeHandle(SQL_HANDLE_STMT, AStmt);
}

void CancelOdbcStatements(SQLHDBC ADbc) noexcept {
  std::lock_guard<std::mutex> trava(GStmtLock);
  for (const auto& [dbc, stmt] : GStmts)
    if (dbc == ADbc) SQLCancel(stmt);
}

TFieldKind OdbcKindOfType(SQLSMALLINT ATipo, SQLULEN ATamanho, SQLSMALLINT ADecimais) {
  (void)ADecimais;
  switch (ATipo) {
  case SQL_CHAR:
  case SQL_VARCHAR:
  case SQL_GUID: return TFieldKind::fkString;
  case SQL_WCHAR:
  case SQL_WVARCHAR: return TFieldKind::fkWideString;
  case SQL_LONGVARCHAR: return TFieldKind::fkMemo;
  case SQL_WLONGVARCHAR: return TFieldKind::fkWideMemo;
  case SQL_TINYINT:
  case SQL_SMALLINT: return TFieldKind::fkSmallint;
  case SQL_INTEGER: return TFieldKind::fkInteger;
  case SQL_BIGINT: return TFieldKind::fkLargeint;
  case SQL_REAL:
  case SQL_FLOAT:
  case SQL_DOUBLE: return TFieldKind::fkFloat;
  case SQL_DECIMAL:
  case SQL_NUMERIC:
    // For example, NUMERIC(10,2) is fkBCD, while NUMERIC(38,4) or an unreported size of 0 is
    // fkFMTBcd.
    return ATamanho > 0 && ATamanho <= 18 ? TFieldKind::fkBCD : TFieldKind::fkFMTBcd;
  case SQL_TYPE_DATE:
  case SQL_DATE: return TFieldKind::fkDate;
  case SQL_TYPE_TIME:
  case SQL_TIME:
  case -154 /* SQL_SS_TIME2 */: return TFieldKind::fkTime;
  case SQL_TYPE_TIMESTAMP:
  case SQL_TIMESTAMP: return TFieldKind::fkDateTime;
  case SQL_BIT: return TFieldKind::fkBoolean;
  case SQL_BINARY:
  case SQL_VARBINARY:
  case SQL_LONGVARBINARY: return TFieldKind::fkBlob;
  // Any type not listed is read as wide text.
  default: return TFieldKind::fkWideString;
  }
}

std::unique_ptr<TDbResult> FetchOdbcResult(SQLHSTMT AStmt) {
  SQLSMALLINT n = 0;
  CheckOdbc(SQLNumResultCols(AStmt, &n), SQL_HANDLE_STMT, AStmt);
  std::vector<TDbColumnInfo> cols;
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(n); ++c) {
    SQLCHAR nome[512];
    SQLSMALLINT lenNome = 0, tipo = 0, decimais = 0, nulo = 0;
    SQLULEN tamanho = 0;
    CheckOdbc(
        SQLDescribeCol(AStmt, c, nome, sizeof nome, &lenNome, &tipo, &tamanho, &decimais, &nulo),
        SQL_HANDLE_STMT, AStmt);
    TDbColumnInfo info;
    // Names longer than the 512-byte buffer come back cut.
    info.Name = reinterpret_cast<char*>(nome);
    info.Kind = OdbcKindOfType(tipo, tamanho, decimais);
    info.Precision = static_cast<int>(tamanho);
    info.Scale = decimais;
    cols.push_back(std::move(info));
  }
  auto r = std::make_unique<TOdbcResult>(cols);
  // A statement without a result set gives an empty result, and no fetch is tried.
  if (n == 0) return r;
  for (;;) {
    SQLRETURN rc = SQLFetch(AStmt);
    if (rc == SQL_NO_DATA) break;
    CheckOdbc(rc, SQL_HANDLE_STMT, AStmt);
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(n); ++c)
      r->Read(AStmt, c, cols[c - 1].Kind == TFieldKind::fkBlob);
  }
  // Closing the cursor lets the handle run another statement.
  SQLCloseCursor(AStmt);
  return r;
}

std::unique_ptr<TDbDriverConnection> CreateOdbcConnection(const TDbDefinition& ADef,
                                                          const std::string& ADriverName) {
  return std::make_unique<TOdbcConnection>(ADef, ADriverName);
}

} // namespace vc
