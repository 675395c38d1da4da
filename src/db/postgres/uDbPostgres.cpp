/*
 * The PostgreSQL driver. TPgConnection opens a libpq connection from the definition's parameters,
 * and Prepare hands out TPgStatement objects that hold its raw PGconn, so they must not outlive
 * it. A statement renders its SQL with $n placeholders. Open describes a select through the
 * unnamed prepared statement and runs it, asking for binary rows when every column reads so;
 * OpenStream tries COPY, then a cursor, then a whole result. Repeated executions go to
 * TPgArrayRunner. The free functions at the end turn libpq results into errors, row counts and
 * field kinds, and TPgParamBuffer builds the parameter arrays.
 */
#include "db/postgres/uDbPostgres.h"

#include "db/postgres/uDbPgBinary.h"
#include "db/postgres/uDbPgCursor.h"
#include "db/postgres/uDbPgLeituraCopia.h"
#include "db/postgres/uDbPgResultado.h"
#include "db/uDbValues.h"

#include <algorithm>
#include <atomic>

namespace vc {

namespace {

// PQfinish closes and frees the connection when the owning pointer goes, including when the
// constructor throws after connecting.
struct TPgConnCloser {
  void operator()(PGconn* AConn) const { PQfinish(AConn); }
};
using TPgConnPtr = std::unique_ptr<PGconn, TPgConnCloser>;

// The types sent for number parameters in Types; every other parameter goes as 0, so the server
// infers its type.
constexpr Oid OidInt8 = 20;
constexpr Oid OidFloat8 = 701;

// libpq messages end with a line break. Only trailing line breaks and spaces are removed.
std::string TrimEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
    s.pop_back();
  return s;
}

class TPgResult final : public TPgResultadoBase {
public:
  // Owns the PGresult: every Raw view points into libpq's storage and lives as long as this
  // object.
  explicit TPgResult(TPgResultPtr AResult) : FResult(std::move(AResult)) {
    FRows = static_cast<size_t>(PQntuples(FResult.get()));
    LerColunas(FResult.get(), false);
  }
  size_t RowCount() const override { return FRows; }
  bool IsNull(size_t ARow, size_t ACol) const override {
    return PQgetisnull(FResult.get(), static_cast<int>(ARow), static_cast<int>(ACol)) != 0;
  }
  std::string_view Raw(size_t ARow, size_t ACol) const override {
    int r = static_cast<int>(ARow), c = static_cast<int>(ACol);
    // The length comes from PQgetlength, so binary values with zero bytes keep their full size.
    return {PQgetvalue(FResult.get(), r, c), static_cast<size_t>(PQgetlength(FResult.get(), r, c))};
  }

private:
  TPgResultPtr FResult;
  size_t FRows;
};

class TPgStatement final : public TDbStatement {
public:
  // Placeholder i gets number i + 1, because PostgreSQL counts $n from 1.
  TPgStatement(PGconn* AConn, const TDbParsedSql& ASql, std::string ANamePrefix)
      : FConn(AConn), FParsed(ASql), FParamCount(ASql.Names.size()),
        FSql(RenderSql(ASql, [](size_t i, size_t) { return NumberedPlaceholder('$', i + 1); })),
        FNamePrefix(std::move(ANamePrefix)) {}

  std::unique_ptr<TDbResult> Open(const TDbParamList& AParams) override {
    // Concluir lets a pending array run end before a new statement uses the same connection.
    Concluir();
    return std::make_unique<TPgResult>(RunSelect(AParams));
  }

