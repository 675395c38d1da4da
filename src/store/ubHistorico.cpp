/*
 * Keeps the run history in two tables, EXECUCAO and EXECUCAOACAO, whose schema is prepared through
 * the store when a THistoricoBanco opens. Iniciar inserts a run's row and reads back its id;
 * Concluir updates that row and adds the run's action rows inside one write transaction, and
 * Gravar does both steps at once. Action rows go in sixteen per statement, and the remaining rows
 * one at a time, with both statements kept prepared on the instance. Reads return runs newest
 * first, and a run still "Executando" whose program mark is no longer alive is reported as
 * "Interrompida".
 */
#include "store/ubHistorico.h"

#include <chrono>

#include "db/uDatabase.h"

namespace vc {

namespace {

// Every statement is guarded by IF NOT EXISTS, so the whole text can run on each open. The primary
// key (IDEXECUCAO, NRPOSICAO) allows one row per action position in a run. The index on
// (IDPROCESSO, DTINICIO) serves Ler's per-process filter and its newest-first ordering.
constexpr const char* KEsquema = R"(
CREATE TABLE IF NOT EXISTS EXECUCAO (
  IDEXECUCAO INTEGER PRIMARY KEY,
  IDPROCESSO INTEGER NOT NULL,
  NMPROCESSO TEXT NOT NULL,
  DTINICIO INTEGER NOT NULL,
  DTFIM INTEGER NOT NULL,
  NRDURACAOUS INTEGER NOT NULL,
  FLRESULTADO INTEGER NOT NULL,
  NRCODIGOSAIDA INTEGER,
  DSERRO TEXT NOT NULL,
  FLORIGEM INTEGER NOT NULL,
  DSUSUARIO TEXT NOT NULL DEFAULT '',
  DSPROGRAMA TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS EXECUCAO_PROCESSO ON EXECUCAO (IDPROCESSO, DTINICIO);
CREATE INDEX IF NOT EXISTS EXECUCAO_INICIO ON EXECUCAO (DTINICIO);
CREATE TABLE IF NOT EXISTS EXECUCAOACAO (
  IDEXECUCAO INTEGER NOT NULL REFERENCES EXECUCAO (IDEXECUCAO) ON DELETE CASCADE,
  NRPOSICAO INTEGER NOT NULL,
  FLTIPO INTEGER NOT NULL,
  DSACAO TEXT NOT NULL,
  DTINICIO INTEGER NOT NULL,
  NRDURACAOUS INTEGER NOT NULL,
  NREXECUCOES INTEGER NOT NULL,
  FLRESULTADO INTEGER NOT NULL,
  DSERRO TEXT NOT NULL,
  NRLINHASLIDAS INTEGER NOT NULL,
  NRLINHASGRAVADAS INTEGER NOT NULL,
  NRBYTESENVIADOS INTEGER NOT NULL,
  NREMAILSENVIADOS INTEGER NOT NULL,
  NRITERACOES INTEGER NOT NULL,
  PRIMARY KEY (IDEXECUCAO, NRPOSICAO));
)";

// Version 1 to 2: who asked for the run, and which program is running it (the run's row is
// now written when it starts).
constexpr const char* KVersao2 = "ALTER TABLE EXECUCAO ADD COLUMN DSUSUARIO TEXT NOT NULL "
                                 "DEFAULT '';"
                                 "ALTER TABLE EXECUCAO ADD COLUMN DSPROGRAMA TEXT NOT NULL "
                                 "DEFAULT ''";

// Raises EHistorico with the found version AVersao beside this program's Versao. It is given to
// the schema description as its last member.
[[noreturn]] void MaisNovo(std::int64_t AVersao) {
  throw EHistorico("Histórico de versão " + std::to_string(AVersao) +
                   ", mais nova que a deste programa (" + std::to_string(THistoricoBanco::Versao) +
                   ").");
}

// Times and durations need 64 bits, and so do the figures (a store whose INTEGER has 32).
const TEsquemaStore& Esquema() {
  // Built once, on first use, as a function-local static. KVersao2 is the only upgrade step, from
  // version 1 to Versao 2. The list that follows names the columns that must hold 64-bit values.
  static const TEsquemaStore LEsquema{"historico",
                                      "EXECUCAOACAO",
                                      THistoricoBanco::Versao,
                                      KEsquema,
                                      {KVersao2},
                                      {"DTINICIO", "DTFIM", "NRDURACAOUS", "NREXECUCOES",
                                       "NRLINHASLIDAS", "NRLINHASGRAVADAS", "NRBYTESENVIADOS",
                                       "NREMAILSENVIADOS", "NRITERACOES"},
                                      MaisNovo};
  return LEsquema;
}

// Columns of an action row, and the rows one insert writes at most.
constexpr size_t KColunasAcao = 9 + KFigurasAcao;
// A batch statement therefore carries 16 × 14 = 224 parameters.
constexpr size_t KLinhasPorInsert = 16;
static_assert(KFigurasAcao == 5, "one column per figure");

// Stored ordinals outside 0..4 (the five descriptions) read as reFalha instead of becoming an
// undefined enumerator; for example, a stored 7 reads as failure.
TResultadoExecucao Resultado(std::int64_t AValor) {
  return AValor >= 0 && AValor < static_cast<std::int64_t>(ResultadoExecucaoDescricao.size())
             ? static_cast<TResultadoExecucao>(AValor)
             : TResultadoExecucao::reFalha;
}

// Out-of-range origins read as oeLinhaComando, the first origin.
TOrigemExecucao Origem(std::int64_t AValor) {
  return AValor >= 0 && AValor < static_cast<std::int64_t>(OrigemExecucaoDescricao.size())
             ? static_cast<TOrigemExecucao>(AValor)
             : TOrigemExecucao::oeLinhaComando;
}

// A write transaction that rolls back unless committed; it takes the write lock at once, so
// two programs never deadlock upgrading a read lock.
class TTransacao {
public:
  // The store's IniciarEscrita opens the write transaction before any statement runs.
  TTransacao(const TStore& AStore, TDbConnection& ABanco) : FBanco(ABanco) {
    AStore.IniciarEscrita(ABanco);
  }
  // Exceptions are swallowed, since this destructor can run while another exception is unwinding.
  ~TTransacao() {
    try {
      if (!FFeita) FBanco.Rollback();
    } catch (...) {
    }
  }
  TTransacao(const TTransacao&) = delete;
  TTransacao& operator=(const TTransacao&) = delete;
  // FFeita is set only after Commit returns, so a commit that throws is still rolled back by the
  // destructor.
  void Commit() {
    FBanco.Commit();
    FFeita = true;
  }

private:
  TDbConnection& FBanco;
  bool FFeita = false;
};

} // namespace

// Uses the wall clock (system_clock), so values can move backwards when the system time is
// changed.
std::int64_t AgoraUtcMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

// The parameters of how a run ended, shared by its start row's insert and its completion.
void LigarFim(TDbQuery& AComando, const THistoricoExecucao& AExecucao) {
  // A run without an exit code stores NULL in NRCODIGOSAIDA, and Ler maps that back to an empty
  // optional.
  AComando.ParamByName("DTFIM").SetAsInteger(AExecucao.FimMs);
  AComando.ParamByName("NRDURACAOUS").SetAsInteger(AExecucao.DuracaoUs);
  AComando.ParamByName("FLRESULTADO").SetAsInteger(static_cast<int>(AExecucao.Resultado));
  if (AExecucao.CodigoSaida)
    AComando.ParamByName("NRCODIGOSAIDA").SetAsInteger(*AExecucao.CodigoSaida);
  else
    AComando.ParamByName("NRCODIGOSAIDA").SetNull();
  AComando.ParamByName("DSERRO").SetAsString(AExecucao.Erro);
}

} // namespace

