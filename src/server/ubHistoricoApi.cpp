#include "server/ubHistoricoApi.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>

namespace vc {

namespace {

struct TFechar {
  void operator()(sqlite3* ABanco) const { sqlite3_close_v2(ABanco); }
};
struct TFinalizar {
  void operator()(sqlite3_stmt* AComando) const { sqlite3_finalize(AComando); }
};
using TBanco = std::unique_ptr<sqlite3, TFechar>;
using TComando = std::unique_ptr<sqlite3_stmt, TFinalizar>;

[[noreturn]] void Falha(sqlite3* ABanco) {
  throw EHistorico(std::string("Histórico ilegível: ") +
                   (ABanco ? sqlite3_errmsg(ABanco) : "sem memória"));
}

// The history opened read-only; nullptr when the file does not exist yet.
TBanco Abrir(const std::string& AArquivo) {
  struct stat info {};
  if (::stat(AArquivo.c_str(), &info) != 0) return nullptr;
  sqlite3* banco = nullptr;
  const int rc = sqlite3_open_v2(AArquivo.c_str(), &banco, SQLITE_OPEN_READONLY, nullptr);
  TBanco retorno(banco);
  if (rc != SQLITE_OK) Falha(banco);
  sqlite3_busy_timeout(banco, 5000);
  return retorno;
}

TComando Preparar(sqlite3* ABanco, const std::string& ASql) {
  sqlite3_stmt* c = nullptr;
  if (sqlite3_prepare_v2(ABanco, ASql.c_str(), -1, &c, nullptr) != SQLITE_OK) {
    sqlite3_finalize(c);
    Falha(ABanco);
  }
  return TComando(c);
}

std::string Texto(sqlite3_stmt* AComando, int AColuna) {
  const auto* p = sqlite3_column_text(AComando, AColuna);
  return p ? std::string(reinterpret_cast<const char*>(p),
                         static_cast<size_t>(sqlite3_column_bytes(AComando, AColuna)))
           : std::string();
}

// Whether the runs table keeps the user (a newer history does).
bool TemUsuario(sqlite3* ABanco) {
  TComando c = Preparar(ABanco, "SELECT COUNT(*) FROM pragma_table_info('EXECUCAO') "
                                "WHERE UPPER(name) = 'DSUSUARIO'");
  return sqlite3_step(c.get()) == SQLITE_ROW && sqlite3_column_int(c.get(), 0) > 0;
}

std::string ColunasExecucao(sqlite3* ABanco) {
  return std::string("SELECT IDEXECUCAO, IDPROCESSO, NMPROCESSO, DTINICIO, DTFIM, NRDURACAOUS, "
                     "FLRESULTADO, DSERRO, FLORIGEM, ") +
         (TemUsuario(ABanco) ? "DSUSUARIO" : "''") + " FROM EXECUCAO ";
}

THistoricoExecucao LerLinha(sqlite3_stmt* c) {
  THistoricoExecucao e;
  e.Id = sqlite3_column_int64(c, 0);
  e.IdProcesso = sqlite3_column_int64(c, 1);
  e.NomeProcesso = Texto(c, 2);
  e.InicioMs = sqlite3_column_int64(c, 3);
  e.FimMs = sqlite3_column_int64(c, 4);
  e.DuracaoUs = sqlite3_column_int64(c, 5);
  e.Resultado = static_cast<TResultadoExecucao>(sqlite3_column_int(c, 6));
  e.Erro = Texto(c, 7);
  e.Origem = static_cast<TOrigemExecucao>(sqlite3_column_int(c, 8));
  e.Usuario = Texto(c, 9);
  return e;
}

std::vector<THistoricoAcao> LerAcoes(sqlite3* ABanco, std::int64_t AId) {
  TComando c = Preparar(ABanco, "SELECT NRPOSICAO, FLTIPO, DSACAO, DTINICIO, NRDURACAOUS, "
                                "NREXECUCOES, FLRESULTADO, DSERRO, NRLINHASLIDAS, "
                                "NRLINHASGRAVADAS, NRBYTESENVIADOS, NREMAILSENVIADOS, "
                                "NRITERACOES FROM EXECUCAOACAO WHERE IDEXECUCAO = ? "
                                "ORDER BY NRPOSICAO");
  sqlite3_bind_int64(c.get(), 1, AId);
  std::vector<THistoricoAcao> acoes;
  int rc;
  while ((rc = sqlite3_step(c.get())) == SQLITE_ROW) {
    THistoricoAcao a;
    a.Posicao = sqlite3_column_int(c.get(), 0);
    a.Tipo = sqlite3_column_int64(c.get(), 1);
    a.Descricao = Texto(c.get(), 2);
    a.InicioMs = sqlite3_column_int64(c.get(), 3);
    a.DuracaoUs = sqlite3_column_int64(c.get(), 4);
    a.Execucoes = sqlite3_column_int64(c.get(), 5);
    a.Resultado = static_cast<TResultadoExecucao>(sqlite3_column_int(c.get(), 6));
    a.Erro = Texto(c.get(), 7);
    for (size_t f = 0; f < KFigurasAcao; ++f)
      a.Figuras[f] = sqlite3_column_int64(c.get(), 8 + static_cast<int>(f));
    acoes.push_back(std::move(a));
  }
  if (rc != SQLITE_DONE) Falha(ABanco);
  return acoes;
}

} // namespace

std::optional<THistoricoExecucao> TLeitorHistorico::Execucao(std::int64_t AId) const {
  TBanco banco = Abrir(FArquivo);
  if (!banco) return std::nullopt;
  TComando c = Preparar(banco.get(), ColunasExecucao(banco.get()) + "WHERE IDEXECUCAO = ?");
  sqlite3_bind_int64(c.get(), 1, AId);
  const int rc = sqlite3_step(c.get());
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) Falha(banco.get());
  THistoricoExecucao e = LerLinha(c.get());
  e.Acoes = LerAcoes(banco.get(), AId);
  return e;
}

std::vector<THistoricoExecucao> TLeitorHistorico::Execucoes(std::optional<std::int64_t> AIdProcesso,
                                                            std::int32_t ALimite) const {
  // Through the history's own reading, which tells a run whose program is gone
  // ("interrompida") from one still going.
  return THistoricoBanco(FArquivo).Execucoes(AIdProcesso.value_or(0), ALimite);
}

} // namespace vc