  // A lone select in blocks: as COPY in binary where it can (no parameters, no transaction
  // open, every column read in binary), else through a cursor (binary where every column
  // reads so).
  std::unique_ptr<TDbResult> OpenStream(const TDbParamList& AParams, size_t ALinhas) override {
    Concluir();
    // An open COPY or cursor holds the connection, so it is closed before anything new is sent.
    CloseStream();
    // SQL with several statements cannot be prepared, so it goes whole through Open.
    if (FParamCount == 0 && HasSeveralStatements(FParsed)) return Open(AParams);
    TPgResultPtr descricao = Describe(AParams);
    const int binario = Binario(descricao.get());
    // COPY needs no parameters, no open transaction and every column binary (binario is 1).
    if (FParamCount == 0 && binario == 1 && PQtransactionStatus(FConn) == PQTRANS_IDLE &&
        PgCursorAceita(FSql)) {
      FCopia = TPgLeituraCopia::Abrir(FConn, FSql, std::move(descricao), ALinhas);
      // A refused COPY leaves the connection as it was, so the cursor is tried next; descricao has
      // been moved away, and the cursor path does not use it.
      if (FCopia) return NextBlock();
    }
    Bind(AParams, 0);
    FCursor = TPgCursor::Abrir(FConn, FSql, static_cast<int>(FParamCount), Types(AParams, 0),
                               FBuffer.Values(), binario, ALinhas);
    // When no cursor can be declared, Open describes the statement again and returns the whole
    // result as one block.
    if (!FCursor) return Open(AParams);
    return NextBlock();
  }
  // Once a reader returns null it is dropped, so every later call also returns null until a new
  // OpenStream.
  std::unique_ptr<TDbResult> NextBlock() override {
    if (FCopia) {
      std::unique_ptr<TDbResult> bloco = FCopia->Proximo();
      if (!bloco) FCopia.reset();
      return bloco;
    }
    if (!FCursor) return nullptr;
    TPgResultPtr r = FCursor->Proximo();
    if (!r) {
      FCursor.reset();
      return nullptr;
    }
    return std::make_unique<TPgResult>(std::move(r));
  }
  void CloseStream() override {
    // Destroying the COPY reader cancels and drains it if it was left half-way.
    FCopia.reset();
    FCursor.reset();
  }

  std::int64_t Execute(const TDbParamList& AParams, size_t AOffset, size_t ATimes,
                       std::vector<size_t>& AExecutions) override {
    return Executar(AParams, AOffset, ATimes, AExecutions, false);
  }
  // An array that goes as COPY returns once its rows are sent (TPgArrayRunner::SetAdiar).
  std::int64_t ExecuteAdiado(const TDbParamList& AParams, size_t AOffset, size_t ATimes,
                             std::vector<size_t>& AExecutions) override {
    return Executar(AParams, AOffset, ATimes, AExecutions, true);
  }
  void Concluir() override {
    if (FArray) FArray->Concluir();
  }
  void SetTransacaoDescartavel(bool ADescartavel) override { FDescartavel = ADescartavel; }

private:
  std::int64_t Executar(const TDbParamList& AParams, size_t AOffset, size_t ATimes,
                        std::vector<size_t>& AExecutions, bool AAdiar) {
    Concluir();
    // Every call adds ATimes to AExecutions, whichever path it takes.
    AExecutions.push_back(ATimes);
    if (ATimes == 1) return PgRowsAffected(RunOnce(AParams, AOffset).get());
    // The runner is made once per statement and reused; Adiar and Descartavel are set again on
    // each call.
    if (!FArray) FArray = std::make_unique<TPgArrayRunner>(FConn, FParsed, FNamePrefix);
    FArray->SetAdiar(AAdiar);
    FArray->SetDescartavel(FDescartavel);
    return FArray->Execute(AParams, AOffset, ATimes);
  }

  // The parameters' types: numbers keep theirs so that expressions over them resolve;
  // everything else is text of unknown type and takes the type its place asks for.
  const Oid* Types(const TDbParamList& AParams, size_t ASlot) {
    // Parameters (42, "abc", 1.5) give {OidInt8, 0, OidFloat8}. With no parameters the result is
    // nullptr, and otherwise it points into FTypes until the next call.
    FTypes.assign(FParamCount, 0);
    for (size_t i = 0; i < FParamCount; ++i) {
      TDbValueKind k = AParams[i]->Value(ASlot).Kind;
      if (k == TDbValueKind::vkInteger)
        FTypes[i] = OidInt8;
      else if (k == TDbValueKind::vkFloat)
        FTypes[i] = OidFloat8;
    }
    return FTypes.empty() ? nullptr : FTypes.data();
  }

  void Bind(const TDbParamList& AParams, size_t ASlot) {
    FBuffer.Clear();
    // With no types passed, a string that carries a binary raw value never goes out in binary
    // here: it goes through ValueText.
    FBuffer.AddSlot(AParams, ASlot, nullptr);
    // Finish comes last because FBuffer may move while it grows, so value pointers into it are
    // fixed only once every slot is added.
    FBuffer.Finish();
  }

  TPgResultPtr RunOnce(const TDbParamList& AParams, size_t ASlot) {
    TPgResultPtr r;
    if (FParamCount == 0) {
      // With parameters, PQexecParams takes a single statement and asks for text results (format
      // 0).
      r.reset(PQexec(FConn, FSql.c_str())); // may hold several statements
    } else {
      Bind(AParams, ASlot);
      r.reset(PQexecParams(FConn, FSql.c_str(), FBuffer.Count(), Types(AParams, ASlot),
                           FBuffer.Values(), nullptr, nullptr, 0));
    }
    CheckPg(FConn, r.get());
    return r;
  }

