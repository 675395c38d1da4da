#include "db/sqlite/uDbSQLite.h"

#include "base/uParada.h"
#include "db/sqlite/uDbSQLiteArquivo.h"
#include "db/uDbValues.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <deque>
#include <filesystem>

namespace vc {

namespace {

struct TSQLiteCloser {
  void operator()(sqlite3* ADb) const { sqlite3_close_v2(ADb); }
};
struct TSQLiteFinalizer {
  void operator()(sqlite3_stmt* AStmt) const { sqlite3_finalize(AStmt); }
};
using TSQLiteDb = std::unique_ptr<sqlite3, TSQLiteCloser>;
using TSQLiteStmt = std::unique_ptr<sqlite3_stmt, TSQLiteFinalizer>;

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// A fetched result: the values of each row one after another in a text arena, each found
// by its end offset from the row's start (4 bytes a cell, as most cells of a wide joined
// result are NULL); the top bit of an end marks a NULL.
class TSQLiteResult final : public TDbResult {
public:
  explicit TSQLiteResult(std::vector<TDbColumnInfo> AColumns) { FColumns = std::move(AColumns); }
  size_t RowCount() const override { return FRowStarts.size(); }
  bool IsNull(size_t ARow, size_t ACol) const override {
    return (FEnds[ARow * FColumns.size() + ACol] & kNulo) != 0;
  }
  std::string_view Text(size_t ARow, size_t ACol) const override {
    const size_t i = ARow * FColumns.size() + ACol;
    const std::uint32_t inicio = ACol == 0 ? 0 : FEnds[i - 1] & ~kNulo;
    return std::string_view(FArena).substr(FRowStarts[ARow] + inicio, (FEnds[i] & ~kNulo) - inicio);
  }
  void AddRow(sqlite3_stmt* AStmt) {
    const size_t inicio = FArena.size();
    FRowStarts.push_back(inicio);
    const int n = static_cast<int>(FColumns.size());
    // One call per cell that takes the connection's lock (sqlite3_column_value); the
    // value's own readers take none. The statement is stepped by this thread alone.
    for (int c = 0; c < n; ++c) {
      sqlite3_value* valor = sqlite3_column_value(AStmt, c);
      const int tipo = sqlite3_value_type(valor);
      if (tipo == SQLITE_INTEGER) {
        // The library's own text of an integer, written here without the copy it would
        // allocate for the cell.
        char texto[24];
        const auto fim = std::to_chars(texto, texto + sizeof texto, sqlite3_value_int64(valor));
        FArena.append(texto, fim.ptr);
      } else if (tipo != SQLITE_NULL) {
        const void* p = tipo == SQLITE_BLOB ? sqlite3_value_blob(valor) : sqlite3_value_text(valor);
        FArena.append(static_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(valor)));
      }
      const size_t fim = FArena.size() - inicio;
      if (fim >= kNulo) throw EDatabase("Uma linha do resultado SQLite passa de 2 GB.");
      FEnds.push_back(static_cast<std::uint32_t>(fim) | (tipo == SQLITE_NULL ? kNulo : 0));
    }
  }
  std::vector<TDbColumnInfo>& MutableColumns() { return FColumns; }

private:
  static constexpr std::uint32_t kNulo = 0x80000000u;
  std::string FArena;
  std::vector<size_t> FRowStarts;
  std::deque<std::uint32_t> FEnds; // grows without moving the cells read
};

class TSQLiteStatement final : public TDbStatement {
public:
  TSQLiteStatement(sqlite3* ADb, const TDbParsedSql& ASql) : FDb(ADb) {
    // "?N" keeps a name used twice bound to one value.
    std::string sql =
        RenderSql(ASql, [](size_t i, size_t) { return NumberedPlaceholder('?', i + 1); });
    const char* resto = sql.c_str();
    while (resto && *resto) {
      sqlite3_stmt* st = nullptr;
      const char* fim = nullptr;
      int rc = sqlite3_prepare_v3(FDb, resto, -1, SQLITE_PREPARE_PERSISTENT, &st, &fim);
      if (rc != SQLITE_OK) RaiseSQLite(FDb, rc);
      if (st) FStmts.emplace_back(st);
      resto = fim;
    }
    if (FStmts.empty()) throw EDatabase("O texto SQL da consulta está vazio.");
  }