// Only delegates to the store, with the history's static schema description.
void PrepararHistorico(const TStore& AStore, TDbConnection& ABanco) {
  AStore.PrepararEsquema(ABanco, Esquema());
}

// A name other than ArquivoHistorico always opens that file on its own. The default name uses
// AStore, or the configured store when AStore is null.
std::shared_ptr<const TStore> StoreDoHistorico(const std::string& AArquivo,
                                               std::shared_ptr<const TStore> AStore) {
  if (AArquivo != THistoricoBanco::ArquivoHistorico) return AbrirStoreHistorico(AArquivo);
  if (AStore) return AStore;
  return AbrirStoreConfigurado();
}

// Passes a null store, so the default file name resolves to the configured store.
THistoricoBanco::THistoricoBanco(const std::string& AArquivo, int AEsperaMs)
    : THistoricoBanco(StoreDoHistorico(AArquivo, nullptr), AEsperaMs) {}

// Order matters: the marker and the schema both need the open connection, and the schema is
// brought up to date before any read or write.
THistoricoBanco::THistoricoBanco(std::shared_ptr<const TStore> AStore, int AEsperaMs)
    : FStore(std::move(AStore)) {
  FBanco = FStore->ConectarHistorico(AEsperaMs);
  FMarcador = FStore->Marcador(*FBanco);
  PrepararHistorico(*FStore, *FBanco);
}

