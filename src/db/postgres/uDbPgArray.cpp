// Array DML on PostgreSQL. A plain "INSERT ... VALUES (...)" becomes multi-row statements
// (one prepared shape of ChunkRows rows, the remainder unnamed); anything else runs one
// prepared execution per row. Everything goes through libpq's pipeline mode in
// non-blocking I/O, so each statement travels while the server works on the previous
// one. An insert of bare parameters into an ordinary table goes as one COPY instead
// (uDbPgCopy). The array is atomic: without a transaction the pipeline's implicit transaction
// holds it; inside one, a savepoint, rolled back on error so the transaction lives on.

#include "db/postgres/uDbPgCopy.h"
#include "db/postgres/uDbPostgres.h"

#include <poll.h>

#include <algorithm>

namespace vc {

namespace {

constexpr size_t MaxParams = 65535; // the protocol's limit per statement
constexpr size_t ChunkRows = 1000;

enum class TItemKind : std::uint8_t { ikData, ikPrepare, ikOther };

struct TItem {
  TItemKind Kind;
  size_t FirstSlot;
  size_t Rows;
  bool* Prepared; // ikPrepare: set when the server accepted it
};

// One pipeline: queued items, their results read as they come.
class TPipeline {
public:
  explicit TPipeline(PGconn* AConn) : FConn(AConn) {
    if (PQsetnonblocking(FConn, 1) != 0 || PQenterPipelineMode(FConn) != 1) {
      PQsetnonblocking(FConn, 0);
      RaisePg(FConn, nullptr);
    }
  }
  ~TPipeline() {
    // An exception left the pipeline half sent: finish it, so the connection stays usable.
    if (!FSynced) {
      try {
        if (!FSyncSent) Sync();
        Pump(true);
      } catch (...) {
      }
    }
    PQexitPipelineMode(FConn);
    PQsetnonblocking(FConn, 0);
  }
  TPipeline(const TPipeline&) = delete;
  TPipeline& operator=(const TPipeline&) = delete;

  void Queued(int ASent, TItem AItem) {
    if (ASent != 1) RaisePg(FConn, nullptr);
    FItems.push_back(AItem);
    Pump(false);
  }
  void Command(const char* ASql) {
    Queued(PQsendQueryParams(FConn, ASql, 0, nullptr, nullptr, nullptr, nullptr, 0),
           {TItemKind::ikOther, 0, 0, nullptr});
  }
  void Sync() {
    if (PQpipelineSync(FConn) != 1) RaisePg(FConn, nullptr);
    FSyncSent = true;
  }
  // Syncs, reads every result and leaves pipeline mode.
  void Finish() {
    Sync();
    Pump(true);
  }
  bool Failed() const { return FError != static_cast<size_t>(-1); }
  const TItem& ErrorItem() const { return FItems[FError]; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  std::int64_t Total() const { return FTotal; }

private:
  // Sends what is buffered and reads what has arrived; waits only while the socket is
  // full or, with AUntilSync, until the sync's result is in.
  void Pump(bool AUntilSync) {
    for (;;) {
      int f = PQflush(FConn);
      if (f < 0) RaisePg(FConn, nullptr);
      if (PQconsumeInput(FConn) == 0) RaisePg(FConn, nullptr);
      Read();
      if (AUntilSync ? FSynced : f == 0) return;
      pollfd p{PQsocket(FConn), static_cast<short>(POLLIN | (f == 1 ? POLLOUT : 0)), 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR)
        throw EDatabase("Falha de E/S na conexão PostgreSQL.");
    }
  }

  void Read() {
    while (!FSynced && !PQisBusy(FConn)) {
      PGresult* bruto = PQgetResult(FConn);
      if (!bruto) {
        if (!FGot) return; // nothing more has arrived
        FGot = false;
        ++FCurrent;
        continue;
      }
      TPgResultPtr r(bruto);
      ExecStatusType st = PQresultStatus(bruto);
      if (st == PGRES_PIPELINE_SYNC) {
        FSynced = true;
        return;
      }
      FGot = true;
      if (FCurrent >= FItems.size()) continue;
      const TItem& it = FItems[FCurrent];
      if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
        if (it.Kind == TItemKind::ikData) FTotal += PgRowsAffected(bruto);
        if (it.Kind == TItemKind::ikPrepare) *it.Prepared = true;
      } else if (st != PGRES_PIPELINE_ABORTED && !Failed()) {
        FError = FCurrent;
        FErrorMessage = PgErrorMessage(FConn, bruto);
      }
    }
  }

