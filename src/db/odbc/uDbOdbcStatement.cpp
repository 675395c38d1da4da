// Prepared ODBC statements: parameters bound column-wise as text (binary for blobs) with
// the SQL type of their value, arrays through SQL_ATTR_PARAMSET_SIZE.

#include "db/odbc/uDbOdbc.h"

#include "db/uDbValues.h"

#include <algorithm>
#include <cstring>

namespace vc {

namespace {

// The buffers of one parameter for a run of slots.
struct TOdbcBind {
  // Column-wise layout: one cell of Width bytes per slot, zero-filled, so the driver finds slot i
  // at offset i * Width.
  std::vector<char> Data;
  // Per slot, the value's length in bytes, or SQL_NULL_DATA.
  std::vector<SQLLEN> Ind;
  SQLSMALLINT CType = SQL_C_CHAR;
  SQLSMALLINT SqlType = SQL_VARCHAR;
  SQLULEN Size = 1;
  SQLSMALLINT Digits = 0;
  // Byte stride between slots, passed to SQLBindParameter as the buffer length.
  SQLLEN Width = 1;
};

// The value's own Kind decides first. Only a value of another kind, such as text, falls back to
// the kind of the field it came from, so a text value read from an fkDate field binds as
// SQL_TYPE_DATE.
SQLSMALLINT SqlTypeOf(const TDbValue& v) {
  switch (v.Kind) {
  case TDbValueKind::vkInteger: return SQL_BIGINT;
  case TDbValueKind::vkFloat: return SQL_DOUBLE;
  case TDbValueKind::vkBoolean: return SQL_BIT;
  case TDbValueKind::vkDateTime: return SQL_TYPE_TIMESTAMP;
  case TDbValueKind::vkBlob: return SQL_VARBINARY;
  default: break;
  }
  switch (v.Source) {
  case TFieldKind::fkSmallint:
  case TFieldKind::fkInteger:
  case TFieldKind::fkLargeint: return SQL_BIGINT;
  case TFieldKind::fkFloat: return SQL_DOUBLE;
  case TFieldKind::fkCurrency:
  case TFieldKind::fkBCD:
  case TFieldKind::fkFMTBcd: return SQL_DECIMAL;
  case TFieldKind::fkDate: return SQL_TYPE_DATE;
  case TFieldKind::fkTime: return SQL_TYPE_TIME;
  case TFieldKind::fkDateTime:
  case TFieldKind::fkTimeStamp: return SQL_TYPE_TIMESTAMP;
  default: return SQL_VARCHAR;
  }
}

class TOdbcStatement final : public TDbStatement {
public:
  // FParamCount counts distinct names. Each reference is rendered as "?", and its parameter index
  // is recorded in marker order, so a name used twice is bound twice. Prepare errors raise here,
  // from the constructor.
  TOdbcStatement(SQLHDBC ADbc, const TDbParsedSql& ASql, std::function<bool()> AInTransaction)
      : FDbc(ADbc), FInTransaction(std::move(AInTransaction)), FParamCount(ASql.Names.size()) {
    FSql = RenderSql(ASql, [this](size_t i, size_t) {
      FOccurrences.push_back(i);
      return std::string("?");
    });
    FStmt = NewOdbcStatement(FDbc);
    CheckOdbc(SQLPrepare(Stmt(), reinterpret_cast<SQLCHAR*>(FSql.data()),
                         static_cast<SQLINTEGER>(FSql.size())),
              SQL_HANDLE_STMT, Stmt());
  }

  // Binds slot 0 only. The whole result is read before SQL_CLOSE, so the handle can be executed
  // again.
  std::unique_ptr<TDbResult> Open(const TDbParamList& AParams) override {
    SetParamsetSize(1);
    Bind(AParams, 0, 1);
    CheckOdbc(SQLExecute(Stmt()), SQL_HANDLE_STMT, Stmt());
    auto r = FetchOdbcResult(Stmt());
    SQLFreeStmt(Stmt(), SQL_CLOSE);
    return r;
  }