THistoricoBanco::~THistoricoBanco() = default;

bool THistoricoBanco::Compartilhado() const { return FStore->Compartilhado(); }

// The start row already holds end, outcome and error values through LigarFim, since those columns
// are NOT NULL. RETURNING makes the insert a result set, which is why it is opened and the new id
// read from field 0.
void THistoricoBanco::Iniciar(THistoricoExecucao& AExecucao) {
  auto e = FBanco->CreateQuery(
      "INSERT INTO EXECUCAO (IDPROCESSO, NMPROCESSO, DTINICIO, DTFIM, NRDURACAOUS, "
      "FLRESULTADO, NRCODIGOSAIDA, DSERRO, FLORIGEM, DSUSUARIO, DSPROGRAMA) "
      "VALUES (:IDPROCESSO, :NMPROCESSO, :DTINICIO, :DTFIM, :NRDURACAOUS, :FLRESULTADO, "
      ":NRCODIGOSAIDA, :DSERRO, :FLORIGEM, :DSUSUARIO, :DSPROGRAMA) RETURNING IDEXECUCAO");
  e->ParamByName("IDPROCESSO").SetAsInteger(AExecucao.IdProcesso);
  e->ParamByName("NMPROCESSO").SetAsString(AExecucao.NomeProcesso);
  e->ParamByName("DTINICIO").SetAsInteger(AExecucao.InicioMs);
  LigarFim(*e, AExecucao);
  e->ParamByName("FLORIGEM").SetAsInteger(static_cast<int>(AExecucao.Origem));
  e->ParamByName("DSUSUARIO").SetAsString(AExecucao.Usuario);
  // Only a run inserted as "Executando" records this program's mark; a finished run written by
  // Gravar stores an empty mark, which Ler never checks.
  e->ParamByName("DSPROGRAMA")
      .SetAsString(AExecucao.Resultado == TResultadoExecucao::reExecutando ? Marca()
                                                                           : std::string());
  e->Open();
  AExecucao.Id = e->Fields(0).AsInteger();
}