  std::unique_ptr<TDbResult> Open(const TDbParamList& AParams) override {
    // The connection's lock held over the whole fetch: every step and column read below
    // takes it again, which for its owner is a count and not an atomic operation. A cancel
    // (sqlite3_interrupt) does not wait for it.
    sqlite3_mutex* trava = sqlite3_db_mutex(FDb);
    sqlite3_mutex_enter(trava);
    struct TSolta {
      sqlite3_mutex* m;
      ~TSolta() { sqlite3_mutex_leave(m); }
    } solta{trava};
    std::unique_ptr<TSQLiteResult> r;
    for (auto& st : FStmts) {
      Bind(st.get(), AParams, 0);
      bool comColunas = sqlite3_column_count(st.get()) > 0;
      if (comColunas) r = NewResult(st.get());
      bool primeira = true;
      int rc;
      while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        if (!comColunas) continue;
        if (primeira) KindsFromValues(st.get(), *r);
        primeira = false;
        r->AddRow(st.get());
      }
      sqlite3_reset(st.get());
      if (rc != SQLITE_DONE) RaiseSQLite(FDb, rc);
    }
    if (!r) r = std::make_unique<TSQLiteResult>(std::vector<TDbColumnInfo>{});
    return r;
  }

  std::int64_t Execute(const TDbParamList& AParams, size_t AOffset, size_t ATimes,
                       std::vector<size_t>& AExecutions) override {
    // An array runs inside a savepoint: inside the caller's transaction it is undone alone
    // on error; outside one it is its own transaction.
    bool array = ATimes > 1;
    if (array) Exec("SAVEPOINT vc_array");
    std::int64_t total = 0;
    size_t slot = AOffset;
    try {
      for (; slot < AOffset + ATimes; ++slot)
        for (auto& st : FStmts) {
          Bind(st.get(), AParams, slot);
          int rc;
          while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
          }
          sqlite3_reset(st.get());
          if (rc != SQLITE_DONE) RaiseSQLite(FDb, rc);
          total += sqlite3_changes64(FDb);
        }
    } catch (const EDatabase& e) {
      if (array) {
        Exec("ROLLBACK TO vc_array");
        Exec("RELEASE vc_array");
        AExecutions.push_back(ATimes);
        throw EDatabase(ArrayRowMessage(e.Message(), slot));
      }
      AExecutions.push_back(ATimes);
      throw;
    }
    if (array) Exec("RELEASE vc_array");
    AExecutions.push_back(ATimes);
    return total;
  }