  // AExecutions gets one entry per SQLExecute: the number of slots that execution carried.
  std::int64_t Execute(const TDbParamList& AParams, size_t AOffset, size_t ATimes,
                       std::vector<size_t>& AExecutions) override {
    // Outside a transaction an array is made atomic by running it in one of its own.
    bool proprio = ATimes > 1 && !FInTransaction();
    // Autocommit is switched off only for this call. It is restored after the commit, or after the
    // rollback when anything throws.
    if (proprio) Autocommit(false);
    try {
      // A single slot never probes for array support.
      std::int64_t n = ATimes > 1 && TakesArrays(ATimes)
                           ? RunArray(AParams, AOffset, ATimes, AExecutions)
                           : RunRows(AParams, AOffset, ATimes, AExecutions);
      if (proprio) {
        CheckOdbc(SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_COMMIT), SQL_HANDLE_DBC, FDbc);
        Autocommit(true);
      }
      return n;
    } catch (...) {
      if (proprio) {
        SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
        Autocommit(true);
      }
      throw;
    }
  }

private:
  SQLHSTMT Stmt() const { return FStmt.get(); }

  void Autocommit(bool ALigado) {
    CheckOdbc(SQLSetConnectAttr(
                  FDbc, SQL_ATTR_AUTOCOMMIT,
                  reinterpret_cast<SQLPOINTER>(ALigado ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                  0),
              SQL_HANDLE_DBC, FDbc);
  }

  void SetParamsetSize(size_t ATamanho) {
    // The return code is ignored; TakesArrays is what checks whether the driver kept the size.
    SQLSetStmtAttr(Stmt(), SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(ATamanho), 0);
  }

  // Whether the driver takes parameter arrays (asked once).
  bool TakesArrays(size_t ATamanho) {
    // FArrays is -1 until the first probe, then 1 or 0 for the statement's lifetime. A driver that
    // accepts the attribute but reads back another size counts as taking no arrays.
    if (FArrays < 0) {
      SQLRETURN rc =
          SQLSetStmtAttr(Stmt(), SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(ATamanho), 0);
      SQLULEN aceito = 0;
      SQLGetStmtAttr(Stmt(), SQL_ATTR_PARAMSET_SIZE, &aceito, 0, nullptr);
      FArrays = SQL_SUCCEEDED(rc) && aceito == ATamanho ? 1 : 0;
    }
    return FArrays == 1;
  }

  void Bind(const TDbParamList& AParams, size_t AFirst, size_t ACount) {
    // Drops the previous bindings before FBinds' buffers are reassigned, so no binding points at
    // freed memory.
    SQLFreeStmt(Stmt(), SQL_RESET_PARAMS);
    FBinds.resize(FParamCount);
    std::string texto;
    for (size_t p = 0; p < FParamCount; ++p) {
      TOdbcBind& b = FBinds[p];
      const TDbParam& param = *AParams[p];
      // The first value that is not NULL gives the type of the whole column.
      const TDbValue* modelo = nullptr;
      // If every slot is NULL, the column binds as SQL_VARCHAR.
      for (size_t s = AFirst; s < AFirst + ACount && !modelo; ++s)
        if (param.Value(s).Kind != TDbValueKind::vkNull) modelo = &param.Value(s);
      b.SqlType = modelo ? SqlTypeOf(*modelo) : SQL_VARCHAR;
      // Only blobs go as bytes. Every other type goes as text from ValueText, for the driver to
      // convert.
      b.CType = b.SqlType == SQL_VARBINARY ? SQL_C_BINARY : SQL_C_CHAR;
      size_t largura = 1;
      int escala = 0;
      std::vector<std::string> textos(ACount);
      b.Ind.assign(ACount, SQL_NULL_DATA);
      for (size_t i = 0; i < ACount; ++i) {
        const TDbValue& v = param.Value(AFirst + i);
        if (v.Kind == TDbValueKind::vkNull) continue;
        texto.clear();
        // Copied into textos because the returned text may refer to texto, which is cleared for
        // the next value.
        textos[i] = std::string(ValueText(v, texto));
        b.Ind[i] = static_cast<SQLLEN>(textos[i].size());
        // The widest text plus one byte. For example, "12.5" and "3.125" give largura 6 and escala
        // 3.
        largura = std::max(largura, textos[i].size() + 1);
        size_t ponto = textos[i].find('.');
        if (ponto != std::string::npos)
          escala = std::max(escala, static_cast<int>(textos[i].size() - ponto - 1));
      }
      // A non-NULL value with empty text keeps length 0 and has nothing copied into its zeroed
      // cell.
      b.Width = static_cast<SQLLEN>(largura);
      b.Data.assign(largura * ACount, '\0');
      for (size_t i = 0; i < ACount; ++i)
        if (!textos[i].empty())
          std::memcpy(b.Data.data() + i * largura, textos[i].data(), textos[i].size());
      b.Digits = 0;
      switch (b.SqlType) {
      case SQL_DECIMAL:
        // Precision is fixed at 38, with the scale taken as the most digits after a '.', capped at
        // 38.
        b.Size = 38;
        b.Digits = static_cast<SQLSMALLINT>(std::min(escala, 38));
        break;
      case SQL_TYPE_TIMESTAMP:
        b.Size = 23;
        b.Digits = 3;
        break;
      case SQL_TYPE_DATE: b.Size = 10; break;
      case SQL_TYPE_TIME: b.Size = 8; break;
      case SQL_BIGINT: b.Size = 19; break;
      case SQL_DOUBLE: b.Size = 15; break;
      case SQL_BIT: b.Size = 1; break;
      // Variable-length types use the longest value's length, at least 1.
      default: b.Size = std::max<size_t>(largura - 1, 1); break;
      }
      // Above 8000 the long variants are used.
      if (b.SqlType == SQL_VARCHAR && b.Size > 8000) b.SqlType = SQL_LONGVARCHAR;
      if (b.SqlType == SQL_VARBINARY && b.Size > 8000) b.SqlType = SQL_LONGVARBINARY;
    }
    // Markers are numbered from 1. Markers of the same name share one TOdbcBind's buffers.
    for (size_t k = 0; k < FOccurrences.size(); ++k) {
      TOdbcBind& b = FBinds[FOccurrences[k]];
      CheckOdbc(SQLBindParameter(Stmt(), static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT, b.CType,
                                 b.SqlType, b.Size, b.Digits, b.Data.data(), b.Width, b.Ind.data()),
                SQL_HANDLE_STMT, Stmt());
    }
  }

  // Rows affected by the execution just made, over every result it produced.
  std::int64_t Affected() {
    // Negative counts (unknown) are skipped. The loop stops at the first SQLMoreResults return
    // other than SQL_SUCCESS.
    std::int64_t total = 0;
    for (;;) {
      SQLLEN n = 0;
      if (SQL_SUCCEEDED(SQLRowCount(Stmt(), &n)) && n > 0) total += n;
      if (SQLMoreResults(Stmt()) != SQL_SUCCESS) break;
    }
    SQLFreeStmt(Stmt(), SQL_CLOSE);
    return total;
  }

  std::int64_t RunRows(const TDbParamList& AParams, size_t AOffset, size_t ATimes,
                       std::vector<size_t>& AExecutions) {
    // Each slot is bound and executed alone.
    SetParamsetSize(1);
    std::int64_t total = 0;
    for (size_t s = AOffset; s < AOffset + ATimes; ++s) {
      Bind(AParams, s, 1);
      // Pushed before executing, so the failing execution is counted too.
      AExecutions.push_back(1);
      SQLRETURN rc = SQLExecute(Stmt());
      if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA) {
        std::string m = OdbcDiagnostics(SQL_HANDLE_STMT, Stmt());
        SQLFreeStmt(Stmt(), SQL_CLOSE);
        // Only an array names the slot, and it names the absolute slot s.
        throw EDatabase(ATimes > 1 ? ArrayRowMessage(m, s) : m);
      }
      // SQL_NO_DATA from SQLExecute means the statement affected no rows, so there is nothing to
      // count.
      if (rc != SQL_NO_DATA) total += Affected();
    }
    return total;
  }