  PGconn* FConn;
  std::vector<TItem> FItems;
  size_t FCurrent = 0;
  bool FGot = false;
  bool FSyncSent = false;
  bool FSynced = false;
  size_t FError = static_cast<size_t>(-1);
  std::string FErrorMessage;
  std::int64_t FTotal = 0;
};

void Exec(PGconn* AConn, const char* ASql) {
  TPgResultPtr r(PQexec(AConn, ASql));
  CheckPg(AConn, r.get());
}

} // namespace

struct TPgArrayRunner::TImpl {
  PGconn* Conn;
  TDbParsedSql Parsed;
  std::string Prefix;
  size_t ParamCount;
  bool Insert = false;
  size_t RowBegin = 0, RowEnd = 0;
  size_t Rows = 1; // rows per multi-row statement
  std::string SingleSql;
  bool SinglePrepared = false;
  bool MultiPrepared = false;
  std::vector<Oid> ParamTypes; // as the server settled them for the one-row statement
  std::vector<Oid> MultiTypes; // the same, repeated for every row of a multi-row shape
  TPgParamBuffer Buffer;
  std::optional<TPgCopyAlvo> Copy; // set when the insert goes as COPY
  bool Adiar = false;              // a COPY may end after Execute returns
  bool SemSavepoint = false;       // a failure rolls the whole transaction back (SetDescartavel)
  // A COPY handed over and not yet ended: its slots, which the caller leaves as they are
  // until Concluir.
  struct TPendente {
    const TDbParamList* Params;
    size_t Offset, Times;
    bool InTx, Savepoint;
  };
  std::optional<TPendente> Pendente;

  TImpl(PGconn* AConn, const TDbParsedSql& ASql, std::string APrefix)
      : Conn(AConn), Parsed(ASql), Prefix(std::move(APrefix)), ParamCount(ASql.Names.size()) {
    SingleSql = RenderSql(Parsed, [](size_t i, size_t) { return NumberedPlaceholder('$', i + 1); });
    Insert = FindInsertValuesRow(Parsed, RowBegin, RowEnd);
    if (Insert)
      Rows =
          std::max<size_t>(1, std::min(ChunkRows, ParamCount ? MaxParams / ParamCount : ChunkRows));
  }

  // Prepares the one-row statement with parameters of unknown type and asks the server
  // which types it gave them (the target columns' types for an insert).
  void Describe() {
    std::string nome = Prefix + "1";
    TPgResultPtr r(PQprepare(Conn, nome.c_str(), SingleSql.c_str(), 0, nullptr));
    CheckPg(Conn, r.get());
    SinglePrepared = true;
    r.reset(PQdescribePrepared(Conn, nome.c_str()));
    CheckPg(Conn, r.get());
    ParamTypes.assign(ParamCount, 0);
    for (size_t i = 0; i < ParamCount && static_cast<int>(i) < PQnparams(r.get()); ++i)
      ParamTypes[i] = PQparamtype(r.get(), static_cast<int>(i));
    MultiTypes.clear();
    for (size_t k = 0; k < Rows; ++k)
      MultiTypes.insert(MultiTypes.end(), ParamTypes.begin(), ParamTypes.end());
    TPgCopyAlvo alvo;
    if (Insert && PgCopyAlvo(Conn, Parsed, RowBegin, RowEnd, alvo)) Copy = std::move(alvo);
  }

  // The array as one COPY; on failure the rows are tried again one by one (undone) so the
  // error is the one the INSERT gives, with its row. With Adiar the server's end of the
  // COPY is awaited by Concluir (or the next execution), so the caller prepares the next
  // rows while the server stores these.
  std::int64_t ExecuteCopy(const TDbParamList& AParams, size_t AOffset, size_t ATimes) {
    const bool inTx = PQtransactionStatus(Conn) == PQTRANS_INTRANS;
    // Without a savepoint the failing row cannot be looked for again: only where the
    // COPY's own error names it.
    const bool savepoint = inTx && !(SemSavepoint && Copy->ErroNomeiaLinha);
    TPgCopyResultado r;
    if (!PgCopyIniciar(Conn, *Copy, ParamTypes, AParams, AOffset, ATimes, savepoint, r))
      FalhaCopy(std::move(r), AParams, AOffset, ATimes, inTx, savepoint);
    if (Adiar) {
      Pendente = TPendente{&AParams, AOffset, ATimes, inTx, savepoint};
      return static_cast<std::int64_t>(ATimes);
    }
    r = PgCopyConcluir(Conn);
    if (!r.Ok) FalhaCopy(std::move(r), AParams, AOffset, ATimes, inTx, savepoint);
    return r.Linhas;
  }