  // A select: the statement is described first, and its rows come in binary when every
  // column has a type whose binary form the layer reads (cheaper for the server and the
  // wire, and copied as it is into parameters of the same type).
  // Prepares the select unnamed; its description.
  TPgResultPtr Describe(const TDbParamList& AParams) {
    TPgResultPtr r(
        PQprepare(FConn, "", FSql.c_str(), static_cast<int>(FParamCount), Types(AParams, 0)));
    CheckPg(FConn, r.get());
    r.reset(PQdescribePrepared(FConn, ""));
    CheckPg(FConn, r.get());
    return r;
  }
  // 1 when every column of the description reads in binary.
  static int Binario(const PGresult* ADescricao) {
    // A single column that cannot be read in binary makes the whole result text; a statement with
    // no columns gives 1.
    for (int c = 0; c < PQnfields(ADescricao); ++c)
      if (!PgBinaryReadable(PQftype(ADescricao, c))) return 0;
    return 1;
  }

  TPgResultPtr RunSelect(const TDbParamList& AParams) {
    if (FParamCount == 0 && HasSeveralStatements(FParsed)) return RunOnce(AParams, 0);
    const int binario = Binario(Describe(AParams).get());
    Bind(AParams, 0);
    TPgResultPtr r(
        PQexecPrepared(FConn, "", FBuffer.Count(), FBuffer.Values(), nullptr, nullptr, binario));
    CheckPg(FConn, r.get());
    return r;
  }

  PGconn* FConn;
  TDbParsedSql FParsed;
  size_t FParamCount;
  std::string FSql;
  std::string FNamePrefix;
  TPgParamBuffer FBuffer;
  std::vector<Oid> FTypes;
  std::unique_ptr<TPgArrayRunner> FArray;
  bool FDescartavel = false;               // SetTransacaoDescartavel
  std::unique_ptr<TPgCursor> FCursor;      // a select read in blocks
  std::unique_ptr<TPgLeituraCopia> FCopia; // or as COPY
};

// The server options a connection URI carries (its "options" parameter), followed by a
// space; "" when it has none. They are kept before the layer's own.
std::string OpcoesDaUri(const std::string& AUri) {
  // A URI that fails to parse yields no options and an empty result. A URI whose options value is
  // "-c work_mem=64MB" gives "-c work_mem=64MB ".
  if (AUri.empty()) return {};
  char* erro = nullptr;
  PQconninfoOption* opcoes = PQconninfoParse(AUri.c_str(), &erro);
  if (erro != nullptr) PQfreemem(erro);
  std::string texto;
  // The option array ends at the entry whose keyword is null.
  for (PQconninfoOption* o = opcoes; o != nullptr && o->keyword != nullptr; ++o)
    if (std::string_view(o->keyword) == "options" && o->val != nullptr && *o->val != 0)
      texto = std::string(o->val) + " ";
  if (opcoes != nullptr) PQconninfoFree(opcoes);
  return texto;
}

class TPgConnection final : public TDbDriverConnection {
public:
  explicit TPgConnection(const TDbDefinition& ADef) {
    std::vector<std::pair<const char*, std::string>> kv;
    auto add = [&](const char* AChave, const std::string& AValor) {
      if (!AValor.empty()) kv.emplace_back(AChave, AValor);
    };
    // A libpq connection URI (URL) comes first and is expanded by libpq; the other
    // parameters, where set, take precedence over its parts.
    add("dbname", ADef.Param("URL"));
    // URL must be the first pair added, because libpq expands only the first dbname when the last
    // argument of PQconnectdbParams is 1.
    const bool LUri = !kv.empty();
    add("host", ADef.Param("Server"));
    std::string porta = ADef.Param("Port");
    // A port of "0" counts as unset, and libpq's default applies.
    if (porta != "0") add("port", porta);
    add("dbname", ADef.Param("Database"));
    add("user", ADef.Param("User_Name"));
    add("password", ADef.Param("Password"));
    add("connect_timeout", ADef.Param("LoginTimeout"));
    add("sslmode", ADef.Param("SSLMode"));
    // HasParam lets an ApplicationName set to empty send none at all: add skips it, and the
    // default applies only when the parameter is absent.
    add("application_name",
        ADef.HasParam("ApplicationName") ? ADef.Param("ApplicationName") : "VarentimConnect");
    // The layer reads and writes dates in ISO form and text in UTF-8.
    add("client_encoding", "UTF8");
    // Options of the caller's own (Options) come first, so that the URI's override them.
    std::string opcoes = ADef.Param("Options");
    if (!opcoes.empty()) opcoes += ' ';
    // For Options "-c a=1" and URI options "-c b=2" this gives "-c a=1 -c b=2 -c
    // DateStyle=ISO,YMD". This explicit options key overrides the one inside the expanded URI,
    // which is why the URI's own options are copied in here.
    add("options", opcoes + OpcoesDaUri(ADef.Param("URL")) + "-c DateStyle=ISO,YMD");
    std::vector<const char*> chaves, valores;
    for (auto& [k, v] : kv) {
      chaves.push_back(k);
      valores.push_back(v.c_str());
    }
    chaves.push_back(nullptr);
    valores.push_back(nullptr);
    // The key and value arrays point into kv's strings and end in nullptr, as PQconnectdbParams
    // expects.
    FConn.reset(PQconnectdbParams(chaves.data(), valores.data(), LUri ? 1 : 0));
    if (!FConn) throw EDatabase("Sem memória para a conexão PostgreSQL.");
    // A failed connection is still owned by FConn, which frees it when RaisePg throws.
    if (PQstatus(FConn.get()) != CONNECTION_OK) RaisePg(FConn.get(), nullptr);
    // Server notices ("table does not exist, skipping") are not errors; the layer never prints.
    PQsetNoticeProcessor(
        FConn.get(), [](void*, const char*) {}, nullptr);
    // Made once: PQcancel only reads it, so another thread may use it while this one
    // waits in a statement.
    FCancel.reset(PQgetCancel(FConn.get()));
  }

