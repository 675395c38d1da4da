#pragma once
// The interface every back end (src/db/sqlite, src/db/postgres, src/db/odbc) implements
// behind TDbConnection and TDbQuery.

#include "db/uDatabase.h"
#include "db/uDbSqlParser.h"

namespace vc {

// A date and time split into its parts (Micro: microseconds).
struct TCarimbo {
  int Ano, Mes, Dia, Hora, Min, Seg, Micro;
};

// A result with every row fetched. Values are read as text in the back end's own form
// (ISO dates, "." decimals); binary values through Blob.
class TDbResult {
public:
  virtual ~TDbResult() = default;
  const std::vector<TDbColumnInfo>& Columns() const { return FColumns; }
  virtual size_t RowCount() const = 0;
  virtual bool IsNull(size_t ARow, size_t ACol) const = 0;
  virtual std::string_view Text(size_t ARow, size_t ACol) const = 0;
  // The bytes of a binary value (the text form for anything else).
  virtual std::string Blob(size_t ARow, size_t ACol) const { return std::string(Text(ARow, ACol)); }

  // The value as the back end holds it, and its type tag for TDbValue::RawType (0 when
  // the value is its text).
  virtual std::string_view Raw(size_t ARow, size_t ACol) const { return Text(ARow, ACol); }
  virtual std::uint32_t RawType(size_t /*ACol*/) const { return 0; }
  // Appends the text form of a raw value of type ATipo (RawType not 0).
  virtual TDbValue::TTextoBruto RawTextConverter() const { return nullptr; }

  // Typed readers of a raw value ARaw of column ACol, for a back end whose raw form is not
  // text (RawType not 0); each answers false for a value it leaves to the text form.
  // Integers; floating point; a decimal's exact text ("-12.3400"); a date (time parts 0) or
  // timestamp.
  virtual bool DecodificarInteiro(size_t /*ACol*/, std::string_view /*ARaw*/,
                                  std::int64_t& /*AValor*/) const {
    return false;
  }
  virtual bool DecodificarDouble(size_t /*ACol*/, std::string_view /*ARaw*/,
                                 double& /*AValor*/) const {
    return false;
  }
  virtual bool DecodificarDecimal(size_t /*ACol*/, std::string_view /*ARaw*/,
                                  std::string& /*ATexto*/) const {
    return false;
  }
  virtual bool DecodificarCarimbo(size_t /*ACol*/, std::string_view /*ARaw*/,
                                  TCarimbo& /*AValor*/) const {
    return false;
  }

protected:
  std::vector<TDbColumnInfo> FColumns;
};

// The parameters of one execution: the query's parameter objects, in order.
using TDbParamList = std::vector<std::unique_ptr<TDbParam>>;

// A statement prepared from parsed SQL, reused for every execution of the query.
class TDbStatement {
public:
  virtual ~TDbStatement() = default;
  // Runs with slot 0 and fetches every row (also for statements without rows).
  virtual std::unique_ptr<TDbResult> Open(const TDbParamList& AParams) = 0;
  // Runs and reads the first block of about ALinhas rows; NextBlock gives the others, null
  // after the last. A back end without blocks gives the whole result at once.
  virtual std::unique_ptr<TDbResult> OpenStream(const TDbParamList& AParams, size_t /*ALinhas*/) {
    return Open(AParams);
  }
  virtual std::unique_ptr<TDbResult> NextBlock() { return nullptr; }
  // Drops the rest of a result read in blocks.
  virtual void CloseStream() {}
  // Runs slots AOffset .. AOffset + ATimes - 1; rows affected in total. Each execution
  // handed to the server is recorded in AExecutions with its number of rows.
  virtual std::int64_t Execute(const TDbParamList& AParams, size_t AOffset, size_t ATimes,
                               std::vector<size_t>& AExecutions) = 0;
  // The same, but the back end may return once the rows are sent while the server still
  // stores them (PostgreSQL's COPY); Concluir waits for that and raises its error. AParams
  // stay as they are until then. A back end that cannot leave an execution pending runs it
  // whole.
  virtual std::int64_t ExecuteAdiado(const TDbParamList& AParams, size_t AOffset, size_t ATimes,
                                     std::vector<size_t>& AExecutions) {
    return Execute(AParams, AOffset, ATimes, AExecutions);
  }
  virtual void Concluir() {}
  // The caller rolls the whole transaction back when an execution fails in one, so the
  // back end need not keep the transaction usable after a failed array.
  virtual void SetTransacaoDescartavel(bool /*ADescartavel*/) {}
};

// Session settings by name, as the server spells them.
using TConfiguracoesSessao = std::vector<std::pair<std::string, std::string>>;

class TDbDriverConnection {
public:
  virtual ~TDbDriverConnection() = default;
  virtual std::unique_ptr<TDbStatement> Prepare(const TDbParsedSql& ASql) = 0;
  virtual std::int64_t ExecSQL(std::string_view ASql) = 0;
  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;
  virtual std::vector<std::string> GetTableNames() = 0;
  virtual std::string CurrentSchema() = 0;
  // The id generated by this connection's last insert into a table with an identity key.
  virtual std::int64_t LastInsertId();
  // Interrupts the statement running on this connection, from another thread; the
  // statement then fails with the server's cancellation error. No effect while none runs.
  virtual void Cancel() noexcept {}
  // The settings this session changed (SET), which a second session of the same definition
  // needs to read as this one would; nullopt where a second session cannot see what this
  // one sees (a transaction open, temporary tables in use) or the back end has no such reads.
  virtual std::optional<TConfiguracoesSessao> ConfiguracoesDaSessao() { return std::nullopt; }
  // Brings this session from the settings ADe (applied before) to APara.
  virtual void AplicarConfiguracoes(const TConfiguracoesSessao& ADe,
                                    const TConfiguracoesSessao& APara) {
    (void)ADe;
    (void)APara;
  }
};

// Back-end factories (one per folder).
std::unique_ptr<TDbDriverConnection> CreateSQLiteConnection(const TDbDefinition& ADef);
std::unique_ptr<TDbDriverConnection> CreatePgConnection(const TDbDefinition& ADef);
std::unique_ptr<TDbDriverConnection> CreateOdbcConnection(const TDbDefinition& ADef,
                                                          const std::string& ADriverName);

// Message for an array row that failed: "<server message> (linha N do array)".
std::string ArrayRowMessage(const std::string& AMensagem, size_t ALinha);

} // namespace vc
