/*
 * Implements the two schedule commands, both writing one compact JSON object per line and flushing
 * each, so a reader of the pipe sees each line as it is produced. OperacaoAgenda walks every
 * schedule of every process of the loaded session. OperacaoRecuperar plans one process's ticks in
 * a range on a store connection and reports the ticks already done. It then runs the rest through
 * ExecutarRecuperacao, reporting each one as it ends.
 */
#include "app/ubOperacoesAgenda.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/uIso8601.h"
#include "base/ubIntegrador.h"
#include "engine/ubAgendaCron.h"
#include "engine/ubProcesso.h"
#include "execucao/ubAgendaRecuperacao.h"
#include "execucao/ubAmbienteExecucao.h"
#include "store/ubAgendaJson.h"
#include "store/ubHistorico.h"
#include "store/ubSession.h"

namespace vc {

namespace {

using TJson = nlohmann::ordered_json;

void Linha(std::FILE* ASaida, const TJson& AObjeto) {
  // An indent of -1 gives a single line, and the replace handler substitutes invalid UTF-8 instead
  // of throwing while dumping.
  const std::string t = AObjeto.dump(-1, ' ', false, TJson::error_handler_t::replace) + "\n";
  std::fwrite(t.data(), 1, t.size(), ASaida);
  std::fflush(ASaida);
}

} // namespace

int OperacaoAgenda(const TContextoOperacao& AContexto) {
  const std::int64_t agora = AgoraUtcMs();
  for (const auto& p : AContexto.Sessao().Processos()) {
    // Converted once per process. Entry i of this JSON is read for schedule i, and its keys are
    // copied after processo and id, replacing them if the same name appears.
    const TJson agendamentos = AgendamentosParaJson(p->Agendamentos());
    for (std::size_t i = 0; i < p->Agendamentos().size(); ++i) {
      const TAgendamento& a = p->Agendamentos()[i];
      TJson o = TJson::object();
      o["processo"] = p->Nome();
      o["id"] = a.Id;
      for (const auto& [chave, valor] : agendamentos[i].items())
        o[chave] = valor;
      // Stays null for an inactive schedule or when the expression yields no next tick. Proximo
      // takes seconds, so the millisecond clock is divided, e.g. 5000123 ms becomes 5000 s.
      TJson proximo = nullptr;
      if (a.Ativo) {
        const TFusoHorario fuso(a.FusoHorario);
        if (const auto s = TExpressaoCron(a.Expressao).Proximo(agora / 1000, fuso))
          proximo = FormatarInstante(*s, fuso);
      }
      o["proximo"] = proximo;
      Linha(AContexto.Saida, o);
    }
  }
  return KSaidaSucesso;
}

int OperacaoRecuperar(const TContextoOperacao& AContexto) {
  const std::vector<std::string>& a = AContexto.Args;
  std::string de, ate;
  bool refazer = false;
  // Args[0] is NOME, so options start at index 1. --de and --ate each consume the next word; one
  // given as the last word falls to the usage error.
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (a[i] == "--refazer") {
      refazer = true;
    } else if ((a[i] == "--de" || a[i] == "--ate") && i + 1 < a.size()) {
      (a[i] == "--de" ? de : ate) = a[i + 1];
      ++i;
    } else {
      throw Exception("Uso: VarentimConnect --recuperar NOME --de DATA --ate DATA [--refazer]");
    }
  }
  if (de.empty() || ate.empty())
    throw Exception("Uso: VarentimConnect --recuperar NOME --de DATA --ate DATA [--refazer]");
  TSession& sessao = AContexto.Sessao();
  const TProcesso* processo = sessao.GetProcesso(a[0]);
  if (!processo)
    throw IntegradorException(KSaidaProcessoInexistente,
                              "Nenhum processo se chama \"" + a[0] + "\".");
  const std::int64_t deMs = LerHorarioRecuperacao(de, "--de", false);
  const std::int64_t ateMs = LerHorarioRecuperacao(ate, "--ate", true);
  std::vector<TTickRecuperacao> ticks;
  {
    // Planning uses one store connection, handed back through Guardar before any run starts.
    auto c = sessao.Store()->Conectar();
    ticks = PlanejarRecuperacao(*c, *processo, deMs, ateMs);
    sessao.Store()->Guardar(std::move(c));
  }
  TOpcoesExecucao opcoes;
  opcoes.Servicos = AContexto.Ambiente->Servicos();
  // Zero-filled and passed one byte short, so the name stays terminated even if gethostname
  // truncates it. The label is host, process id and "recuperacao".
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::string servidor =
      std::string(host) + " " + std::to_string(::getpid()) + " recuperacao";
  // Ticks already done are only reported here as ja_feito, unless --refazer asks to run them
  // again.
  for (const TTickRecuperacao& t : ticks)
    if (t.JaFeito && !refazer)
      Linha(AContexto.Saida, {{"disparo", t.Horario}, {"resultado", "ja_feito"}});
  const TResultadoRecuperacao r =
      ExecutarRecuperacao(*sessao.Store(), *processo, ticks, refazer, opcoes, servidor, nullptr,
                          [&](const TTickRecuperacao& t, const TDesfechoExecucao& d) {
                            // Result precedence: a refused exclusive start first, then success,
                            // then a stop, otherwise failure; the history id is always included.
                            TJson o = {{"disparo", t.Horario},
                                       {"resultado", d.JaEmExecucao ? "ja_em_execucao"
                                                     : d.Sucesso    ? "sucesso"
                                                     : d.Parada     ? "parada"
                                                                    : "falha"},
                                       {"execucao", d.IdHistorico}};
                            if (!d.Erro.empty()) o["erro"] = d.Erro;
                            Linha(AContexto.Saida, o);
                          });
  LogInfo("Recuperação de '" + processo->Nome() + "': " + std::to_string(r.Executados) +
          " execuções, " + std::to_string(r.Falhas) + " com falha, " + std::to_string(r.Pulados) +
          " puladas.");
  // Only failed runs make the command end 9; skipped ticks (Pulados) leave it at 0.
  return r.Falhas > 0 ? KSaidaFalha : KSaidaSucesso;
}

} // namespace vc