  void Cancel() noexcept override {
    if (!FCancel) return;
    char erro[256];
    PQcancel(FCancel.get(), erro, sizeof erro); // a refused request changes nothing
  }

  // What SET changed in this session. A session that made temporary tables keeps its
  // temporary schema, and a second session would not see them.
  std::optional<TConfiguracoesSessao> ConfiguracoesDaSessao() override {
    // Inside a transaction the settings are not read and nullopt comes back.
    if (PQtransactionStatus(FConn.get()) != PQTRANS_IDLE) return std::nullopt;
    TPgResultPtr r(PQexec(
        FConn.get(), "SELECT name, pg_catalog.current_setting(name) FROM pg_catalog.pg_settings "
                     "WHERE source = 'session' UNION ALL SELECT NULL, NULL "
                     "WHERE pg_catalog.pg_my_temp_schema() <> 0"));
    CheckPg(FConn.get(), r.get());
    TConfiguracoesSessao configuracoes;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      // The NULL row appears only when the session has a temporary schema, and that also yields
      // nullopt.
      if (PQgetisnull(r.get(), i, 0)) return std::nullopt;
      configuracoes.emplace_back(PQgetvalue(r.get(), i, 0), PQgetvalue(r.get(), i, 1));
    }
    return configuracoes;
  }

  void AplicarConfiguracoes(const TConfiguracoesSessao& ADe,
                            const TConfiguracoesSessao& APara) override {
    auto executar = [&](const char* ASql, const std::string& ANome, const std::string* AValor) {
      const char* valores[2] = {ANome.c_str(), AValor ? AValor->c_str() : nullptr};
      TPgResultPtr r(
          PQexecParams(FConn.get(), ASql, AValor ? 2 : 1, nullptr, valores, nullptr, nullptr, 0));
      CheckPg(FConn.get(), r.get());
    };
    // Pairs absent from ADe, or with a changed value, are set at session level (the false
    // argument); names and values go as parameters, not into the SQL text.
    for (const auto& par : APara)
      if (std::find(ADe.begin(), ADe.end(), par) == ADe.end())
        executar("SELECT pg_catalog.set_config($1, $2, false)", par.first, &par.second);
    // Names that ADe had and APara lacks go back to their reset value; pairs equal in both are
    // left alone.
    for (const auto& antes : ADe)
      if (std::none_of(APara.begin(), APara.end(),
                       [&](const auto& p) { return p.first == antes.first; }))
        executar("SELECT pg_catalog.set_config(name, reset_val, false) FROM pg_catalog.pg_settings "
                 "WHERE name = $1",
                 antes.first, nullptr);
  }