namespace {

// The insert of ALinhas action rows in one statement, parameters :P0, :P1... row after row.
std::string InsertAcoes(size_t ALinhas) {
  // Example: with ALinhas 2 the statement ends "(:P0, …, :P13), (:P14, …, :P27)". Parameter l × 14
  // + c is column c of row l.
  std::string sql = "INSERT INTO EXECUCAOACAO (IDEXECUCAO, NRPOSICAO, FLTIPO, DSACAO, DTINICIO, "
                    "NRDURACAOUS, NREXECUCOES, FLRESULTADO, DSERRO, NRLINHASLIDAS, "
                    "NRLINHASGRAVADAS, NRBYTESENVIADOS, NREMAILSENVIADOS, NRITERACOES) VALUES ";
  size_t p = 0;
  for (size_t l = 0; l < ALinhas; ++l) {
    sql += l == 0 ? "(" : ", (";
    for (size_t c = 0; c < KColunasAcao; ++c)
      sql += (c == 0 ? ":P" : ", :P") + std::to_string(p++);
    sql += ")";
  }
  return sql;
}

void LigarAcao(TDbQuery& AComando, size_t ALinha, std::int64_t AIdExecucao,
               const THistoricoAcao& AAcao) {
  // The row's first parameter index matches InsertAcoes' numbering; row 3 starts at 42. The
  // binding order must follow the column list in InsertAcoes.
  const int p = static_cast<int>(ALinha * KColunasAcao);
  AComando.Params(p).SetAsInteger(AIdExecucao);
  AComando.Params(p + 1).SetAsInteger(AAcao.Posicao);
  AComando.Params(p + 2).SetAsInteger(AAcao.Tipo);
  AComando.Params(p + 3).SetAsString(AAcao.Descricao);
  AComando.Params(p + 4).SetAsInteger(AAcao.InicioMs);
  AComando.Params(p + 5).SetAsInteger(AAcao.DuracaoUs);
  AComando.Params(p + 6).SetAsInteger(AAcao.Execucoes);
  AComando.Params(p + 7).SetAsInteger(static_cast<int>(AAcao.Resultado));
  AComando.Params(p + 8).SetAsString(AAcao.Erro);
  for (size_t f = 0; f < KFigurasAcao; ++f)
    AComando.Params(p + 9 + static_cast<int>(f)).SetAsInteger(AAcao.Figuras[f]);
}

} // namespace

void THistoricoBanco::GravarAcoes(std::int64_t AIdExecucao,
                                  const std::vector<THistoricoAcao>& AAcoes) {
  // KLinhasPorInsert rows a statement: one statement's fixed cost shared by many rows; the
  // rest one at a time. Both statements are kept prepared for the next run.
  size_t i = 0;
  // Example: with 37 actions the batch runs twice (i becomes 16, then 32) and the remaining 5 go
  // through the single-row insert. With fewer than 16 actions the batch statement is never
  // prepared, and with none neither statement is.
  if (AAcoes.size() >= KLinhasPorInsert && !FInsertLote)
    FInsertLote = FBanco->CreateQuery(InsertAcoes(KLinhasPorInsert));
  // The subtraction cannot wrap, since i never passes AAcoes.size().
  while (AAcoes.size() - i >= KLinhasPorInsert) {
    for (size_t l = 0; l < KLinhasPorInsert; ++l)
      LigarAcao(*FInsertLote, l, AIdExecucao, AAcoes[i++]);
    FInsertLote->ExecSQL();
  }
  if (i < AAcoes.size() && !FInsertUma) FInsertUma = FBanco->CreateQuery(InsertAcoes(1));
  for (; i < AAcoes.size(); ++i) {
    LigarAcao(*FInsertUma, 0, AIdExecucao, AAcoes[i]);
    FInsertUma->ExecSQL();
  }
}

// Runs entirely inside one write transaction, so the update and all action rows are committed
// together or rolled back together on an exception.
void THistoricoBanco::Concluir(const THistoricoExecucao& AExecucao) {
  TTransacao t(*FStore, *FBanco);
  auto e = FBanco->CreateQuery(
      "UPDATE EXECUCAO SET DTFIM = :DTFIM, NRDURACAOUS = :NRDURACAOUS, "
      "FLRESULTADO = :FLRESULTADO, NRCODIGOSAIDA = :NRCODIGOSAIDA, DSERRO = :DSERRO, "
      "DSPROGRAMA = '' WHERE IDEXECUCAO = :IDEXECUCAO");
  LigarFim(*e, AExecucao);
  e->ParamByName("IDEXECUCAO").SetAsInteger(AExecucao.Id);
  // A start row removed meanwhile (its days ran out, the file replaced) is written anew.
  if (e->ExecSQL() == 0) {
    // The copy gets a new id from Iniciar, and the actions are written under that id. Its final
    // Resultado makes the re-inserted row's mark empty.
    THistoricoExecucao copia = AExecucao;
    copia.Acoes.clear();
    Iniciar(copia);
    GravarAcoes(copia.Id, AExecucao.Acoes);
  } else {
    GravarAcoes(AExecucao.Id, AExecucao.Acoes);
  }
  t.Commit();
}

