#pragma once
// The database access layer: connection definitions and their registry, connections by
// definition name (SQLite, PostgreSQL, and SQL Server / Oracle / Firebird over ODBC),
// queries with named parameters, typed columns, array DML and transactions.

#include "base/uDateUtils.h"
#include "base/uException.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vc {

// Every error of the layer; a server's error carries the server's own message.
class EDatabase : public Exception {
public:
  using Exception::Exception;
};

// A named connection definition: a name and an ordered list of parameters (DriverID,
// Server, Port, Database, User_Name, Password, Pooled, MetaCurSchema, ODBCDriver,
// ODBCAdvanced, ...). Keys are matched without regard to case.
struct TDbDefinition {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Params;
  bool Persistent = false; // kept for the definition file's writer; the layer ignores it

  std::string Param(std::string_view AKey) const; // "" when absent
  bool HasParam(std::string_view AKey) const;
  void SetParam(std::string_view AKey, std::string AValue); // replace or append
  void RemoveParam(std::string_view AKey);
};

// A registry of named definitions that connections resolve their definition name against
// (the session's, through its TVManager). Names are matched without regard to case;
// Names() lists them in the order added.
class TDbDefinitionRegistry {
public:
  void Add(TDbDefinition ADef); // replaces one of the same name, keeping its place
  void Remove(std::string_view ANome);
  void Clear();
  std::optional<TDbDefinition> Find(std::string_view ANome) const; // a copy
  std::vector<std::string> Names() const;

private:
  mutable std::mutex FLock;
  std::vector<TDbDefinition> FDefinitions;
};

enum class TFieldKind : std::uint8_t {
  fkUnknown,
  fkString,
  fkMemo,
  fkWideString,
  fkWideMemo,
  fkSmallint,
  fkInteger,
  fkLargeint,
  fkFloat,
  fkCurrency,
  fkBCD,
  fkFMTBcd,
  fkDate,
  fkTime,
  fkDateTime,
  fkTimeStamp,
  fkBoolean,
  fkBlob
};

// Text kinds (string, memo and their wide forms).
bool IsTextKind(TFieldKind AKind);
// Small, normal and 64-bit integers.
bool IsIntegerKind(TFieldKind AKind);
// Float, currency, BCD and FMTBcd.
bool IsNumericKind(TFieldKind AKind);

class TDbResult;
struct TDbParsedSql;
class TDbStatement;
class TDbDriverConnection;
class TDbConnection;
class TDbQuery;

// Description of one column of a result.
struct TDbColumnInfo {
  std::string Name;
  TFieldKind Kind = TFieldKind::fkUnknown;
  int Precision = 0; // numeric precision or text length, 0 when unknown
  int Scale = 0;
};

// One column of an open result, read at the query's current row.
class TDbField {
public:
  TDbField(const TDbQuery& AQuery, size_t AIndice, TDbColumnInfo AInfo);
  const std::string& Name() const { return FInfo.Name; }
  TFieldKind Kind() const { return FInfo.Kind; }
  const TDbColumnInfo& Info() const { return FInfo; }
  size_t Index() const { return FIndex; }
  const TDbQuery& Query() const { return FQuery; }
  bool IsNull() const;
  std::string AsString() const; // the raw text, the bytes for binary ("" for NULL)
  std::int64_t AsInteger() const;
  double AsFloat() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  // The value's default text in the given format settings; "" for NULL.
  std::string DefaultText(const TFormatSettings& ASettings = DefaultFormatSettings()) const;
  // The value's text at the current row in the back end's own form (ISO dates, "."
  // decimals), without a copy where the back end holds it as text; valid until the next
  // read of the same result.
  std::string_view RawText() const;

private:
  const TDbQuery& FQuery;
  size_t FIndex;
  TDbColumnInfo FInfo;
};

// The kind of value held by one parameter slot.
enum class TDbValueKind : std::uint8_t {
  vkNull,
  vkString,
  vkInteger,
  vkFloat,
  vkDateTime,
  vkBoolean,
  vkBlob
};

// One slot of a parameter. A text copied from a field remembers the field's kind in
// Source, so the back end can bind it as that type.
struct TDbValue {
  TDbValueKind Kind = TDbValueKind::vkNull;
  TFieldKind Source = TFieldKind::fkUnknown;
  std::int64_t Int = 0; // vkInteger, vkBoolean (0/1)
  double Float = 0;     // vkFloat, vkDateTime
  std::string Text;     // vkString, vkBlob
  // Non-zero: Text holds a back end's own binary form of this type (a value copied from a
  // PostgreSQL column read in binary), sent as it is to a parameter of the same type.
  std::uint32_t RawType = 0;
  // The back end's conversion of such a binary form to its text form (set with RawType).
  using TTextoBruto = void (*)(std::uint32_t ATipo, std::string_view ABruto, std::string& AOut);
  TTextoBruto RawText = nullptr;
};

