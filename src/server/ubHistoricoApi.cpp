#include "server/ubHistoricoApi.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <ctime>
#include <memory>

#include "engine/ubProcessoEnums.h"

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

TExecucaoLida LerLinha(sqlite3_stmt* c) {
  TExecucaoLida l;
  THistoricoExecucao& e = l.Execucao;
  e.Id = sqlite3_column_int64(c, 0);
  e.IdProcesso = sqlite3_column_int64(c, 1);
  e.NomeProcesso = Texto(c, 2);
  e.InicioMs = sqlite3_column_int64(c, 3);
  e.FimMs = sqlite3_column_int64(c, 4);
  e.DuracaoUs = sqlite3_column_int64(c, 5);
  l.Resultado = sqlite3_column_int(c, 6);
  e.Erro = Texto(c, 7);
  l.Origem = sqlite3_column_int(c, 8);
  l.Usuario = Texto(c, 9);
  return l;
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

std::string HoraIso8601(std::int64_t AMs) {
  const std::time_t segundos = static_cast<std::time_t>(AMs / 1000);
  std::tm local{};
  ::localtime_r(&segundos, &local);
  const long deslocamento = local.tm_gmtoff / 60;
  char texto[48];
  std::snprintf(texto, sizeof texto, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(AMs % 1000), deslocamento < 0 ? '-' : '+',
                std::labs(deslocamento) / 60, std::labs(deslocamento) % 60);
  return texto;
}

const char* ResultadoApi(std::int32_t AOrdinal) {
  static constexpr std::array<const char*, 5> KTextos = {"sucesso", "falha", "parada", "executando",
                                                         "interrompida"};
  return AOrdinal >= 0 && AOrdinal < static_cast<std::int32_t>(KTextos.size()) ? KTextos[AOrdinal]
                                                                               : "falha";
}

const char* OrigemApi(std::int32_t AOrdinal) {
  static constexpr std::array<const char*, 3> KTextos = {"linha_de_comando", "janela", "api"};
  return AOrdinal >= 0 && AOrdinal < static_cast<std::int32_t>(KTextos.size()) ? KTextos[AOrdinal]
                                                                               : "api";
}

std::optional<TExecucaoLida> TLeitorHistorico::Execucao(std::int64_t AId) const {
  TBanco banco = Abrir(FArquivo);
  if (!banco) return std::nullopt;
  TComando c = Preparar(banco.get(), ColunasExecucao(banco.get()) + "WHERE IDEXECUCAO = ?");
  sqlite3_bind_int64(c.get(), 1, AId);
  const int rc = sqlite3_step(c.get());
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) Falha(banco.get());
  TExecucaoLida l = LerLinha(c.get());
  l.Execucao.Acoes = LerAcoes(banco.get(), AId);
  return l;
}

std::vector<TExecucaoLida> TLeitorHistorico::Execucoes(std::optional<std::int64_t> AIdProcesso,
                                                       std::int32_t ALimite) const {
  // Through the history's own reading, which tells a run whose program is gone
  // ("interrompida") from one still going.
  std::vector<TExecucaoLida> execucoes;
  for (THistoricoExecucao& e :
       THistoricoBanco(FArquivo).Execucoes(AIdProcesso.value_or(0), ALimite)) {
    TExecucaoLida l;
    l.Resultado = static_cast<std::int32_t>(e.Resultado);
    l.Origem = static_cast<std::int32_t>(e.Origem);
    l.Usuario = e.Usuario;
    l.Execucao = std::move(e);
    execucoes.push_back(std::move(l));
  }
  return execucoes;
}

nlohmann::ordered_json ExecucaoJson(const TExecucaoLida& AExecucao, bool AComAcoes) {
  const THistoricoExecucao& e = AExecucao.Execucao;
  const bool executando = ResultadoApi(AExecucao.Resultado) == std::string_view("executando");
  nlohmann::ordered_json j;
  j["id"] = e.Id;
  j["processo"] = e.NomeProcesso;
  j["origem"] = OrigemApi(AExecucao.Origem);
  j["usuario"] = AExecucao.Usuario;
  j["inicio"] = HoraIso8601(e.InicioMs);
  j["fim"] = executando ? nlohmann::ordered_json() : nlohmann::ordered_json(HoraIso8601(e.FimMs));
  j["duracao_ms"] = e.DuracaoUs / 1000;
  j["resultado"] = ResultadoApi(AExecucao.Resultado);
  j["erro"] = e.Erro;
  if (!AComAcoes) return j;
  auto acoes = nlohmann::ordered_json::array();
  for (const THistoricoAcao& a : e.Acoes) {
    nlohmann::ordered_json ja;
    ja["posicao"] = a.Posicao + 1;
    ja["tipo"] = a.Tipo >= 0 && a.Tipo < static_cast<std::int64_t>(ProcessoAcaoTipoDescricao.size())
                     ? ProcessoAcaoTipoDescricao[static_cast<size_t>(a.Tipo)]
                     : "";
    ja["descricao"] = a.Descricao;
    ja["duracao_ms"] = a.DuracaoUs / 1000;
    ja["resultado"] =
        a.Execucoes == 0 ? "nao_executada" : ResultadoApi(static_cast<std::int32_t>(a.Resultado));
    ja["erro"] = a.Erro;
    ja["execucoes"] = a.Execucoes;
    ja["linhas_lidas"] = a.Figuras[static_cast<size_t>(TFiguraAcao::faLinhasLidas)];
    ja["linhas_gravadas"] = a.Figuras[static_cast<size_t>(TFiguraAcao::faLinhasGravadas)];
    ja["bytes_enviados"] = a.Figuras[static_cast<size_t>(TFiguraAcao::faBytesEnviados)];
    ja["emails_enviados"] = a.Figuras[static_cast<size_t>(TFiguraAcao::faEmailsEnviados)];
    ja["iteracoes"] = a.Figuras[static_cast<size_t>(TFiguraAcao::faIteracoes)];
    acoes.push_back(std::move(ja));
  }
  j["acoes"] = std::move(acoes);
  return j;
}

} // namespace vc