  // Waits for a COPY left pending; raises its error.
  void Concluir() {
    if (!Pendente) return;
    const TPendente p = *Pendente;
    Pendente.reset();
    TPgCopyResultado r = PgCopyConcluir(Conn);
    if (!r.Ok) FalhaCopy(std::move(r), *p.Params, p.Offset, p.Times, p.InTx, p.Savepoint);
  }

  // Drops a pending COPY's outcome, the connection free again.
  void Descartar() noexcept {
    if (!Pendente) return;
    Pendente.reset();
    while (PGresult* r = PQgetResult(Conn))
      PQclear(r);
  }

  [[noreturn]] void FalhaCopy(TPgCopyResultado ARes, const TDbParamList& AParams, size_t AOffset,
                              size_t ATimes, bool AInTx, bool ASavepoint) {
    if (AInTx && !ASavepoint) {
      // The transaction failed with the COPY and is to be rolled back whole: nothing can be
      // tried again in it, so the COPY's own message and row are the error, without the
      // COPY's line in its context (the row is named as the INSERT road names it).
      if (!ARes.Linha) throw EDatabase(ARes.Mensagem);
      std::string mensagem = std::move(ARes.Mensagem);
      const size_t contexto = mensagem.rfind("\nCONTEXT:  COPY ");
      if (contexto != std::string::npos && mensagem.find('\n', contexto + 1) == std::string::npos)
        mensagem.erase(contexto);
      throw EDatabase(ArrayRowMessage(mensagem, AOffset + *ARes.Linha));
    }
    if (AInTx) {
      TPgResultPtr desfeito(
          PQexec(Conn, "ROLLBACK TO SAVEPOINT vc_array; RELEASE SAVEPOINT vc_array"));
      // No savepoint to go back to: the transaction had failed before, and that is the error.
      if (!desfeito || PQresultStatus(desfeito.get()) != PGRES_COMMAND_OK)
        throw EDatabase(ARes.Mensagem);
    }
    size_t linha = AOffset + ARes.Linha.value_or(0);
    std::string mensagem = std::move(ARes.Mensagem);
    std::string m;
    size_t l;
    if (Diagnose(AParams, AOffset, AOffset + ATimes, AInTx, l, m)) {
      linha = l;
      mensagem = std::move(m);
    }
    throw EDatabase(ArrayRowMessage(mensagem, linha));
  }

  std::string MultiRowSql(size_t ARows) const {
    const std::string& s = Parsed.Sql;
    std::string out(s, 0, RowBegin);
    out.reserve(RowBegin + ARows * (RowEnd - RowBegin + ParamCount * 4));
    for (size_t r = 0; r < ARows; ++r) {
      if (r) out += ',';
      size_t pos = RowBegin;
      for (const TDbParamRef& ref : Parsed.Refs) {
        out.append(s, pos, ref.Begin - pos);
        out += NumberedPlaceholder('$', r * ParamCount + ref.Index + 1);
        pos = ref.End;
      }
      out.append(s, pos, RowEnd - pos);
    }
    return out;
  }

  void SendSlots(const TDbParamList& AParams, size_t AFirst, size_t ACount) {
    Buffer.Clear();
    for (size_t s = AFirst; s < AFirst + ACount; ++s)
      Buffer.AddSlot(AParams, s, &ParamTypes);
    Buffer.Finish();
  }

  // One prepared execution per slot, from AFirst to AEnd.
  void SendSingles(TPipeline& APipe, const TDbParamList& AParams, size_t AFirst, size_t AEnd) {
    std::string nome = Prefix + "1";
    if (!SinglePrepared)
      APipe.Queued(PQsendPrepare(Conn, nome.c_str(), SingleSql.c_str(), 0, nullptr),
                   {TItemKind::ikPrepare, 0, 0, &SinglePrepared});
    for (size_t s = AFirst; s < AEnd; ++s) {
      SendSlots(AParams, s, 1);
      APipe.Queued(PQsendQueryPrepared(Conn, nome.c_str(), Buffer.Count(), Buffer.Values(),
                                       Buffer.Lengths(), Buffer.Formats(), 0),
                   {TItemKind::ikData, s, 1, nullptr});
    }
  }