// A named parameter of a query; holds one value per array slot (one slot without arrays).
class TDbParam {
public:
  explicit TDbParam(std::string ANome);
  const std::string& Name() const { return FName; }
  void SetAsString(std::string_view AValor, size_t ASlot = 0);
  void SetAsInteger(std::int64_t AValor, size_t ASlot = 0);
  void SetAsFloat(double AValor, size_t ASlot = 0);
  void SetAsDateTime(TDateTime AValor, size_t ASlot = 0);
  void SetAsBoolean(bool AValor, size_t ASlot = 0);
  void SetAsBlob(std::string_view ABytes, size_t ASlot = 0);
  void SetNull(size_t ASlot = 0);
  void SetFromField(const TDbField& AField, size_t ASlot = 0);           // copies with its own type
  void TrocarValores(TDbParam& AOutro) { FValues.swap(AOutro.FValues); } // every slot
  bool IsNull(size_t ASlot = 0) const;
  const TDbValue& Value(size_t ASlot = 0) const;
  size_t ArraySize() const { return FValues.size(); }
  void SetArraySize(size_t ATamanho); // at least 1; slots keep their values

private:
  TDbValue& Slot(size_t ASlot);
  std::string FName;
  std::vector<TDbValue> FValues;
};

// A statement on a connection. Parameters are written ":NAME" in the SQL text; quoted
// text, quoted identifiers, comments and "::" casts are not parameters. A name used
// twice is one parameter.
class TDbQuery {
public:
  explicit TDbQuery(TDbConnection& AConnection, std::string ASql = {});
  ~TDbQuery();
  TDbQuery(const TDbQuery&) = delete;
  TDbQuery& operator=(const TDbQuery&) = delete;

  TDbConnection& Connection() const { return FConnection; }
  void SetSQL(std::string ASql); // parses the parameters once; closes an open result
  const std::string& SQL() const { return FSql; }
  size_t ParamCount() const { return FParams.size(); }
  TDbParam& Params(size_t AIndice); // in order of appearance
  TDbParam* FindParam(std::string_view ANome);
  TDbParam& ParamByName(std::string_view ANome); // raises EDatabase if none

  std::int64_t ExecSQL(); // runs once with slot 0; rows affected
  void Open();            // runs and fetches every row; cursor on the first
  // Runs and reads the rows in blocks of about ALinhas where the back end can (PostgreSQL,
  // a select on its own), whole otherwise. The cursor moves forward only: First works
  // while the first block is held, RecordCount counts the rows of the block held.
  void OpenStream(size_t ALinhas = 10000);
  void Close();
  bool Active() const { return FResult != nullptr; }
  bool Eof() const;
  void First();
  void Next();
  std::int64_t RecordCount() const;
  std::int64_t RecNo() const { return static_cast<std::int64_t>(FRow); } // 0-based row
  size_t FieldCount() const { return FFields.size(); }
  TDbField& Fields(size_t AIndice);
  TDbField* FindField(std::string_view ANome);
  TDbField& FieldByName(std::string_view ANome); // raises EDatabase if none

  // Array DML: size the parameter arrays, fill slots, run for ATimes slots from AOffset.
  void SetArraySize(size_t ATamanho);
  size_t ArraySize() const { return FArraySize; }
  void Execute(size_t ATimes, size_t AOffset = 0);
  // With ConclusaoAdiada, Execute may return once the rows are sent, the server still
  // storing them (PostgreSQL's COPY), so the caller prepares the next rows meanwhile. The
  // query keeps the values sent: after Execute the slots hold those of an earlier
  // execution, to be set again. Concluir waits for the server and raises its error, which
  // otherwise comes from the next Execute, Open or ExecSQL; until then the connection runs
  // nothing else (Concluir before a Commit).
  void SetConclusaoAdiada(bool AAdiada) { FConclusaoAdiada = AAdiada; }
  // ADescartavel: when an Execute fails inside a transaction, the caller rolls the whole
  // transaction back; the back end may then spare what keeps a transaction usable after a
  // failed array (PostgreSQL's savepoint around each COPY), and the error is the server's
  // own, with the row it names.
  void SetTransacaoDescartavel(bool ADescartavel) { FTransacaoDescartavel = ADescartavel; }
  void Concluir();
  std::int64_t RowsAffected() const { return FRowsAffected; }
  // Executions handed to the driver: one per ExecSQL or array Execute, or one per row
  // where the driver cannot take arrays. ExecutionSizes lists the rows of each.
  std::int64_t ExecutionCount() const { return static_cast<std::int64_t>(FExecutionSizes.size()); }
  const std::vector<size_t>& ExecutionSizes() const { return FExecutionSizes; }