  std::unique_ptr<TDbStatement> Prepare(const TDbParsedSql& ASql) override {
    // The counter is shared by every connection in the process and starts at 1, so no two
    // statements get the same prefix.
    static std::atomic<unsigned> numero{0};
    std::string prefixo = NumberedPlaceholder('s', ++numero);
    prefixo += '_';
    return std::make_unique<TPgStatement>(FConn.get(), ASql, std::move(prefixo));
  }

  std::int64_t ExecSQL(std::string_view ASql) override {
    // PQexec may run several statements; the row count is read from the last result.
    TPgResultPtr r(PQexec(FConn.get(), std::string(ASql).c_str()));
    CheckPg(FConn.get(), r.get());
    return PgRowsAffected(r.get());
  }

  void StartTransaction() override { ExecSQL("BEGIN"); }
  void Commit() override { ExecSQL("COMMIT"); }
  void Rollback() override { ExecSQL("ROLLBACK"); }
  bool InTransaction() const override {
    PGTransactionStatusType s = PQtransactionStatus(FConn.get());
    // A failed transaction that has not yet ended still counts as open.
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
  }

  std::vector<std::string> GetTableNames() override {
    // Only ordinary and partitioned tables, schema-qualified. The backslash makes LIKE match a
    // literal "pg_" prefix, so system schemas are left out.
    TPgResultPtr r(PQexec(FConn.get(),
                          "SELECT n.nspname || '.' || c.relname FROM pg_catalog.pg_class c "
                          "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                          "WHERE c.relkind IN ('r', 'p') AND n.nspname <> 'information_schema' "
                          "AND n.nspname NOT LIKE 'pg\\_%' ORDER BY 1"));
    CheckPg(FConn.get(), r.get());
    std::vector<std::string> nomes;
    for (int i = 0; i < PQntuples(r.get()); ++i)
      nomes.emplace_back(PQgetvalue(r.get(), i, 0));
    return nomes;
  }

  std::string CurrentSchema() override {
    TPgResultPtr r(PQexec(FConn.get(), "SELECT current_schema()"));
    CheckPg(FConn.get(), r.get());
    return PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
  }

  std::int64_t LastInsertId() override {
    TPgResultPtr r(PQexec(FConn.get(), "SELECT lastval()"));
    CheckPg(FConn.get(), r.get());
    // When the session has drawn no sequence value, lastval fails and CheckPg raises.
    return PQntuples(r.get()) > 0 ? std::stoll(PQgetvalue(r.get(), 0, 0)) : 0;
  }

private:
  struct TPgCancelDeleter {
    void operator()(PGcancel* ACancel) const { PQfreeCancel(ACancel); }
  };
  TPgConnPtr FConn;
  std::unique_ptr<PGcancel, TPgCancelDeleter> FCancel;
};

} // namespace

std::string PgErrorMessage(PGconn* AConn, const PGresult* AResult) {
  // The result's message comes first, then the connection's, and a fixed text when both are empty.
  const char* m = AResult ? PQresultErrorMessage(AResult) : nullptr;
  if (!m || !*m) m = AConn ? PQerrorMessage(AConn) : "";
  std::string s = TrimEnd(m);
  if (s.empty()) s = "Erro desconhecido do PostgreSQL.";
  // A lost connection names the server it was to, so the log tells which peer went away.
  if (AConn && PQstatus(AConn) == CONNECTION_BAD) {
    const char* host = PQhost(AConn);
    const char* porta = PQport(AConn);
    // With a lost connection to db1 on port 5432, the message ends with " (servidor PostgreSQL
    // db1:5432)".
    s += Format(" (servidor PostgreSQL %s:%s)", host && *host ? host : "?",
                porta && *porta ? porta : "?");
  }
  return s;
}

[[noreturn]] void RaisePg(PGconn* AConn, const PGresult* AResult) {
  throw EDatabase(PgErrorMessage(AConn, AResult));
}

void CheckPg(PGconn* AConn, const PGresult* AResult) {
  if (!AResult) RaisePg(AConn, nullptr);
  // Any other status raises, including the COPY states.
  switch (PQresultStatus(AResult)) {
  case PGRES_COMMAND_OK:
  case PGRES_TUPLES_OK:
  case PGRES_EMPTY_QUERY: return;
  default: RaisePg(AConn, AResult);
  }
}

std::int64_t PgRowsAffected(const PGresult* AResult) {
  const char* t = PQcmdTuples(const_cast<PGresult*>(AResult));
  std::int64_t n = 0;
  // Commands that report no count return an empty string, and n stays 0.
  if (t && *t) TryParseInt64(t, n);
  return n;
}