private:
  void Exec(const char* ASql) {
    int rc = sqlite3_exec(FDb, ASql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) RaiseSQLite(FDb, rc);
  }

  void Bind(sqlite3_stmt* st, const TDbParamList& AParams, size_t ASlot) {
    int max = sqlite3_bind_parameter_count(st);
    for (size_t i = 0; i < AParams.size() && static_cast<int>(i) < max; ++i) {
      int n = static_cast<int>(i) + 1;
      const TDbValue& v = AParams[i]->Value(ASlot);
      int rc = SQLITE_OK;
      switch (v.Kind) {
      case TDbValueKind::vkNull: rc = sqlite3_bind_null(st, n); break;
      case TDbValueKind::vkInteger:
      case TDbValueKind::vkBoolean: rc = sqlite3_bind_int64(st, n, v.Int); break;
      case TDbValueKind::vkFloat: rc = sqlite3_bind_double(st, n, v.Float); break;
      case TDbValueKind::vkDateTime: {
        std::string t = IsoDateTimeText(v.Float);
        rc = sqlite3_bind_text(st, n, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        break;
      }
      case TDbValueKind::vkBlob:
        rc = sqlite3_bind_blob64(st, n, v.Text.data(), v.Text.size(), SQLITE_STATIC);
        break;
      case TDbValueKind::vkString: {
        // A text copied from a numeric column binds as a number.
        std::string convertido;
        std::string_view t = v.RawType ? ValueText(v, convertido) : std::string_view(v.Text);
        std::int64_t iv;
        double dv;
        if (IsIntegerKind(v.Source) && TryParseInt64(t, iv))
          rc = sqlite3_bind_int64(st, n, iv);
        else if (IsNumericKind(v.Source) && TryParseDouble(t, dv))
          rc = sqlite3_bind_double(st, n, dv);
        else
          rc = sqlite3_bind_text64(st, n, t.data(), t.size(),
                                   v.RawType ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8);
        break;
      }
      }
      if (rc != SQLITE_OK) RaiseSQLite(FDb, rc);
    }
  }

  static std::unique_ptr<TSQLiteResult> NewResult(sqlite3_stmt* st) {
    std::vector<TDbColumnInfo> cols;
    int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) {
      TDbColumnInfo info;
      const char* nome = sqlite3_column_name(st, c);
      info.Name = nome ? nome : "";
      info.Kind = SQLiteKindOfDeclType(sqlite3_column_decltype(st, c), info.Precision, info.Scale);
      cols.push_back(std::move(info));
    }
    return std::make_unique<TSQLiteResult>(std::move(cols));
  }

  // Columns without a declared type (expressions) take the kind of the first row's value.
  static void KindsFromValues(sqlite3_stmt* st, TSQLiteResult& r) {
    auto& cols = r.MutableColumns();
    for (size_t c = 0; c < cols.size(); ++c) {
      if (cols[c].Kind != TFieldKind::fkUnknown) continue;
      switch (sqlite3_column_type(st, static_cast<int>(c))) {
      case SQLITE_INTEGER: cols[c].Kind = TFieldKind::fkLargeint; break;
      case SQLITE_FLOAT: cols[c].Kind = TFieldKind::fkFloat; break;
      case SQLITE_BLOB: cols[c].Kind = TFieldKind::fkBlob; break;
      case SQLITE_TEXT: cols[c].Kind = TFieldKind::fkWideMemo; break;
      default: cols[c].Kind = TFieldKind::fkWideString; break;
      }
    }
  }

  sqlite3* FDb;
  std::vector<TSQLiteStmt> FStmts;
};

// The library takes a file too short for a database header for an empty database and
// overwrites it. A file that holds anything but a database is refused before the open.
void RecusarArquivoEstranho(const std::string& AArquivo) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(AArquivo, ec) ||
      std::filesystem::file_size(AArquivo, ec) == 0)
    return;
  if (!IsSQLiteFile(AArquivo))
    throw EDatabase("O arquivo \"" + AArquivo + "\" não é um banco de dados SQLite.");
}

