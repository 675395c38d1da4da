#include "store/ubHistorico.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace vc {

namespace {

struct TFinalizar {
  void operator()(sqlite3_stmt* AComando) const { sqlite3_finalize(AComando); }
};
using TComando = std::unique_ptr<sqlite3_stmt, TFinalizar>;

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
  FLORIGEM INTEGER NOT NULL);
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

[[noreturn]] void Falha(sqlite3* ABanco, const char* AOnde) {
  throw EHistorico(std::string(AOnde) + ": " + (ABanco ? sqlite3_errmsg(ABanco) : "sem memória"));
}

TComando Preparar(sqlite3* ABanco, const char* ASql) {
  sqlite3_stmt* c = nullptr;
  if (sqlite3_prepare_v2(ABanco, ASql, -1, &c, nullptr) != SQLITE_OK) {
    sqlite3_finalize(c);
    Falha(ABanco, "Preparar");
  }
  return TComando(c);
}

void Texto(sqlite3_stmt* AComando, int AIndice, const std::string& AValor) {
  sqlite3_bind_text(AComando, AIndice, AValor.data(), static_cast<int>(AValor.size()),
                    SQLITE_TRANSIENT);
}

std::string Coluna(sqlite3_stmt* AComando, int AIndice) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(AComando, AIndice));
  return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(AComando, AIndice)))
           : std::string();
}

void Passo(sqlite3* ABanco, sqlite3_stmt* AComando) {
  if (sqlite3_step(AComando) != SQLITE_DONE) Falha(ABanco, "Gravar");
}

TResultadoExecucao Resultado(std::int64_t AValor) {
  return AValor >= 0 && AValor <= 2 ? static_cast<TResultadoExecucao>(AValor)
                                    : TResultadoExecucao::reFalha;
}