  void SendMultiRow(TPipeline& APipe, const TDbParamList& AParams, size_t AFirst, size_t AEnd) {
    std::string nome = Prefix + "n";
    bool preparado = MultiPrepared; // MultiPrepared itself is set by the prepare's result
    for (size_t s = AFirst; s < AEnd; s += Rows) {
      size_t n = std::min(Rows, AEnd - s);
      if (n == Rows && !preparado && Rows > 1) {
        std::string sql = MultiRowSql(Rows);
        APipe.Queued(PQsendPrepare(Conn, nome.c_str(), sql.c_str(),
                                   static_cast<int>(Rows * ParamCount), MultiTypes.data()),
                     {TItemKind::ikPrepare, 0, 0, &MultiPrepared});
        preparado = true;
      }
      SendSlots(AParams, s, n);
      int ok;
      if (n == Rows && Rows > 1) {
        ok = PQsendQueryPrepared(Conn, nome.c_str(), Buffer.Count(), Buffer.Values(),
                                 Buffer.Lengths(), Buffer.Formats(), 0);
      } else {
        std::string sql = MultiRowSql(n);
        ok = PQsendQueryParams(Conn, sql.c_str(), Buffer.Count(), MultiTypes.data(),
                               Buffer.Values(), Buffer.Lengths(), Buffer.Formats(), 0);
      }
      APipe.Queued(ok, {TItemKind::ikData, s, n, nullptr});
    }
  }

  // Re-runs slots AFirst..AEnd one by one, undone afterwards, to find the failing row.
  bool Diagnose(const TDbParamList& AParams, size_t AFirst, size_t AEnd, bool AInTx, size_t& ARow,
                std::string& AMessage) {
    bool achou = false;
    {
      TPipeline pipe(Conn);
      pipe.Command(AInTx ? "SAVEPOINT vc_array_check" : "BEGIN");
      SendSingles(pipe, AParams, AFirst, AEnd);
      pipe.Finish();
      if (pipe.Failed() && pipe.ErrorItem().Kind == TItemKind::ikData) {
        ARow = pipe.ErrorItem().FirstSlot;
        AMessage = pipe.ErrorMessage();
        achou = true;
      }
    }
    Exec(Conn, AInTx ? "ROLLBACK TO SAVEPOINT vc_array_check; RELEASE SAVEPOINT vc_array_check"
                     : "ROLLBACK");
    return achou;
  }

  std::int64_t Execute(const TDbParamList& AParams, size_t AOffset, size_t ATimes) {
    Concluir();
    if (!SinglePrepared) Describe();
    if (Copy) return ExecuteCopy(AParams, AOffset, ATimes);
    bool inTx = PQtransactionStatus(Conn) == PQTRANS_INTRANS;
    std::int64_t total;
    TItem erro{};
    std::string mensagem;
    {
      TPipeline pipe(Conn);
      if (inTx) pipe.Command("SAVEPOINT vc_array");
      if (Insert)
        SendMultiRow(pipe, AParams, AOffset, AOffset + ATimes);
      else
        SendSingles(pipe, AParams, AOffset, AOffset + ATimes);
      if (inTx) pipe.Command("RELEASE SAVEPOINT vc_array");
      pipe.Finish();
      total = pipe.Total();
      if (!pipe.Failed()) return total;
      erro = pipe.ErrorItem();
      mensagem = pipe.ErrorMessage();
    }
    if (inTx) Exec(Conn, "ROLLBACK TO SAVEPOINT vc_array; RELEASE SAVEPOINT vc_array");
    size_t linha = erro.Kind == TItemKind::ikData ? erro.FirstSlot : AOffset;
    if (erro.Kind == TItemKind::ikData && erro.Rows > 1) {
      // A multi-row statement failed: a row before it in this array may be the cause
      // (a duplicate key), so the check runs from the array's first row.
      std::string m;
      size_t l;
      if (Diagnose(AParams, AOffset, erro.FirstSlot + erro.Rows, inTx, l, m)) {
        linha = l;
        mensagem = m;
      }
    }
    throw EDatabase(ArrayRowMessage(mensagem, linha));
  }
};

TPgArrayRunner::TPgArrayRunner(PGconn* AConn, const TDbParsedSql& ASql, std::string ANamePrefix)
    : FImpl(std::make_unique<TImpl>(AConn, ASql, std::move(ANamePrefix))) {}

TPgArrayRunner::~TPgArrayRunner() { FImpl->Descartar(); }

std::int64_t TPgArrayRunner::Execute(const TDbParamList& AParams, size_t AOffset, size_t ATimes) {
  return FImpl->Execute(AParams, AOffset, ATimes);
}

void TPgArrayRunner::SetAdiar(bool AAdiar) { FImpl->Adiar = AAdiar; }

void TPgArrayRunner::SetDescartavel(bool ADescartavel) { FImpl->SemSavepoint = ADescartavel; }

void TPgArrayRunner::Concluir() { FImpl->Concluir(); }

} // namespace vc