class TSQLiteConnection final : public TDbDriverConnection {
public:
  explicit TSQLiteConnection(const TDbDefinition& ADef) {
    std::string arquivo = ADef.Param("Database");
    if (arquivo.empty()) throw EDatabase("A conexão SQLite não informa o arquivo (Database).");
    RecusarArquivoEstranho(arquivo);
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;
    if (ADef.HasParam("Serializar")) {
      bool serializar = true;
      if (!TryParseBoolean(ADef.Param("Serializar"), serializar))
        throw EDatabase(
            Format("Valor '%s' não aceito para Serializar.", ADef.Param("Serializar").c_str()));
      flags |= serializar ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(arquivo.c_str(), &db, flags, nullptr);
    FDb.reset(db);
    if (rc != SQLITE_OK) {
      if (!db) throw EDatabase(sqlite3_errstr(rc));
      RaiseSQLite(db, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    std::string espera = ADef.Param("BusyTimeout");
    std::int64_t ms = 10000;
    if (!espera.empty() && !TryParseInt64(espera, ms))
      throw EDatabase(Format("BusyTimeout inválido: '%s'.", espera.c_str()));
    FEsperaMs = ms < 0 ? 0 : ms;
    sqlite3_busy_handler(db, &TSQLiteConnection::AoBloqueio, this);
    // Foreign keys are enforced unless the definition switches them off.
    Pragma("foreign_keys", ADef.Param("ForeignKeys").empty() ? "On" : ADef.Param("ForeignKeys"),
           {"ON", "OFF"});
    if (ADef.HasParam("LockingMode"))
      Pragma("locking_mode", ADef.Param("LockingMode"), {"NORMAL", "EXCLUSIVE"});
    if (ADef.HasParam("JournalMode"))
      Pragma("journal_mode", ADef.Param("JournalMode"),
             {"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF"});
    if (ADef.HasParam("Synchronous"))
      Pragma("synchronous", ADef.Param("Synchronous"), {"OFF", "NORMAL", "FULL", "EXTRA"});
    if (ADef.HasParam("CheckpointOnClose")) {
      bool checkpoint = true;
      if (!TryParseBoolean(ADef.Param("CheckpointOnClose"), checkpoint))
        throw EDatabase(Format("Valor '%s' não aceito para CheckpointOnClose.",
                               ADef.Param("CheckpointOnClose").c_str()));
      sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, checkpoint ? 0 : 1, nullptr);
    }
  }

  std::unique_ptr<TDbStatement> Prepare(const TDbParsedSql& ASql) override {
    return std::make_unique<TSQLiteStatement>(FDb.get(), ASql);
  }

  std::int64_t ExecSQL(std::string_view ASql) override {
    std::string sql(ASql);
    std::int64_t antes = sqlite3_total_changes64(FDb.get());
    int rc = sqlite3_exec(FDb.get(), sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) RaiseSQLite(FDb.get(), rc);
    return sqlite3_total_changes64(FDb.get()) - antes;
  }

  void StartTransaction() override { ExecSQL("BEGIN"); }
  void Commit() override { ExecSQL("COMMIT"); }
  void Rollback() override { ExecSQL("ROLLBACK"); }
  bool InTransaction() const override { return sqlite3_get_autocommit(FDb.get()) == 0; }

  std::vector<std::string> GetTableNames() override {
    std::vector<std::string> r;
    TDbParsedSql sql =
        ParseSql("SELECT name FROM sqlite_master WHERE type = 'table' "
                 "UNION ALL SELECT name FROM sqlite_temp_master WHERE type = 'table'");
    TSQLiteStatement st(FDb.get(), sql);
    TDbParamList nenhum;
    auto res = st.Open(nenhum);
    for (size_t i = 0; i < res->RowCount(); ++i)
      r.emplace_back(res->Text(i, 0));
    return r;
  }

  std::string CurrentSchema() override { return {}; }
  std::int64_t LastInsertId() override { return sqlite3_last_insert_rowid(FDb.get()); }

  // Safe from another thread while the connection is open. Also ends a wait for a lock
  // that another connection holds.
  void Cancel() noexcept override {
    FInterromper = true;
    sqlite3_interrupt(FDb.get());
  }

private:
  // The busy handler: waits for a lock held elsewhere in short steps up to BusyTimeout, and
  // gives up (SQLITE_BUSY) at once when the statement is cancelled or the run's stop is
  // requested; sqlite3_interrupt alone does not end such a wait.
  static int AoBloqueio(void* AConexao, int AVezes) noexcept {
    auto* self = static_cast<TSQLiteConnection*>(AConexao);
    using Clock = std::chrono::steady_clock;
    // A cancel that came before this wait began was meant for an earlier statement; the
    // stop's watcher repeats its cancel, so a current one still arrives.
    if (AVezes == 0) {
      self->FInterromper = false;
      self->FInicioEspera = Clock::now();
    }
    if (self->FInterromper.exchange(false) || ParadaSolicitada()) return 0;
    const auto esperado =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - self->FInicioEspera)
            .count();
    if (esperado >= self->FEsperaMs) return 0;
    const auto passo =
        std::min<std::int64_t>({AVezes < 5 ? 1 << AVezes : 50, 50, self->FEsperaMs - esperado});
    sqlite3_sleep(static_cast<int>(passo));
    return 1;
  }

  std::int64_t FEsperaMs = 10000;
  std::atomic<bool> FInterromper{false};
  std::chrono::steady_clock::time_point FInicioEspera;
  void Pragma(const char* ANome, const std::string& AValor,
              std::initializer_list<const char*> AAceitos) {
    std::string v = Upper(AValor);
    for (const char* a : AAceitos)
      if (v == a) {
        ExecSQL(Format("PRAGMA %s = %s", ANome, a));
        return;
      }
    throw EDatabase(Format("Valor '%s' não aceito para %s.", AValor.c_str(), ANome));
  }

  TSQLiteDb FDb;
};

} // namespace