// For runs never started with Iniciar; the row and its actions share one transaction.
void THistoricoBanco::Gravar(THistoricoExecucao& AExecucao) {
  TTransacao t(*FStore, *FBanco);
  Iniciar(AExecucao);
  GravarAcoes(AExecucao.Id, AExecucao.Acoes);
  t.Commit();
}

void THistoricoBanco::RemoverAnteriores(std::int64_t ALimiteMs) {
  // Most runs find nothing to remove: a read, without the write lock and a commit.
  auto antiga = FBanco->CreateQuery("SELECT 1 FROM EXECUCAO WHERE DTINICIO < :LIMITE LIMIT 1");
  antiga->Params(0).SetAsInteger(ALimiteMs);
  antiga->Open();
  if (antiga->Eof()) return;
  // The write lock and the commit are taken only after the read has found an old run.
  TTransacao t(*FStore, *FBanco);
  // Action rows are declared ON DELETE CASCADE, so they go with their runs.
  auto c = FBanco->CreateQuery("DELETE FROM EXECUCAO WHERE DTINICIO < :LIMITE");
  c->Params(0).SetAsInteger(ALimiteMs);
  c->ExecSQL();
  t.Commit();
}

// The filter ends in a space because Ler appends "ORDER BY" directly after it.
std::vector<THistoricoExecucao> THistoricoBanco::Execucoes(std::int64_t AIdProcesso,
                                                           std::int32_t ALimite) {
  // AIdProcesso 0: every process's runs.
  return Ler(AIdProcesso != 0 ? "WHERE IDPROCESSO = :ID " : "", AIdProcesso, ALimite);
}

// The run's actions are read only here, for a single run, and not in Execucoes.
std::optional<THistoricoExecucao> THistoricoBanco::Execucao(std::int64_t AIdExecucao) {
  std::vector<THistoricoExecucao> lida = Ler("WHERE IDEXECUCAO = :ID ", AIdExecucao, 1);
  if (lida.empty()) return std::nullopt;
  lida[0].Acoes = Acoes(AIdExecucao);
  return std::move(lida[0]);
}

// Parameters are bound by position: the filter's :ID is the first parameter when a filter is
// present, and :LIMITE always comes after it. Runs that start in the same millisecond are ordered
// by id.
std::vector<THistoricoExecucao> THistoricoBanco::Ler(const std::string& AFiltro,
                                                     std::int64_t AValor, std::int32_t ALimite) {
  auto c = FBanco->CreateQuery("SELECT IDEXECUCAO, IDPROCESSO, NMPROCESSO, DTINICIO, DTFIM, "
                               "NRDURACAOUS, FLRESULTADO, NRCODIGOSAIDA, DSERRO, FLORIGEM, "
                               "DSUSUARIO, DSPROGRAMA FROM EXECUCAO " +
                               AFiltro + "ORDER BY DTINICIO DESC, IDEXECUCAO DESC LIMIT :LIMITE");
  int i = 0;
  if (!AFiltro.empty()) c->Params(i++).SetAsInteger(AValor);
  c->Params(i).SetAsInteger(ALimite);
  c->Open();
  std::vector<THistoricoExecucao> lista;
  std::vector<std::pair<size_t, std::string>> marcas; // runs still "Executando", by index
  for (; !c->Eof(); c->Next()) {
    THistoricoExecucao e;
    e.Id = c->Fields(0).AsInteger();
    e.IdProcesso = c->Fields(1).AsInteger();
    e.NomeProcesso = c->Fields(2).AsString();
    e.InicioMs = c->Fields(3).AsInteger();
    e.FimMs = c->Fields(4).AsInteger();
    e.DuracaoUs = c->Fields(5).AsInteger();
    e.Resultado = Resultado(c->Fields(6).AsInteger());
    if (!c->Fields(7).IsNull()) e.CodigoSaida = static_cast<std::int32_t>(c->Fields(7).AsInteger());
    e.Erro = c->Fields(8).AsString();
    e.Origem = Origem(c->Fields(9).AsInteger());
    e.Usuario = c->Fields(10).AsString();
    if (e.Resultado == TResultadoExecucao::reExecutando)
      marcas.emplace_back(lista.size(), c->Fields(11).AsString());
    lista.push_back(std::move(e));
  }
  // The read closes before Vivo, which receives the same connection.
  c.reset();
  // Only the returned copy changes; the row itself stays "Executando" until MarcarInterrompidas or
  // Concluir updates it.
  for (const auto& [i, marca] : marcas)
    if (!Vivo(marca)) lista[i].Resultado = TResultadoExecucao::reInterrompida;
  return lista;
}

