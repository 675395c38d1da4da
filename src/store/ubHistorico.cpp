#include "store/ubHistorico.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "db/sqlite/uDbSQLiteArquivo.h"
#include "db/uDatabase.h"

namespace vc {

namespace {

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

TResultadoExecucao Resultado(std::int64_t AValor) {
  return AValor >= 0 && AValor < static_cast<std::int64_t>(ResultadoExecucaoDescricao.size())
             ? static_cast<TResultadoExecucao>(AValor)
             : TResultadoExecucao::reFalha;
}

TOrigemExecucao Origem(std::int64_t AValor) {
  return AValor >= 0 && AValor < static_cast<std::int64_t>(OrigemExecucaoDescricao.size())
             ? static_cast<TOrigemExecucao>(AValor)
             : TOrigemExecucao::oeLinhaComando;
}

std::string LerLinha(const std::string& AArquivo) {
  std::ifstream in(AArquivo);
  std::string linha;
  std::getline(in, linha);
  return linha;
}

// The start time of process APid since boot (clock ticks, field 22 of /proc/PID/stat); ""
// when there is no such process.
std::string InicioDoProcesso(long APid) {
  std::ifstream in("/proc/" + std::to_string(APid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t fecha = stat.rfind(')'); // the name in parentheses may hold spaces
  if (fecha == std::string::npos) return {};
  std::istringstream campos(stat.substr(fecha + 1));
  std::string campo;
  for (int i = 3; i <= 22 && (campos >> campo); ++i)
    if (i == 22) return campo;
  return {};
}

// What tells this program apart from any other, even after a restart of the machine or
// with its process number taken by another: "boot-id pid start".
std::string MarcaDoPrograma() {
  const long pid = ::getpid();
  return LerLinha("/proc/sys/kernel/random/boot_id") + " " + std::to_string(pid) + " " +
         InicioDoProcesso(pid);
}

// Whether the program of AMarca still runs. A mark this program cannot read (another kind
// of system) counts as running: a run is never called interrupted without proof.
bool ProgramaVivo(const std::string& AMarca) {
  std::istringstream partes(AMarca);
  std::string boot, inicio;
  long pid = 0;
  if (!(partes >> boot >> pid >> inicio)) return true;
  if (boot != LerLinha("/proc/sys/kernel/random/boot_id")) return false;
  return InicioDoProcesso(pid) == inicio;
}

// A write transaction that rolls back unless committed. IMMEDIATE takes the write lock at
// once, so two programs never deadlock upgrading a read lock.
class TTransacao {
public:
  explicit TTransacao(TDbConnection& ABanco) : FBanco(ABanco) { ABanco.ExecSQL("BEGIN IMMEDIATE"); }
  ~TTransacao() {
    try {
      if (!FFeita) FBanco.Rollback();
    } catch (...) {
    }
  }
  TTransacao(const TTransacao&) = delete;
  TTransacao& operator=(const TTransacao&) = delete;
  void Commit() {
    FBanco.Commit();
    FFeita = true;
  }

private:
  TDbConnection& FBanco;
  bool FFeita = false;
};

} // namespace

std::int64_t AgoraUtcMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

// The parameters of how a run ended, shared by its start row's insert and its completion.
void LigarFim(TDbQuery& AComando, const THistoricoExecucao& AExecucao) {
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

THistoricoBanco::THistoricoBanco(const std::string& AArquivo, int AEsperaMs) {
  // A new file is made for the owner alone (SQLite would make it 0644); its -wal and -shm
  // files take its mode.
  if (AArquivo != ":memory:" && AArquivo.rfind("file:", 0) != 0) {
    const int d = ::open(AArquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (d >= 0) ::close(d);
  }
  TDbDefinition def;
  def.SetParam("DriverID", "SQLite");
  def.SetParam("Database", AArquivo);
  def.SetParam("BusyTimeout", std::to_string(AEsperaMs));
  def.SetParam("ForeignKeys", "On");
  def.SetParam("JournalMode", "WAL");
  def.SetParam("Synchronous", "NORMAL");
  // Closing leaves the log to the next writer's automatic checkpoint: a checkpoint (and its
  // file syncs) at the end of every run would cost more than the run's own rows.
  def.SetParam("CheckpointOnClose", "False");
  FBanco = TDbConnection::Open(def);
  FBanco->SetCloseAction(TCloseAction::caRollback);
  // The next program to open the file reads the whole log again to rebuild its index (the
  // last one to close takes the index with it), so the log is kept short: it goes into the
  // file once it holds KPaginasLog pages, at the cost of two file syncs every few runs
  // instead of reading megabytes at every start.
  constexpr int KPaginasLog = 256;
  FBanco->ExecSQL("PRAGMA wal_autocheckpoint = " + std::to_string(KPaginasLog));
  const std::int64_t atual = SQLiteUserVersion(*FBanco);
  if (atual > Versao)
    throw EHistorico("Histórico de versão " + std::to_string(atual) +
                     ", mais nova que a deste programa (" + std::to_string(Versao) + ").");
  if (atual == Versao) return;
  TTransacao t(*FBanco);
  // Another program may have brought it up to date while this one waited for the lock.
  const std::int64_t versao = SQLiteUserVersion(*FBanco);
  if (versao == 0) FBanco->ExecSQL(KEsquema);
  if (versao == 1) FBanco->ExecSQL(KVersao2);
  if (versao < Versao) SetSQLiteUserVersion(*FBanco, Versao);
  t.Commit();
}

THistoricoBanco::~THistoricoBanco() = default;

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
  e->ParamByName("DSPROGRAMA")
      .SetAsString(AExecucao.Resultado == TResultadoExecucao::reExecutando ? MarcaDoPrograma()
                                                                           : std::string());
  e->Open();
  AExecucao.Id = e->Fields(0).AsInteger();
}

void THistoricoBanco::GravarAcoes(std::int64_t AIdExecucao,
                                  const std::vector<THistoricoAcao>& AAcoes) {
  if (AAcoes.empty()) return;
  auto a = FBanco->CreateQuery(
      "INSERT INTO EXECUCAOACAO (IDEXECUCAO, NRPOSICAO, FLTIPO, DSACAO, DTINICIO, NRDURACAOUS, "
      "NREXECUCOES, FLRESULTADO, DSERRO, NRLINHASLIDAS, NRLINHASGRAVADAS, NRBYTESENVIADOS, "
      "NREMAILSENVIADOS, NRITERACOES) VALUES (:ID, :POS, :TIPO, :DESC, :INICIO, :DUR, :EXEC, "
      ":RES, :ERRO, :F0, :F1, :F2, :F3, :F4)");
  static_assert(KFigurasAcao == 5, "one column per figure");
  for (const THistoricoAcao& acao : AAcoes) {
    a->Params(0).SetAsInteger(AIdExecucao);
    a->Params(1).SetAsInteger(acao.Posicao);
    a->Params(2).SetAsInteger(acao.Tipo);
    a->Params(3).SetAsString(acao.Descricao);
    a->Params(4).SetAsInteger(acao.InicioMs);
    a->Params(5).SetAsInteger(acao.DuracaoUs);
    a->Params(6).SetAsInteger(acao.Execucoes);
    a->Params(7).SetAsInteger(static_cast<int>(acao.Resultado));
    a->Params(8).SetAsString(acao.Erro);
    for (size_t f = 0; f < KFigurasAcao; ++f)
      a->Params(9 + f).SetAsInteger(acao.Figuras[f]);
    a->ExecSQL();
  }
}

void THistoricoBanco::Concluir(const THistoricoExecucao& AExecucao) {
  TTransacao t(*FBanco);
  auto e = FBanco->CreateQuery(
      "UPDATE EXECUCAO SET DTFIM = :DTFIM, NRDURACAOUS = :NRDURACAOUS, "
      "FLRESULTADO = :FLRESULTADO, NRCODIGOSAIDA = :NRCODIGOSAIDA, DSERRO = :DSERRO, "
      "DSPROGRAMA = '' WHERE IDEXECUCAO = :IDEXECUCAO");
  LigarFim(*e, AExecucao);
  e->ParamByName("IDEXECUCAO").SetAsInteger(AExecucao.Id);
  // A start row removed meanwhile (its days ran out, the file replaced) is written anew.
  if (e->ExecSQL() == 0) {
    THistoricoExecucao copia = AExecucao;
    copia.Acoes.clear();
    Iniciar(copia);
    GravarAcoes(copia.Id, AExecucao.Acoes);
  } else {
    GravarAcoes(AExecucao.Id, AExecucao.Acoes);
  }
  t.Commit();
}

void THistoricoBanco::Gravar(THistoricoExecucao& AExecucao) {
  TTransacao t(*FBanco);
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
  TTransacao t(*FBanco);
  auto c = FBanco->CreateQuery("DELETE FROM EXECUCAO WHERE DTINICIO < :LIMITE");
  c->Params(0).SetAsInteger(ALimiteMs);
  c->ExecSQL();
  t.Commit();
}

std::vector<THistoricoExecucao> THistoricoBanco::Execucoes(std::int64_t AIdProcesso,
                                                           std::int32_t ALimite) {
  // AIdProcesso 0: every process's runs.
  const std::string filtro = AIdProcesso != 0 ? "WHERE IDPROCESSO = :ID " : "";
  auto c = FBanco->CreateQuery("SELECT IDEXECUCAO, IDPROCESSO, NMPROCESSO, DTINICIO, DTFIM, "
                               "NRDURACAOUS, FLRESULTADO, NRCODIGOSAIDA, DSERRO, FLORIGEM, "
                               "DSUSUARIO, DSPROGRAMA FROM EXECUCAO " +
                               filtro + "ORDER BY DTINICIO DESC, IDEXECUCAO DESC LIMIT :LIMITE");
  int i = 0;
  if (AIdProcesso != 0) c->Params(i++).SetAsInteger(AIdProcesso);
  c->Params(i).SetAsInteger(ALimite);
  c->Open();
  std::vector<THistoricoExecucao> lista;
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
    if (e.Resultado == TResultadoExecucao::reExecutando && !ProgramaVivo(c->Fields(11).AsString()))
      e.Resultado = TResultadoExecucao::reInterrompida;
    lista.push_back(std::move(e));
  }
  return lista;
}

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