  // For fields: the open result and the current row.
  const TDbResult* Result() const { return FResult.get(); }
  size_t CurrentRow() const { return FRow; }

private:
  TDbStatement& Statement();
  TDbConnection& FConnection;
  std::string FSql;
  std::vector<std::unique_ptr<TDbParam>> FParams;
  std::unique_ptr<TDbParsedSql> FParsed;
  std::unique_ptr<TDbStatement> FStatement;
  std::unique_ptr<TDbResult> FResult;
  std::vector<std::unique_ptr<TDbField>> FFields;
  // The fields by name, ASCII case ignored, the first of equal names; made on the first
  // lookup by name of each result.
  struct TNomeHash {
    size_t operator()(std::string_view ANome) const noexcept;
  };
  struct TNomeIgual {
    bool operator()(std::string_view A, std::string_view B) const noexcept;
  };
  std::unordered_map<std::string_view, TDbField*, TNomeHash, TNomeIgual> FPorNome;
  size_t FRow = 0;
  bool FEmBlocos = false; // the statement holds more blocks of the result
  size_t FBloco = 0;      // blocks read before the one held
  size_t FArraySize = 1;
  bool FConclusaoAdiada = false;
  bool FTransacaoDescartavel = false;
  bool FPendente = false; // an execution the server may still be storing
  std::vector<std::unique_ptr<TDbParam>> FParamsEnviados; // its values
  std::int64_t FRowsAffected = 0;
  std::vector<size_t> FExecutionSizes;
};

// What closing a connection does with a transaction still open.
enum class TCloseAction : std::uint8_t { caCommit, caRollback };

// An open connection. Made by Open (a definition name of the registry, or a definition)
// or OpenSQLite (an SQLite connection string).
class TDbConnection {
public:
  TDbConnection(std::unique_ptr<TDbDriverConnection> ADriver, std::string ADriverName,
                TDbDefinition ADefinition);
  virtual ~TDbConnection(); // an open transaction: commit (default) or rollback
  TDbConnection(const TDbConnection&) = delete;
  TDbConnection& operator=(const TDbConnection&) = delete;

  // The definition of that name in ARegistry, opened.
  static std::unique_ptr<TDbConnection> Open(const TDbDefinitionRegistry& ARegistry,
                                             std::string_view ADefinitionName);
  static std::unique_ptr<TDbConnection> Open(const TDbDefinition& ADef);
  // "DriverID=SQLite;Database=path;LockingMode=Normal" form, or a plain path.
  static std::unique_ptr<TDbConnection> OpenSQLite(std::string_view AConnectionString);

  // "SQLite", "PG", "MSSQL", "Ora", "FB" or "ODBC", spelt so whatever the definition's case.
  const std::string& DriverName() const { return FDriverName; }
  // Rows bound per array execution, a fact of the driver: MSSQL 1000, Ora and PG 5000, any
  // other driver 1.
  std::int32_t ArrayDMLSize() const { return ArrayDMLSizeForDriver(FDriverName); }
  static std::int32_t ArrayDMLSizeForDriver(std::string_view ADriverName);
  const TDbDefinition& Definition() const { return FDefinition; }
  void StartTransaction(); // raises EDatabase when one is already open
  void Commit();           // Commit and Rollback do nothing without an open transaction
  void Rollback();
  bool InTransaction() const;
  TCloseAction CloseAction() const { return FCloseAction; }
  void SetCloseAction(TCloseAction A) { FCloseAction = A; }
  std::int64_t ExecSQL(std::string_view ASql); // no parameters; rows affected
  std::unique_ptr<TDbQuery> CreateQuery(std::string ASql = {});
  // Tables of the database (no views), with their schema where the server has schemas
  // ("public.t"), and the current schema ("" where there are none).
  std::vector<std::string> GetTableNames();
  std::string CurrentSchema();
  // The id generated by the connection's last insert into a table with an identity key.
  std::int64_t LastInsertId();

  // Interrupts the statement this connection is running, from any thread (PostgreSQL
  // PQcancel, SQLite sqlite3_interrupt, ODBC SQLCancel): the statement fails with the
  // server's cancellation error. While no statement runs (also during StartTransaction,
  // Commit and Rollback) nothing happens, so a stop never breaks the rollback after it.
  void Cancelar() noexcept;

  // A second session of this connection for a read that runs beside its work (the rows of
  // a select flowing into an insert on this very connection): the same definition, the
  // settings this session changed carried over, opened on the first call and kept (and
  // cancelled) with this connection. Null where its reads would not see what this
  // connection's would (a transaction open here, temporary tables in use), where the back
  // end has none (only PostgreSQL has) or where the server refuses another session.
  TDbConnection* SessaoDeLeitura();

  TDbDriverConnection& Driver() { return *FDriver; }

  // Marks a statement of this connection as running for its lifetime (what Cancelar
  // interrupts). Used by the layer's statement entry points.
  class TEmExecucao {
  public:
    explicit TEmExecucao(TDbConnection& AConexao);
    ~TEmExecucao();
    TEmExecucao(const TEmExecucao&) = delete;
    TEmExecucao& operator=(const TEmExecucao&) = delete;

  private:
    TDbConnection& FConexao;
  };

private:
  std::mutex FCancelLock; // a cancel and the end of the statement it aims at never cross
  int FEmExecucao = 0;
  std::unique_ptr<TDbDriverConnection> FDriver;
  std::string FDriverName;
  TDbDefinition FDefinition;
  TCloseAction FCloseAction = TCloseAction::caCommit;
  std::unique_ptr<TDbConnection> FLeitura; // the second session, once asked for
  std::vector<std::pair<std::string, std::string>> FConfiguracoesLeitura; // set on it
};

} // namespace vc