// Answers what the store's marker gives for this connection.
std::string THistoricoBanco::Marca() { return FMarcador(); }

// Liveness is decided by the store, on this instance's connection.
bool THistoricoBanco::Vivo(const std::string& AMarca) { return FStore->Vivo(*FBanco, AMarca); }

// Parameters are bound by position in the order they appear: :INTERROMPIDA, :ID, :EXECUTANDO. The
// answer is ExecSQL's count of changed rows. There is no TTransacao here.
std::int64_t THistoricoBanco::MarcarInterrompidas(std::int64_t AIdProcesso) {
  auto c = FBanco->CreateQuery("UPDATE EXECUCAO SET FLRESULTADO = :INTERROMPIDA, DSPROGRAMA = '' "
                               "WHERE IDPROCESSO = :ID AND FLRESULTADO = :EXECUTANDO");
  c->Params(0).SetAsInteger(static_cast<int>(TResultadoExecucao::reInterrompida));
  c->Params(1).SetAsInteger(AIdProcesso);
  c->Params(2).SetAsInteger(static_cast<int>(TResultadoExecucao::reExecutando));
  return c->ExecSQL();
}

// Field 8 + f holds figure f, because the figure columns follow the same order in the schema, in
// InsertAcoes and in LigarAcao.
std::vector<THistoricoAcao> THistoricoBanco::Acoes(std::int64_t AIdExecucao) {
  auto c = FBanco->CreateQuery("SELECT NRPOSICAO, FLTIPO, DSACAO, DTINICIO, NRDURACAOUS, "
                               "NREXECUCOES, FLRESULTADO, DSERRO, NRLINHASLIDAS, "
                               "NRLINHASGRAVADAS, NRBYTESENVIADOS, NREMAILSENVIADOS, NRITERACOES "
                               "FROM EXECUCAOACAO WHERE IDEXECUCAO = :ID ORDER BY NRPOSICAO");
  c->Params(0).SetAsInteger(AIdExecucao);
  c->Open();
  std::vector<THistoricoAcao> lista;
  for (; !c->Eof(); c->Next()) {
    THistoricoAcao a;
    a.Posicao = static_cast<std::int32_t>(c->Fields(0).AsInteger());
    a.Tipo = c->Fields(1).AsInteger();
    a.Descricao = c->Fields(2).AsString();
    a.InicioMs = c->Fields(3).AsInteger();
    a.DuracaoUs = c->Fields(4).AsInteger();
    a.Execucoes = c->Fields(5).AsInteger();
    a.Resultado = Resultado(c->Fields(6).AsInteger());
    a.Erro = c->Fields(7).AsString();
    for (size_t f = 0; f < KFigurasAcao; ++f)
      a.Figuras[f] = c->Fields(8 + f).AsInteger();
    lista.push_back(std::move(a));
  }
  return lista;
}

} // namespace vc
