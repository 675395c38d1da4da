/*
 * Turns a history run record into ordered JSON. Stored ordinals are mapped to API texts through
 * tables with fallbacks, and each action can optionally be listed with its figures.
 */
#include "execucao/ubExecucaoJson.h"

#include <array>

#include "base/uIso8601.h"
#include "engine/ubProcessoEnums.h"

namespace vc {

namespace {

// A stored ordinal outside the table (a newer program's) reads as the fallback.
template <size_t N>
const char* TextoDoOrdinal(const std::array<const char*, N>& ATextos, size_t AOrdinal,
                           const char* APadrao) {
  // With an N-entry table, any AOrdinal of N or more gives APadrao instead of reading past the
  // end.
  return AOrdinal < N ? ATextos[AOrdinal] : APadrao;
}

const char* Resultado(TResultadoExecucao AResultado) {
  // An unknown result reads as "falha".
  return TextoDoOrdinal(ResultadoExecucaoApi, static_cast<size_t>(AResultado), "falha");
}

} // namespace

nlohmann::ordered_json ExecucaoJson(const THistoricoExecucao& AExecucao, bool AComAcoes) {
  // Running or interrupted runs have no real end, so "fim" is written as JSON null rather than a
  // time.
  const bool semFim = AExecucao.Resultado == TResultadoExecucao::reExecutando ||
                      AExecucao.Resultado == TResultadoExecucao::reInterrompida;
  nlohmann::ordered_json j;
  j["id"] = AExecucao.Id;
  j["processo"] = AExecucao.NomeProcesso;
  j["origem"] = TextoDoOrdinal(OrigemExecucaoApi, static_cast<size_t>(AExecucao.Origem), "api");
  j["usuario"] = AExecucao.Usuario;
  j["inicio"] = HoraIso8601(AExecucao.InicioMs);
  j["fim"] =
      semFim ? nlohmann::ordered_json() : nlohmann::ordered_json(HoraIso8601(AExecucao.FimMs));
  // Integer division truncates microseconds, so 1999 µs shows as 1 ms.
  j["duracao_ms"] = AExecucao.DuracaoUs / 1000;
  j["resultado"] = Resultado(AExecucao.Resultado);
  j["erro"] = AExecucao.Erro;
  if (!AComAcoes) return j;
  auto acoes = nlohmann::ordered_json::array();
  for (const THistoricoAcao& a : AExecucao.Acoes) {
    nlohmann::ordered_json ja;
    // Stored 0-based, shown from 1.
    ja["posicao"] = a.Posicao + 1;
    // A negative type means none and gives an empty string, without casting the negative value to
    // size_t.
    ja["tipo"] = a.Tipo >= 0
                     ? TextoDoOrdinal(ProcessoAcaoTipoDescricao, static_cast<size_t>(a.Tipo), "")
                     : "";
    ja["descricao"] = a.Descricao;
    ja["duracao_ms"] = a.DuracaoUs / 1000;
    // A zero run count means the action never ran, so its stored result is not shown.
    ja["resultado"] = a.Execucoes == 0 ? "nao_executada" : Resultado(a.Resultado);
    ja["erro"] = a.Erro;
    ja["execucoes"] = a.Execucoes;
    // Figures are indexed by the enum's ordinal, so their order must match TFiguraAcao.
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
