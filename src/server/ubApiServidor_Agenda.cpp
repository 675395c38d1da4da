// The schedule routes of the API: every schedule with its last and next ticks, a process's
// schedules read, replaced and removed, and a backfill started.
#include <nlohmann/json.hpp>

#include "base/uParada.h"
#include "base/ubIntegrador.h"
#include "engine/ubAgendaCron.h"
#include "engine/ubProcesso.h"
#include "execucao/ubAgendaRecuperacao.h"
#include "server/ubApiServidor.h"
#include "server/ubCatalogoServidor.h"
#include "server/ubFilaExecucoes.h"
#include "store/ubAgendaDAO.h"
#include "store/ubAgendaJson.h"
#include "store/ubAgendaTicks.h"
#include "store/ubHistorico.h"
#include "store/ubStore.h"

namespace vc {

namespace {

using TJson = nlohmann::ordered_json;

// Produces compact JSON, replacing invalid UTF-8 instead of throwing.
std::string Texto(const TJson& AJson) {
  return AJson.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A process's schedules with their last tick (from AUltimos) and their next.
TJson AgendaJson(const TProcesso& AProcesso, const std::map<std::int64_t, std::int64_t>& AUltimos,
                 std::int64_t AAgoraMs) {
  // Each JSON element is matched by position i to Agendamentos()[i]. processo and id are set first
  // and the element's own keys are copied after them, so a key with the same name replaces them.
  TJson lista = AgendamentosParaJson(AProcesso.Agendamentos());
  TJson r = TJson::array();
  for (std::size_t i = 0; i < lista.size(); ++i) {
    const TAgendamento& a = AProcesso.Agendamentos()[i];
    TJson o = TJson::object();
    o["processo"] = AProcesso.Nome();
    o["id"] = a.Id;
    for (auto& [chave, valor] : lista[i].items())
      o[chave] = valor;
    o["ultimo"] = nullptr;
    o["proximo"] = nullptr;
    // A zone or expression this machine cannot read throws EAgenda; the schedule is still listed,
    // with erro set and any ultimo already filled in. An inactive schedule has no next tick.
    // Otherwise the next tick is sought after the current second and shown in the schedule's zone.
    try {
      const TFusoHorario fuso(a.FusoHorario);
      if (const auto ultimo = AUltimos.find(a.Id); ultimo != AUltimos.end())
        o["ultimo"] = FormatarInstante(ultimo->second / 1000, fuso);
      if (a.Ativo)
        if (const auto s = TExpressaoCron(a.Expressao).Proximo(AAgoraMs / 1000, fuso))
          o["proximo"] = FormatarInstante(*s, fuso);
    } catch (const EAgenda& e) {
      o["erro"] = e.Message(); // a row this machine cannot read (its zone unknown here)
    }
    r.push_back(std::move(o));
  }
  return r;
}

// Maps each schedule id to its last tick in ms, using one connection that is handed back only when
// the read succeeds.
std::map<std::int64_t, std::int64_t> Ultimos(const TStore& AStore) {
  std::map<std::int64_t, std::int64_t> r;
  auto c = AStore.Conectar();
  for (const auto& [agenda, tick] : TTicksAgenda(*c).Ultimos())
    r[agenda] = tick;
  AStore.Guardar(std::move(c));
  return r;
}

} // namespace

TRespostaHttp TApiServidor::Agenda(const std::string* ANome) {
  const auto catalogo = FCatalogo.Atual();
  // The last ticks of every schedule are read, even when only one process is asked for.
  const std::map<std::int64_t, std::int64_t> ultimos = Ultimos(*FCatalogo.Store());
  const std::int64_t agora = AgoraUtcMs();
  TJson r = TJson::array();
  for (const auto& p : *catalogo->Processos) {
    if (ANome && p->Nome() != *ANome) continue;
    for (auto& o : AgendaJson(*p, ultimos, agora))
      r.push_back(std::move(o));
  }
  // This is checked after the loop, so an unknown name yields 404 rather than an empty list.
  if (ANome && !catalogo->Processo(*ANome))
    return RespostaErro(404, "Processo não encontrado: " + *ANome);
  return RespostaJson(200, Texto(r));
}

TRespostaHttp TApiServidor::GravarAgenda(const TPedidoHttp& APedido, const std::string& ANome,
                                         bool AExcluir) {
  const auto catalogo = FCatalogo.Atual();
  const TProcesso* processo = catalogo->Processo(ANome);
  if (!processo) return RespostaErro(404, "Processo não encontrado: " + ANome);
  TAgendamentos agendamentos;
  if (!AExcluir) {
    try {
      // A parse error answers 400 with the parser's message cut to 200 characters. A DELETE skips
      // parsing and writes an empty list, which removes every schedule.
      agendamentos = AgendamentosDeJson(TJson::parse(APedido.Corpo));
    } catch (const TJson::exception& e) {
      return RespostaErro(400, "Corpo JSON inválido: " + std::string(e.what()).substr(0, 200));
    } catch (const EAgendaJson& e) {
      return RespostaErro(400, e.Message());
    }
  }
  // The schedules keep their rows by place: the first stays the first (its ticks too).
  for (std::size_t i = 0; i < agendamentos.size() && i < processo->Agendamentos().size(); ++i)
    agendamentos[i].Id = processo->Agendamentos()[i].Id;
  // After the id loop above, with stored ids 7 and 9 and three new schedules, the first two carry
  // 7 and 9. The third keeps whatever Id AgendamentosDeJson gave it.
  const TStore& store = *FCatalogo.Store();
  auto c = store.Conectar();
  store.IniciarEscrita(*c);
  ConcluirTransacao(*c, [&] { TAgendaDAO(*c).Gravar(processo->Id(), agendamentos, AgoraUtcMs()); });
  store.Guardar(std::move(c));
  LogInfo("API: agenda do processo '" + ANome + "' " + (AExcluir ? "removida" : "gravada") +
          " por " + APedido.Usuario + ".");
  if (AExcluir) return RespostaJson(204, "");
  // The answer is built from a bare copy holding the name and the list just written, not from the
  // catalog snapshot read before the write. The last ticks are read again.
  TProcesso copia;
  copia.SetNome(ANome);
  copia.SetAgendamentos(agendamentos);
  return RespostaJson(200, Texto(AgendaJson(copia, Ultimos(store), AgoraUtcMs())));
}

TRespostaHttp TApiServidor::Recuperar(const TPedidoHttp& APedido, const std::string& ANome) {
  const auto catalogo = FCatalogo.Atual();
  const TProcesso* processo = catalogo->Processo(ANome);
  if (!processo) return RespostaErro(404, "Processo não encontrado: " + ANome);
  TJson corpo;
  try {
    corpo = TJson::parse(APedido.Corpo);
  } catch (const TJson::exception& e) {
    return RespostaErro(400, "Corpo JSON inválido: " + std::string(e.what()).substr(0, 200));
  }
  // The body must be an object with string fields de and ate, an optional boolean refazer, and no
  // other key. {"de": ..., "ate": ..., "x": 1} gets 400.
  if (!corpo.is_object() || !corpo.contains("de") || !corpo["de"].is_string() ||
      !corpo.contains("ate") || !corpo["ate"].is_string())
    return RespostaErro(400, "O corpo deve ser {\"de\": DATA, \"ate\": DATA, \"refazer\": false}.");
  for (const auto& [chave, valor] : corpo.items())
    if (chave != "de" && chave != "ate" && chave != "refazer")
      return RespostaErro(400, "Campo desconhecido no corpo: " + chave + ".");
  if (corpo.contains("refazer") && !corpo["refazer"].is_boolean())
    return RespostaErro(400, "\"refazer\" deve ser true ou false.");
  const bool refazer = corpo.value("refazer", false);
  std::vector<TTickRecuperacao> ticks;
  try {
    const std::int64_t de = LerHorarioRecuperacao(corpo["de"].get<std::string>(), "de", false);
    const std::int64_t ate = LerHorarioRecuperacao(corpo["ate"].get<std::string>(), "ate", true);
    auto c = FCatalogo.Store()->Conectar();
    // Planning runs here, before any thread starts, so a bad time or schedule is answered with 400
    // and nothing runs.
    ticks = PlanejarRecuperacao(*c, *processo, de, ate);
    FCatalogo.Store()->Guardar(std::move(c));
  } catch (const ERecuperacao& e) {
    return RespostaErro(400, e.Message());
  } catch (const EAgenda& e) {
    return RespostaErro(400, e.Message());
  }
  {
    // FRecuperando allows one backfill at a time. A finished thread is joined before FRecuperacao
    // is assigned, because assigning over a joinable std::thread ends the program.
    std::lock_guard<std::mutex> g(FLockRecuperacao);
    if (FRecuperando)
      return RespostaErro(409, "Já há uma recuperação em andamento neste servidor.");
    if (FRecuperacao.joinable()) FRecuperacao.join();
    FRecuperando = true;
    // The thread works on its own clone of the process, so a catalog reload does not change it. It
    // continues while the API is not closing and can be stopped through FParadaRecuperacao.
    auto copia = processo->Clone();
    TOpcoesExecucao opcoes;
    opcoes.Servicos = FFila.Servicos();
    opcoes.Usuario = APedido.Usuario;
    opcoes.ConfiguracaoHistorico = catalogo->Historico;
    FRecuperacao = std::thread(
        [this, copia = std::shared_ptr<TProcesso>(std::move(copia)), ticks, refazer, opcoes] {
          try {
            ExecutarRecuperacao(
                *FCatalogo.Store(), *copia, ticks, refazer, opcoes, "api recuperacao",
                [this] { return !FEncerrando.load(); }, nullptr, FParadaRecuperacao);
          } catch (const std::exception& e) {
            LogError("Recuperação de '" + copia->Nome() + "': " + ExceptionMessage(e));
          }
          // The flag is cleared even after a caught error, so the next backfill is admitted.
          std::lock_guard<std::mutex> g(FLockRecuperacao);
          FRecuperando = false;
        });
  }
  LogInfo("API: recuperação de '" + ANome + "' pedida por " + APedido.Usuario + ": " +
          std::to_string(ticks.size()) + " disparos.");
  TJson lista = TJson::array();
  for (const TTickRecuperacao& t : ticks)
    lista.push_back({{"disparo", t.Horario}, {"executar", refazer || !t.JaFeito}});
  return RespostaJson(202, Texto({{"processo", ANome}, {"disparos", lista}}));
}

void TApiServidor::Encerrar() {
  // Stops any backfill in progress, while new requests already get 503 because of FEncerrando.
  FEncerrando.store(true);
  FParadaRecuperacao->Solicitar();
}

TApiServidor::~TApiServidor() {
  // Asks the backfill to stop before waiting for its thread.
  Encerrar();
  std::lock_guard<std::mutex> g(FLockRecuperacao);
  if (FRecuperacao.joinable()) FRecuperacao.join();
}

} // namespace vc