// A write transaction that rolls back unless committed. IMMEDIATE takes the write lock at
// once, so two programs never deadlock upgrading a read lock.
class TTransacao {
public:
  explicit TTransacao(sqlite3* ABanco) : FBanco(ABanco) {
    if (sqlite3_exec(ABanco, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
      Falha(ABanco, "Iniciar transação");
  }
  ~TTransacao() {
    if (!FFeita) sqlite3_exec(FBanco, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    if (sqlite3_exec(FBanco, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      Falha(FBanco, "Confirmar transação");
    FFeita = true;
  }

private:
  sqlite3* FBanco;
  bool FFeita = false;
};

} // namespace

std::int64_t AgoraUtcMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

THistoricoBanco::THistoricoBanco(const std::string& AArquivo, int AEsperaMs) {
  // A new file is made for the owner alone (SQLite would make it 0644); its -wal and -shm
  // files take its mode.
  if (AArquivo != ":memory:" && AArquivo.rfind("file:", 0) != 0) {
    const int d = ::open(AArquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (d >= 0) ::close(d);
  }
  sqlite3* banco = nullptr;
  const int r =
      sqlite3_open_v2(AArquivo.c_str(), &banco,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  FBanco.reset(banco);
  if (r != SQLITE_OK) Falha(banco, "Abrir");
  sqlite3_busy_timeout(banco, AEsperaMs);
  // Closing leaves the log to the next writer's automatic checkpoint: a checkpoint (and its
  // file syncs) at the end of every run would cost more than the run's own rows.
  sqlite3_db_config(banco, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  Exec("PRAGMA journal_mode = WAL");
  Exec("PRAGMA synchronous = NORMAL");
  Exec("PRAGMA foreign_keys = ON");
  TComando versao = Preparar(banco, "PRAGMA user_version");
  if (sqlite3_step(versao.get()) != SQLITE_ROW) Falha(banco, "Versão");
  const std::int64_t atual = sqlite3_column_int64(versao.get(), 0);
  versao.reset();
  if (atual > Versao)
    throw EHistorico("Histórico de versão " + std::to_string(atual) +
                     ", mais nova que a deste programa (" + std::to_string(Versao) + ").");
  if (atual == Versao) return;
  TTransacao t(banco);
  Exec(KEsquema);
  Exec(("PRAGMA user_version = " + std::to_string(Versao)).c_str());
  t.Commit();
}

void THistoricoBanco::Exec(const char* ASql) {
  if (sqlite3_exec(FBanco.get(), ASql, nullptr, nullptr, nullptr) != SQLITE_OK)
    Falha(FBanco.get(), "Executar");
}

void THistoricoBanco::Gravar(THistoricoExecucao& AExecucao) {
  sqlite3* b = FBanco.get();
  TTransacao t(b);
  TComando e = Preparar(b, "INSERT INTO EXECUCAO (IDPROCESSO, NMPROCESSO, DTINICIO, DTFIM, "
                           "NRDURACAOUS, FLRESULTADO, NRCODIGOSAIDA, DSERRO, FLORIGEM) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  sqlite3_bind_int64(e.get(), 1, AExecucao.IdProcesso);
  Texto(e.get(), 2, AExecucao.NomeProcesso);
  sqlite3_bind_int64(e.get(), 3, AExecucao.InicioMs);
  sqlite3_bind_int64(e.get(), 4, AExecucao.FimMs);
  sqlite3_bind_int64(e.get(), 5, AExecucao.DuracaoUs);
  sqlite3_bind_int(e.get(), 6, static_cast<int>(AExecucao.Resultado));
  if (AExecucao.CodigoSaida) sqlite3_bind_int(e.get(), 7, *AExecucao.CodigoSaida);
  Texto(e.get(), 8, AExecucao.Erro);
  sqlite3_bind_int(e.get(), 9, static_cast<int>(AExecucao.Origem));
  Passo(b, e.get());
  const std::int64_t id = sqlite3_last_insert_rowid(b);
  TComando a = Preparar(b, "INSERT INTO EXECUCAOACAO (IDEXECUCAO, NRPOSICAO, FLTIPO, DSACAO, "
                           "DTINICIO, NRDURACAOUS, NREXECUCOES, FLRESULTADO, DSERRO, "
                           "NRLINHASLIDAS, NRLINHASGRAVADAS, NRBYTESENVIADOS, "
                           "NREMAILSENVIADOS, NRITERACOES) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const THistoricoAcao& acao : AExecucao.Acoes) {
    sqlite3_reset(a.get());
    sqlite3_bind_int64(a.get(), 1, id);
    sqlite3_bind_int(a.get(), 2, acao.Posicao);
    sqlite3_bind_int64(a.get(), 3, acao.Tipo);
    Texto(a.get(), 4, acao.Descricao);
    sqlite3_bind_int64(a.get(), 5, acao.InicioMs);
    sqlite3_bind_int64(a.get(), 6, acao.DuracaoUs);
    sqlite3_bind_int64(a.get(), 7, acao.Execucoes);
    sqlite3_bind_int(a.get(), 8, static_cast<int>(acao.Resultado));
    Texto(a.get(), 9, acao.Erro);
    for (size_t f = 0; f < KFigurasAcao; ++f)
      sqlite3_bind_int64(a.get(), static_cast<int>(10 + f), acao.Figuras[f]);
    Passo(b, a.get());
  }
  t.Commit();
  AExecucao.Id = id;
}

void THistoricoBanco::RemoverAnteriores(std::int64_t ALimiteMs) {
  sqlite3* b = FBanco.get();
  TTransacao t(b);
  TComando c = Preparar(b, "DELETE FROM EXECUCAO WHERE DTINICIO < ?");
  sqlite3_bind_int64(c.get(), 1, ALimiteMs);
  Passo(b, c.get());
  t.Commit();
}

std::vector<THistoricoExecucao> THistoricoBanco::Execucoes(std::int64_t AIdProcesso,
                                                           std::int32_t ALimite) {
  sqlite3* b = FBanco.get();
  TComando c = Preparar(b, "SELECT IDEXECUCAO, IDPROCESSO, NMPROCESSO, DTINICIO, DTFIM, "
                           "NRDURACAOUS, FLRESULTADO, NRCODIGOSAIDA, DSERRO, FLORIGEM "
                           "FROM EXECUCAO WHERE IDPROCESSO = ?1 OR ?1 = 0 "
                           "ORDER BY DTINICIO DESC, IDEXECUCAO DESC LIMIT ?2");
  sqlite3_bind_int64(c.get(), 1, AIdProcesso);
  sqlite3_bind_int(c.get(), 2, ALimite);
  std::vector<THistoricoExecucao> lista;
  int r;
  while ((r = sqlite3_step(c.get())) == SQLITE_ROW) {
    THistoricoExecucao e;
    e.Id = sqlite3_column_int64(c.get(), 0);
    e.IdProcesso = sqlite3_column_int64(c.get(), 1);
    e.NomeProcesso = Coluna(c.get(), 2);
    e.InicioMs = sqlite3_column_int64(c.get(), 3);
    e.FimMs = sqlite3_column_int64(c.get(), 4);
    e.DuracaoUs = sqlite3_column_int64(c.get(), 5);
    e.Resultado = Resultado(sqlite3_column_int64(c.get(), 6));
    if (sqlite3_column_type(c.get(), 7) != SQLITE_NULL)
      e.CodigoSaida = sqlite3_column_int(c.get(), 7);
    e.Erro = Coluna(c.get(), 8);
    e.Origem = sqlite3_column_int(c.get(), 9) == 1 ? TOrigemExecucao::oeJanela
                                                   : TOrigemExecucao::oeLinhaComando;
    lista.push_back(std::move(e));
  }
  if (r != SQLITE_DONE) Falha(b, "Ler execuções");
  return lista;
}

std::vector<THistoricoAcao> THistoricoBanco::Acoes(std::int64_t AIdExecucao) {
  sqlite3* b = FBanco.get();
  TComando c = Preparar(b, "SELECT NRPOSICAO, FLTIPO, DSACAO, DTINICIO, NRDURACAOUS, "
                           "NREXECUCOES, FLRESULTADO, DSERRO, NRLINHASLIDAS, "
                           "NRLINHASGRAVADAS, NRBYTESENVIADOS, NREMAILSENVIADOS, NRITERACOES "
                           "FROM EXECUCAOACAO WHERE IDEXECUCAO = ? ORDER BY NRPOSICAO");
  sqlite3_bind_int64(c.get(), 1, AIdExecucao);
  std::vector<THistoricoAcao> lista;
  int r;
  while ((r = sqlite3_step(c.get())) == SQLITE_ROW) {
    THistoricoAcao a;
    a.Posicao = sqlite3_column_int(c.get(), 0);
    a.Tipo = sqlite3_column_int64(c.get(), 1);
    a.Descricao = Coluna(c.get(), 2);
    a.InicioMs = sqlite3_column_int64(c.get(), 3);
    a.DuracaoUs = sqlite3_column_int64(c.get(), 4);
    a.Execucoes = sqlite3_column_int64(c.get(), 5);
    a.Resultado = Resultado(sqlite3_column_int64(c.get(), 6));
    a.Erro = Coluna(c.get(), 7);
    for (size_t f = 0; f < KFigurasAcao; ++f)
      a.Figuras[f] = sqlite3_column_int64(c.get(), static_cast<int>(8 + f));
    lista.push_back(std::move(a));
  }
  if (r != SQLITE_DONE) Falha(b, "Ler ações");
  return lista;
}

} // namespace vc