TFieldKind PgKindOfType(Oid AType, int ATypmod, int& APrecision, int& AScale) {
  APrecision = 0;
  AScale = 0;
  switch (AType) {
  case 16: return TFieldKind::fkBoolean;
  case 17: return TFieldKind::fkBlob;
  case 20:
  case 26: return TFieldKind::fkLargeint;
  case 21: return TFieldKind::fkSmallint;
  case 23: return TFieldKind::fkInteger;
  case 700:
  case 701: return TFieldKind::fkFloat;
  case 790: return TFieldKind::fkCurrency;
  case 1700:
    // A modifier of ((10 << 16) | 2) + 4 gives precision 10 and scale 2, hence fkBCD. Without a
    // modifier (below 4), precision stays 0 and the result is fkFMTBcd.
    if (ATypmod >= 4) {
      APrecision = ((ATypmod - 4) >> 16) & 0xffff;
      AScale = (ATypmod - 4) & 0xffff;
    }
    return APrecision > 0 && APrecision <= 18 ? TFieldKind::fkBCD : TFieldKind::fkFMTBcd;
  case 1082: return TFieldKind::fkDate;
  case 1083:
  case 1266: return TFieldKind::fkTime;
  case 1114:
  case 1184: return TFieldKind::fkTimeStamp;
  case 25:
  case 114:
  case 142:
  case 3802: return TFieldKind::fkWideMemo;
  case 1042:
  case 1043:
    // A modifier of 54 gives a precision of 50.
    if (ATypmod >= 4) APrecision = ATypmod - 4;
    return TFieldKind::fkWideString;
  default: return TFieldKind::fkWideString;
  }
}

void TPgParamBuffer::Clear() {
  FBuffer.clear();
  FValues.clear();
  FLengths.clear();
  FFormats.clear();
  FOffsets.clear();
  FBinary = false;
}

// Each parameter gets one entry in each of the four arrays. NULL sends a null pointer. Text
// strings point at v.Text itself, so the parameters must outlive the call. A binary raw value
// whose type matches ATypes goes as format 1 with its length. Blobs and every other kind are
// written into FBuffer, and only their offsets are kept.
void TPgParamBuffer::AddSlot(const TDbParamList& AParams, size_t ASlot,
                             const std::vector<Oid>* ATypes) {
  static const char KHex[] = "0123456789abcdef";
  for (size_t i = 0; i < AParams.size(); ++i) {
    const TDbValue& v = AParams[i]->Value(ASlot);
    int formato = 0, tamanho = 0;
    const char* valor = nullptr;
    std::ptrdiff_t deslocamento = -1;
    if (v.Kind == TDbValueKind::vkNull) {
    } else if (v.Kind == TDbValueKind::vkString && (v.RawType == 0 || PgBinaryIsText(v.RawType))) {
      valor = v.Text.c_str();
    } else if (v.Kind == TDbValueKind::vkString && ATypes && (*ATypes)[i] == v.RawType) {
      valor = v.Text.data();
      tamanho = static_cast<int>(v.Text.size());
      formato = 1;
      FBinary = true;
    } else if (v.Kind == TDbValueKind::vkBlob) {
      deslocamento = static_cast<std::ptrdiff_t>(FBuffer.size());
      FBuffer += "\\x";
      for (unsigned char c : v.Text) {
        // Bytes {0x0a, 0xff} become "\x0aff", ended by a null.
        FBuffer += KHex[c >> 4];
        FBuffer += KHex[c & 15];
      }
      FBuffer += '\0';
    } else {
      deslocamento = static_cast<std::ptrdiff_t>(FBuffer.size());
      ValueText(v, FBuffer);
      FBuffer += '\0';
    }
    FValues.push_back(valor);
    FLengths.push_back(tamanho);
    FFormats.push_back(formato);
    FOffsets.push_back(deslocamento);
  }
}

// Must follow the last AddSlot: only then does FBuffer stop moving, so the offsets can become
// pointers.
void TPgParamBuffer::Finish() {
  for (size_t i = 0; i < FValues.size(); ++i)
    if (FOffsets[i] >= 0) FValues[i] = FBuffer.data() + FOffsets[i];
}

std::unique_ptr<TDbDriverConnection> CreatePgConnection(const TDbDefinition& ADef) {
  return std::make_unique<TPgConnection>(ADef);
}

} // namespace vc