[[noreturn]] void RaiseSQLite(sqlite3* ADb, int ACodigo) {
  const char* msg = ADb ? sqlite3_errmsg(ADb) : sqlite3_errstr(ACodigo);
  throw EDatabase(msg ? msg : sqlite3_errstr(ACodigo));
}

TFieldKind SQLiteKindOfDeclType(const char* ADeclType, int& APrecision, int& AScale) {
  APrecision = 0;
  AScale = 0;
  if (!ADeclType || !*ADeclType) return TFieldKind::fkUnknown;
  std::string t = Upper(ADeclType);
  size_t abre = t.find('(');
  if (abre != std::string::npos) {
    APrecision = std::atoi(t.c_str() + abre + 1);
    size_t virg = t.find(',', abre);
    if (virg != std::string::npos) AScale = std::atoi(t.c_str() + virg + 1);
  }
  std::string base = t.substr(0, abre);
  while (!base.empty() && base.back() == ' ')
    base.pop_back();
  auto has = [&](const char* s) { return base.find(s) != std::string::npos; };
  if (has("BOOL") || base == "BIT") return TFieldKind::fkBoolean;
  if (base == "INTEGER" || has("BIGINT") || has("INT64") || has("INT8"))
    return TFieldKind::fkLargeint;
  if (has("SMALLINT") || has("TINYINT") || has("INT2")) return TFieldKind::fkSmallint;
  if (has("INT")) return TFieldKind::fkInteger;
  if (has("DATETIME")) return TFieldKind::fkDateTime;
  if (has("TIMESTAMP")) return TFieldKind::fkTimeStamp;
  if (has("DATE")) return TFieldKind::fkDate;
  if (has("TIME")) return TFieldKind::fkTime;
  if (has("MONEY") || has("CURRENCY")) return TFieldKind::fkCurrency;
  if (has("DECIMAL") || has("NUMERIC"))
    return APrecision > 0 && APrecision <= 18 ? TFieldKind::fkBCD : TFieldKind::fkFMTBcd;
  if (has("REAL") || has("FLOA") || has("DOUB")) return TFieldKind::fkFloat;
  if (has("BLOB") || has("BINARY") || has("IMAGE")) return TFieldKind::fkBlob;
  if (has("TEXT") || has("CLOB") || has("MEMO")) return TFieldKind::fkWideMemo;
  return TFieldKind::fkWideString;
}

std::unique_ptr<TDbDriverConnection> CreateSQLiteConnection(const TDbDefinition& ADef) {
  return std::make_unique<TSQLiteConnection>(ADef);
}

} // namespace vc
