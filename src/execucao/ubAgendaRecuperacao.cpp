/*
 * Plans and runs a backfill of a process's schedule ticks. PlanejarRecuperacao expands each
 * schedule's cron expression over the range into ticks keyed by instant. The result comes out
 * oldest first with one tick per instant, and ticks the store's tick table already records as
 * successful are marked. ExecutarRecuperacao walks that list one tick at a time: it claims the
 * tick's row in the store, runs a fresh runnable copy of the process with the tick's DTAGENDA, and
 * writes the outcome back on the row. LerHorarioRecuperacao turns the range's ISO 8601 bounds into
 * milliseconds UTC, and ProximoDisparo gives a schedule's next fire instant.
 */
#include "execucao/ubAgendaRecuperacao.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/uIso8601.h"
#include "base/uParada.h"
#include "base/ubIntegrador.h"
#include "engine/ubAgendaCron.h"
#include "engine/ubProcesso.h"
#include "engine/ubProcessoExecutavel.h"
#include "store/ubAgendaTicks.h"
#include "store/ubHistorico.h"
#include "store/ubStore.h"

namespace vc {

std::int64_t LerHorarioRecuperacao(std::string_view ATexto, const char* AQual, bool AFimDoDia) {
  TDateTime valor = 0;
  if (!TryISO8601ToDate(ATexto, valor))
    throw ERecuperacao(std::string(AQual) + ": data inválida \"" + std::string(ATexto) +
                       "\" (esperado AAAA-MM-DD ou AAAA-MM-DDThh:mm, com ou sem fuso).");
  // A bare date is exactly "AAAA-MM-DD", ten characters; anything longer carries a time.
  const bool soData = ATexto.size() == 10;
  // Only a sign after the date part counts as an offset, so the dashes of the date itself are
  // ignored; in "2026-12-01T02:00-03:00" the "-" is found in "T02:00-03:00".
  const bool comFuso =
      ATexto.back() == 'Z' || ATexto.back() == 'z' ||
      (ATexto.size() > 10 && ATexto.substr(10).find_first_of("+-") != std::string_view::npos);
  // "2026-12-01" read as an end becomes 2026-12-01 23:59:59, so the range takes in that whole day
  // to the second.
  if (soData && AFimDoDia) valor += 1.0 - 1.0 / 86400.0; // 23:59:59
  const TDateParts p = DecodeDateTime(valor);
  // The value is taken as a UTC day count: subtracting 25569 (1970-01-01 as a TDateTime) and
  // multiplying by 86400 gives Unix seconds, rounded to the nearest second before scaling to
  // milliseconds.
  if (comFuso) return static_cast<std::int64_t>(std::llround((valor - 25569.0) * 86400.0)) * 1000;
  // Without a zone the decoded parts are read as wall time of the local zone, which Instante turns
  // into seconds UTC.
  const TFusoHorario local("");
  return local.Instante({p.Ano, p.Mes, p.Dia, p.Hora, p.Min, p.Seg}) * 1000;
}

std::vector<TTickRecuperacao> PlanejarRecuperacao(TDbConnection& AConexao,
                                                  const TProcesso& AProcesso, std::int64_t ADeMs,
                                                  std::int64_t AAteMs) {
  if (AAteMs < ADeMs) throw ERecuperacao("Intervalo invertido: --ate antes de --de.");
  // A backfill runs ticks that have come: a tick still to come is the scheduler's.
  AAteMs = std::min(AAteMs, AgoraUtcMs());
  // After clamping to now, a range that starts in the future ends before it starts.
  if (AAteMs < ADeMs) throw ERecuperacao("O intervalo ainda não começou.");
  if (AProcesso.Agendamentos().empty())
    throw ERecuperacao("Processo '" + AProcesso.Nome() + "' não tem agendamentos.");
  // The map keyed by instant yields the ticks in ascending order and keeps one tick per instant;
  // the first schedule to produce an instant keeps its IdAgenda.
  std::map<std::int64_t, TTickRecuperacao> porInstante;
  for (const TAgendamento& a : AProcesso.Agendamentos()) {
    const TFusoHorario fuso(a.FusoHorario);
    const TExpressaoCron expressao(a.Expressao);
    // From the second before the range, so a tick at its first instant counts.
    for (const std::int64_t s :
         expressao.Entre(ADeMs / 1000 - 1, AAteMs / 1000, fuso, KMaximoRecuperacao + 1)) {
      // This drops the extra second taken before the range, and also ticks that fall inside that
      // first second; for example, with ADeMs = 1000500 the tick at 1000 s (1000000 ms) is
      // dropped.
      if (s * 1000 < ADeMs || porInstante.count(s * 1000)) continue;
      const TDataCivil c = fuso.Civil(s);
      TTickRecuperacao t;
      t.IdAgenda = a.Id;
      t.TickMs = s * 1000;
      t.Horario = FormatarInstante(s, fuso);
      // DTAGENDA is the tick's civil time in the schedule's own zone, not the machine's.
      t.DataAgenda = EncodeDateTime(c.Ano, c.Mes, c.Dia, c.Hora, c.Minuto, c.Segundo, 0);
      porInstante.emplace(t.TickMs, std::move(t));
    }
    // Once over the cap, the remaining schedules are not expanded, because the check below raises
    // anyway.
    if (porInstante.size() > KMaximoRecuperacao) break;
  }
  if (porInstante.size() > KMaximoRecuperacao)
    throw ERecuperacao("A recuperação passaria de " + std::to_string(KMaximoRecuperacao) +
                       " disparos; escolha um intervalo menor.");
  if (porInstante.empty()) throw ERecuperacao("Nenhum disparo da agenda no intervalo.");
  // Only successful ticks are marked, so failed, stopped or ignored ones are offered again.
  // Matching is by instant alone, whichever schedule recorded it.
  for (const TTick& t : TTicksAgenda(AConexao).DoProcesso(AProcesso.Id(), ADeMs, AAteMs))
    if (t.Estado == TEstadoTick::etSucesso)
      if (auto it = porInstante.find(t.TickMs); it != porInstante.end()) it->second.JaFeito = true;
  std::vector<TTickRecuperacao> r;
  for (auto& [instante, t] : porInstante)
    r.push_back(std::move(t));
  return r;
}

namespace {

// Claims the tick for the backfill: a new row, or the recorded one again; 0 when it is
// claimed or running elsewhere.
std::int64_t Reivindicar(TDbConnection& AConexao, const TProcesso& AProcesso,
                         const TTickRecuperacao& ATick, const std::string& AServidor) {
  TTicksAgenda ticks(AConexao);
  // A row of this schedule at this exact instant is claimed again through Refazer, whose false
  // result becomes 0.
  for (const TTick& t : ticks.DoProcesso(AProcesso.Id(), ATick.TickMs, ATick.TickMs))
    if (t.IdAgenda == ATick.IdAgenda) return ticks.Refazer(t, AServidor, AgoraUtcMs()) ? t.Id : 0;
  // With no row yet, a new one is requested already in the claimed state, with origin recuperacao.
  TPedidoTick p{ATick.IdAgenda,
                AProcesso.Id(),
                ATick.TickMs,
                TEstadoTick::etReivindicado,
                TOrigemExecucao::oeRecuperacao,
                0};
  return ticks.Reivindicar({p}, AServidor, AgoraUtcMs()).front();
}

} // namespace

TResultadoRecuperacao ExecutarRecuperacao(
    const TStore& AStore, const TProcesso& AProcesso, const std::vector<TTickRecuperacao>& ATicks,
    bool ARefazer, const TOpcoesExecucao& AOpcoes, const std::string& AServidor,
    const std::function<bool()>& AContinuar,
    const std::function<void(const TTickRecuperacao&, const TDesfechoExecucao&)>& AAviso,
    std::shared_ptr<TSolicitacaoParada> AParada) {
  TResultadoRecuperacao r;
  for (const TTickRecuperacao& t : ATicks) {
    // AContinuar is asked before every tick, including those that end up skipped.
    if (AContinuar && !AContinuar()) break;
    if (t.JaFeito && !ARefazer) {
      ++r.Pulados;
      continue;
    }
    std::int64_t id = 0;
    {
      // The connection serves only the claim and goes back to the store before the run, so it is
      // not held for the run's length.
      auto c = AStore.Conectar();
      id = Reivindicar(*c, AProcesso, t, AServidor);
      AStore.Guardar(std::move(c));
    }
    if (id == 0) {
      LogInfo("Recuperação: disparo " + t.Horario + " já em execução em outro lugar; pulado.");
      ++r.Pulados;
      continue;
    }
    // A new runnable copy for each tick, so nothing from the previous tick's run carries over.
    TProcessoExecutavel executavel;
    executavel.Assign(AProcesso);
    if (AParada) executavel.SetParada(AParada);
    TOpcoesExecucao opcoes = AOpcoes;
    opcoes.Origem = TOrigemExecucao::oeRecuperacao;
    opcoes.DataAgenda = t.DataAgenda;
    // The caller's own start hook is kept and called after the tick's row is linked to the run's
    // history id.
    auto inicio = opcoes.AoIniciar;
    // The hook captures id and AStore by reference, so it must not be called after this iteration.
    opcoes.AoIniciar = [&](const THistoricoExecucao& AInicio) {
      auto c = AStore.Conectar();
      TTicksAgenda(*c).Iniciar(id, AInicio.Id, AgoraUtcMs());
      AStore.Guardar(std::move(c));
      if (inicio) inicio(AInicio);
    };
    const TDesfechoExecucao desfecho = ExecutarProcesso(executavel, opcoes);
    // Order matters: a run refused because the process was already running is ignored, not failed;
    // a stop is told apart from a failure.
    const TEstadoTick estado = desfecho.JaEmExecucao ? TEstadoTick::etIgnorado
                               : desfecho.Sucesso    ? TEstadoTick::etSucesso
                               : desfecho.Parada     ? TEstadoTick::etParado
                                                     : TEstadoTick::etFalha;
    {
      auto c = AStore.Conectar();
      TTicksAgenda(*c).Concluir(id, AServidor, estado, desfecho.Erro, AgoraUtcMs());
      AStore.Guardar(std::move(c));
    }
    // Executados counts every run started, ignored ones included; Falhas counts any non-success,
    // so an ignored or stopped tick is also a failure.
    ++r.Executados;
    if (!desfecho.Sucesso) ++r.Falhas;
    if (AAviso) AAviso(t, desfecho);
    // A stop ends the backfill after its tick is recorded; later ticks are neither run nor
    // counted.
    if (desfecho.Parada) break;
  }
  return r;
}

std::int64_t ProximoDisparo(const TAgendamento& AAgendamento, std::int64_t AAposMs) {
  const TFusoHorario fuso(AAgendamento.FusoHorario);
  // AAposMs is truncated to whole seconds, the cron expression's resolution.
  const auto p = TExpressaoCron(AAgendamento.Expressao).Proximo(AAposMs / 1000, fuso);
  return p ? *p * 1000 : 0;
}

} // namespace vc