  std::int64_t RunArray(const TDbParamList& AParams, size_t AOffset, size_t ATimes,
                        std::vector<size_t>& AExecutions) {
    SetParamsetSize(ATimes);
    // Prefilled with SQL_PARAM_UNUSED, so a driver that writes no status can be told apart
    // afterwards.
    FStatus.assign(ATimes, SQL_PARAM_UNUSED);
    FProcessed = 0;
    // Both pointers refer to members and stay set only until just after SQLExecute.
    SQLSetStmtAttr(Stmt(), SQL_ATTR_PARAM_STATUS_PTR, FStatus.data(), 0);
    SQLSetStmtAttr(Stmt(), SQL_ATTR_PARAMS_PROCESSED_PTR, &FProcessed, 0);
    Bind(AParams, AOffset, ATimes);
    AExecutions.push_back(ATimes);
    SQLRETURN rc = SQLExecute(Stmt());
    bool falhou = rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA;
    size_t linha = 0;
    // Only the entries the driver reports as processed are inspected.
    for (size_t i = 0; i < ATimes && i < FProcessed; ++i)
      if (FStatus[i] == SQL_PARAM_ERROR) {
        falhou = true;
        linha = i;
        break;
      }
    std::string m = falhou ? OdbcDiagnostics(SQL_HANDLE_STMT, Stmt()) : "";
    // Cleared before any return or throw, so the statement handle keeps no pointers into FStatus
    // or FProcessed.
    SQLSetStmtAttr(Stmt(), SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(Stmt(), SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
    if (falhou) {
      SQLFreeStmt(Stmt(), SQL_CLOSE);
      if (linha == 0 && FProcessed > 0 && FStatus[0] != SQL_PARAM_ERROR) {
        // No row marked: drivers that keep no status array (the SQLite one) count only
        // the rows done before the failing one; the others count it too.
        bool semStatus = FStatus[0] == SQL_PARAM_UNUSED;
        // For example, with ATimes 5 and FProcessed 2: if the status is untouched, linha is 2 (the
        // third row); if it was written, linha is 1.
        linha = semStatus ? std::min<size_t>(FProcessed, ATimes - 1) : FProcessed - 1;
      }
      // Reported as an absolute slot, adding AOffset.
      throw EDatabase(ArrayRowMessage(m, AOffset + linha));
    }
    return rc == SQL_NO_DATA ? 0 : Affected();
  }

  SQLHDBC FDbc;
  std::function<bool()> FInTransaction;
  size_t FParamCount;
  std::string FSql;
  std::vector<size_t> FOccurrences; // parameter index of each "?"
  TOdbcStmt FStmt;
  std::vector<TOdbcBind> FBinds;
  std::vector<SQLUSMALLINT> FStatus;
  SQLULEN FProcessed = 0;
  // -1 means not yet probed; see TakesArrays.
  int FArrays = -1;
};

} // namespace

// AInTransaction is copied into the statement, which asks it on each Execute.
std::unique_ptr<TDbStatement> NewOdbcStatement(SQLHDBC ADbc, const TDbParsedSql& ASql,
                                               const std::function<bool()>& AInTransaction) {
  return std::make_unique<TOdbcStatement>(ADbc, ASql, AInTransaction);
}

} // namespace vc
