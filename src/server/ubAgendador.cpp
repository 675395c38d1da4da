/*
 * Runs a background scheduler thread that, against a configuration store, turns each active
 * schedule's cron ticks into claimed runs, working with other servers through shared tick and
 * server tables. Each loop step reloads schedules at an interval, sends a heartbeat and sweeps
 * open ticks, and prunes old rows hourly. It then enumerates the ticks that came due into
 * FPendentes and claims them. FAgendas, FPendentes and the connection are used by the loop thread;
 * FLock guards the stop and wake flags, FFusos and FExecutando. Time flows through TRelogioAgenda,
 * which can run faster than real time from a fixed origin.
 */
#include "server/ubAgendador.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/ubIntegrador.h"
#include "server/ubFilaExecucoes.h"
#include "server/ubMetricasAgenda.h"

namespace vc {

namespace {

// How far back the open ticks are looked at, and how many ticks a schedule's gap is
// enumerated at most (a minute's schedule for more than two months).
constexpr std::int64_t KJanelaAbertosMs = 2LL * 24 * 3600 * 1000;
constexpr std::size_t KMaximoEnumerados = 100'000;
// Pruning of old ticks and servers runs at most once per hour of real time.
constexpr std::int64_t KPodaMs = 3600LL * 1000;

std::string NomeDoHost() {
  char nome[256] = {};
  // The buffer is zeroed and gethostname gets one byte less than its size, so the name always
  // stays terminated; an error or an empty name gives localhost.
  if (::gethostname(nome, sizeof nome - 1) != 0 || !nome[0]) return "localhost";
  return nome;
}

} // namespace

std::int64_t TRelogioAgenda::Agora() const { return DoReal(AgoraUtcMs()); }

std::int64_t TRelogioAgenda::DoReal(std::int64_t ARealMs) const {
  if (Fator == 1) return ARealMs;
  // Scaled time runs Fator times faster from OrigemMs: origin 1000, factor 2 and real 3000 give
  // 1000 + 2000 × 2 = 5000.
  return OrigemMs + static_cast<std::int64_t>(static_cast<double>(ARealMs - OrigemMs) * Fator);
}

TRelogioAgenda TRelogioAgenda::DoAmbiente() {
  TRelogioAgenda r;
  const char* valor = std::getenv("VARENTIM_CONNECT_RELOGIO_AGENDA");
  if (!valor) return r;
  char* fim = nullptr;
  const long long origem = std::strtoll(valor, &fim, 10);
  // The value must read as origin:factor; anything else, or a factor outside 1 to 3600, keeps real
  // time.
  if (fim && *fim == ':') {
    const double fator = std::strtod(fim + 1, nullptr);
    if (fator >= 1 && fator <= 3600) {
      r.OrigemMs = origem;
      r.Fator = fator;
    }
  }
  return r;
}

TAgendador::TAgendador(std::shared_ptr<const TStore> AStore, TCatalogoServidor& ACatalogo,
                       TFilaExecucoes& AFila, TMetricasAgenda& AMetricas,
                       std::shared_ptr<TNotificador> ANotificador, TOpcoesAgendador AOpcoes)
    : FStore(std::move(AStore)), FCatalogo(ACatalogo), FFila(AFila), FMetricas(AMetricas),
      FNotificador(std::move(ANotificador)), FOpcoes(AOpcoes) {
  FHost = NomeDoHost();
  FInicioReal = AgoraUtcMs();
  // This process's identity in the shared tables is its host, pid and start time, so a restarted
  // server on the same host counts as a new one.
  FServidor = FHost + " " + std::to_string(::getpid()) + " " + std::to_string(FInicioReal);
  // The thread starts last, once every member it reads is set.
  FThread = std::thread([this] { Laco(); });
}

TAgendador::~TAgendador() { Parar(); }

void TAgendador::Parar() {
  {
    std::lock_guard<std::mutex> g(FLock);
    // The flag is set under FLock so the waiting loop cannot miss it between its check and its
    // wait.
    FParando = true;
  }
  FSinal.notify_all();
  if (FThread.joinable()) FThread.join();
}

std::size_t TAgendador::Livres() { return FFila.Livres(); }

void TAgendador::Laco() {
  std::unique_ptr<TDbConnection> conexao;
  bool avisado = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> g(FLock);
      if (FParando) break;
    }
    std::int64_t esperaMs = 1000;
    try {
      if (!conexao) {
        conexao = FStore->Conectar();
        FConectadoDesde = AgoraUtcMs();
        // A new connection resets both timers to 0, so the first step reloads schedules and sends
        // a heartbeat at once.
        FUltimaRecarga = FUltimoBatimento = 0;
      }
      Passo(*conexao);
      if (avisado) LogInfo("Agendador: banco de configuração acessível de novo.");
      avisado = false;
      // Until the next tick of any schedule, shorter while ticks wait for a free place.
      const std::int64_t agora = FOpcoes.Relogio.Agora();
      std::int64_t proximo = INT64_MAX;
      for (const auto& [id, a] : FAgendas)
        proximo = std::min(proximo, a.ProximoMs);
      // The wait is turned back into real time by dividing by Fator: a tick 3000 ms ahead at
      // factor 2 waits 1500 ms, which the clamp cuts to 500, or to 50 while ticks are pending.
      esperaMs = proximo == INT64_MAX
                     ? 500
                     : static_cast<std::int64_t>(static_cast<double>(proximo - agora) /
                                                 FOpcoes.Relogio.Fator);
      esperaMs = std::clamp<std::int64_t>(esperaMs, 0, FPendentes.empty() ? 500 : 50);
    } catch (const std::exception& e) {
      // An error is logged only once until a step succeeds again. The connection is dropped so
      // that the next pass reconnects after the default 1000 ms wait.
      if (!avisado) LogError("Agendador: " + ExceptionMessage(e));
      avisado = true;
      conexao.reset();
    }
    std::unique_lock<std::mutex> g(FLock);
    // FAcordar lets another thread cut the wait short; it is cleared before the next pass.
    FSinal.wait_for(g, std::chrono::milliseconds(esperaMs),
                    [this] { return FParando || FAcordar; });
    FAcordar = false;
  }
}

void TAgendador::Passo(TDbConnection& AConexao) {
  const std::int64_t real = AgoraUtcMs();
  // Intervals are measured in real time, not on the scaled clock.
  if (real - FUltimaRecarga >= FOpcoes.RecargaMs) {
    Recarregar(AConexao, FOpcoes.Relogio.Agora());
    FUltimaRecarga = real;
  }
  if (real - FUltimoBatimento >= FOpcoes.BatimentoMs) {
    Varrer(AConexao, FOpcoes.Relogio.Agora(), real);
    FUltimoBatimento = real;
  }
  if (real - FUltimaPoda >= KPodaMs) {
    Podar(AConexao, FOpcoes.Relogio.Agora(), real);
    FUltimaPoda = real;
  }
  Enumerar(FOpcoes.Relogio.Agora());
  if (!FPendentes.empty()) Reivindicar(AConexao, FOpcoes.Relogio.Agora());
}

void TAgendador::Recarregar(TDbConnection& AConexao, std::int64_t AAgora) {
  std::map<std::int64_t, TAgendaDAO::TLinha> linhas = TAgendaDAO(AConexao).LerLinhas();
  std::map<std::int64_t, std::int64_t> ultimos;
  bool ultimosLidos = false;
  std::set<std::int64_t> mudadas;
  // Schedules gone from the store or switched off are removed, and their ids are noted as changed.
  for (auto it = FAgendas.begin(); it != FAgendas.end();) {
    const auto l = linhas.find(it->first);
    if (l == linhas.end() || !l->second.Agendamento.Ativo) {
      mudadas.insert(it->first);
      it = FAgendas.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [id, linha] : linhas) {
    if (!linha.Agendamento.Ativo) continue;
    auto it = FAgendas.find(id);
    // A schedule whose row and start are unchanged keeps its state, including its mark.
    if (it != FAgendas.end() && it->second.Linha.DesdeMs == linha.DesdeMs &&
        it->second.Linha.Agendamento == linha.Agendamento)
      continue;
    TEstadoAgenda estado;
    try {
      estado.Fuso = std::make_shared<const TFusoHorario>(linha.Agendamento.FusoHorario);
      estado.Expressao = std::make_shared<const TExpressaoCron>(linha.Agendamento.Expressao);
    } catch (const std::exception& e) {
      LogError("Agendador: agendamento " + std::to_string(id) +
               " ignorado: " + ExceptionMessage(e));
      // Without an expression, ProximoMs stays INT64_MAX, so Enumerar skips this schedule until
      // its row changes.
      estado.Expressao.reset();
    }
    // The mark, from which ticks are enumerated, never moves back. An edited schedule keeps its
    // old mark when that is later, and a new one starts after the last tick recorded for it in the
    // store, which is read once per reload.
    std::int64_t marca = FOpcoes.Relogio.DoReal(linha.DesdeMs);
    if (it != FAgendas.end()) {
      marca = std::max(marca, it->second.MarcaMs);
    } else {
      if (!ultimosLidos) {
        for (const auto& [agenda, tick] : TTicksAgenda(AConexao).Ultimos())
          ultimos[agenda] = tick;
        ultimosLidos = true;
      }
      if (const auto u = ultimos.find(id); u != ultimos.end()) marca = std::max(marca, u->second);
    }
    mudadas.insert(id);
    estado.Linha = std::move(linha);
    estado.MarcaMs = std::min(marca, std::max(AAgora, marca));
    estado.ProximoMs = INT64_MAX;
    // The next tick is computed in seconds and stored in ms.
    if (estado.Expressao)
      if (const auto p = estado.Expressao->Proximo(estado.MarcaMs / 1000, *estado.Fuso))
        estado.ProximoMs = *p * 1000;
    {
      std::lock_guard<std::mutex> g(FLock);
      FFusos[id] = estado.Fuso;
    }
    FAgendas[id] = std::move(estado);
  }
  // Pending ticks are dropped only for schedules that were removed; a schedule that changed keeps
  // what was already pending.
  if (!mudadas.empty())
    FPendentes.erase(std::remove_if(FPendentes.begin(), FPendentes.end(),
                                    [&](const TPendente& p) {
                                      return mudadas.count(p.IdAgenda) &&
                                             FAgendas.find(p.IdAgenda) == FAgendas.end();
                                    }),
                     FPendentes.end());
}

void TAgendador::Enumerar(std::int64_t AAgora) {
  const std::int64_t tolerancia = FOpcoes.Relogio.Escala(FOpcoes.ToleranciaMs);
  for (auto& [id, a] : FAgendas) {
    // Only schedules whose next tick has come due are enumerated, from the mark up to now, in
    // seconds.
    if (!a.Expressao || a.ProximoMs > AAgora) continue;
    std::vector<std::int64_t> instantes =
        a.Expressao->Entre(a.MarcaMs / 1000, AAgora / 1000, *a.Fuso, KMaximoEnumerados);
    // The mark moves to now so that the next step does not list these ticks again.
    a.MarcaMs = std::max(a.MarcaMs, AAgora);
    const auto p = a.Expressao->Proximo(a.MarcaMs / 1000, *a.Fuso);
    a.ProximoMs = p ? *p * 1000 : INT64_MAX;
    std::vector<std::int64_t> perdidos, emDia;
    for (const std::int64_t s : instantes)
      (AAgora - s * 1000 > tolerancia ? perdidos : emDia).push_back(s * 1000);
    const std::int64_t processo = a.Linha.IdProcesso;
    const std::int64_t agenda = id;
    auto perder = [&](std::int64_t ATick, std::size_t AQuantos) {
      FPendentes.push_back({agenda, processo, ATick, true, static_cast<std::int32_t>(AQuantos)});
    };
    auto executar = [&](std::int64_t ATick, bool AAtrasado) {
      FPendentes.push_back({agenda, processo, ATick, false, 0, AAtrasado});
    };
    const std::size_t k = perdidos.size();
    if (k > 0) {
      std::size_t executados = 0;
      switch (a.Linha.Agendamento.Perdidas) {
      case TPerdidasAgenda::paNenhuma: executados = 0; break;
      case TPerdidasAgenda::paUltima: executados = 1; break;
      case TPerdidasAgenda::paTodas: executados = std::min(k, KMaximoPerdidas); break;
      }
      // The lost ticks that will not run become one lost entry that carries their count, placed at
      // the newest of them. With 5 lost and paUltima, there is one lost entry at the 4th tick with
      // count 4, and the 5th runs late.
      if (executados < k) perder(perdidos[k - executados - 1], k - executados);
      for (std::size_t i = k - executados; i < k; ++i)
        executar(perdidos[i], true);
    }
    for (const std::int64_t t : emDia)
      executar(t, false);
  }
}

void TAgendador::Reivindicar(TDbConnection& AConexao, std::int64_t AAgora) {
  // Free places come from the run queue; each tick claimed to run here uses up one.
  std::size_t livres = Livres();
  std::set<std::int64_t> ocupadas, aguardando;
  {
    std::lock_guard<std::mutex> g(FLock);
    ocupadas = FExecutando;
  }
  // What runs and waits elsewhere, read now: a look a heartbeat old would take a finished
  // run for one still going.
  bool abertosLidos = false;
  auto lerAbertos = [&] {
    if (abertosLidos) return;
    abertosLidos = true;
    for (const TTick& t : TTicksAgenda(AConexao).Abertos(AAgora - KJanelaAbertosMs))
      if (t.Origem == TOrigemExecucao::oeAgenda) {
        if (t.Estado == TEstadoTick::etAguardando)
          aguardando.insert(t.IdAgenda);
        else if (t.Estado == TEstadoTick::etExecutando)
          ocupadas.insert(t.IdAgenda);
      }
  };
  // The open ticks are read only when a non-lost entry needs them, since lost ones are recorded
  // whatever is running.
  for (const TPendente& p : FPendentes)
    if (!p.Perdido) lerAbertos();

  std::vector<TPedidoTick> pedidos;
  std::vector<std::size_t> origem; // pending entry of each request
  for (std::size_t i = 0; i < FPendentes.size(); ++i) {
    const TPendente& p = FPendentes[i];
    TPedidoTick pedido{
        p.IdAgenda, p.IdProcesso, p.TickMs, TEstadoTick::etReivindicado, TOrigemExecucao::oeAgenda,
        p.Ignorados};
    if (p.Perdido) {
      pedido.Estado = TEstadoTick::etPerdido;
    } else if (p.Atrasado && ocupadas.count(p.IdAgenda)) {
      continue; // caught up one after the other
    } else if (ocupadas.count(p.IdAgenda)) {
      const auto a = FAgendas.find(p.IdAgenda);
      // A schedule already running gets one waiting tick when it queues overlaps; any further
      // tick, or any tick under another overlap setting, is recorded as ignored.
      const bool enfileirar = a != FAgendas.end() && a->second.Linha.Agendamento.Sobreposicao ==
                                                         TSobreposicaoAgenda::saEnfileirar;
      pedido.Estado = enfileirar && !aguardando.count(p.IdAgenda) ? TEstadoTick::etAguardando
                                                                  : TEstadoTick::etIgnorado;
      if (pedido.Estado == TEstadoTick::etAguardando) aguardando.insert(p.IdAgenda);
    } else {
      if (livres == 0) continue; // stays pending: another server may take it meanwhile
      --livres;
      ocupadas.insert(p.IdAgenda);
    }
    pedidos.push_back(pedido);
    origem.push_back(i);
  }
  if (pedidos.empty()) return;
  const std::vector<std::int64_t> ids =
      TTicksAgenda(AConexao).Reivindicar(pedidos, FServidor, AgoraUtcMs());
  std::vector<bool> feito(FPendentes.size(), false);
  for (std::size_t i = 0; i < pedidos.size(); ++i) {
    // Every entry sent is removed from the pending list, whether this server won it or another
    // did.
    feito[origem[i]] = true;
    if (ids[i] == 0) continue; // someone else's
    const TPedidoTick& p = pedidos[i];
    switch (p.Estado) {
    case TEstadoTick::etPerdido:
      FMetricas.Tick(TMetricasAgenda::TTicks::tkPerdido, static_cast<std::uint64_t>(p.Ignorados));
      break;
    case TEstadoTick::etIgnorado: FMetricas.Tick(TMetricasAgenda::TTicks::tkIgnorado); break;
    case TEstadoTick::etReivindicado: {
      TTick t;
      t.Id = ids[i];
      t.IdAgenda = p.IdAgenda;
      t.IdProcesso = p.IdProcesso;
      t.TickMs = p.TickMs;
      t.Servidor = FServidor;
      Executar(t);
      break;
    }
    default: break;
    }
  }
  std::vector<TPendente> resto;
  for (std::size_t i = 0; i < FPendentes.size(); ++i)
    if (!feito[i]) resto.push_back(FPendentes[i]);
  FPendentes.swap(resto);
}

void TAgendador::Varrer(TDbConnection& AConexao, std::int64_t AAgora, std::int64_t AReal) {
  TServidoresStore servidores(AConexao);
  // Writes this server's heartbeat, then keeps the last-seen time of every server.
  servidores.Anunciar({FServidor, FHost, FInicioReal, AReal});
  FVistos.clear();
  for (const TServidorStore& s : servidores.Ler())
    FVistos[s.Servidor] = s.VistoMs;
  // Who is gone is judged only after this server has seen the store long enough itself (a
  // store that restarted leaves every heartbeat old).
  const bool julgar = AReal - FConectadoDesde >= FOpcoes.GracaMs;
  auto morto = [&](const std::string& AServidor) {
    if (!julgar || AServidor == FServidor) return false;
    const auto v = FVistos.find(AServidor);
    // A server missing from the table, or silent for GracaMs, counts as gone.
    return v == FVistos.end() || AReal - v->second >= FOpcoes.GracaMs;
  };
  TTicksAgenda ticks(AConexao);
  const std::vector<TTick> abertos = ticks.Abertos(AAgora - KJanelaAbertosMs);
  std::size_t livres = Livres();
  std::set<std::int64_t> ocupadas;
  {
    std::lock_guard<std::mutex> g(FLock);
    ocupadas = FExecutando;
  }
  // Busy schedules here include claimed or executing ticks of every origin, not only scheduled
  // ones.
  for (const TTick& t : abertos)
    if (t.Estado == TEstadoTick::etReivindicado || t.Estado == TEstadoTick::etExecutando)
      ocupadas.insert(t.IdAgenda);

  for (const TTick& t : abertos) {
    if (t.Origem != TOrigemExecucao::oeAgenda) continue; // a backfill looks after its own
    const auto a = FAgendas.find(t.IdAgenda);
    const std::int32_t tentativas =
        a == FAgendas.end() ? 0 : a->second.Linha.Agendamento.Tentativas;
    switch (t.Estado) {
    case TEstadoTick::etReivindicado:
      // A claim left by a gone server is taken over only after GracaMs have passed since it was
      // claimed, and only if Tomar wins the row.
      if (livres > 0 && morto(t.Servidor) && AReal - t.ReivindicadoMs >= FOpcoes.GracaMs &&
          ticks.Tomar(t, FServidor, AReal)) {
        --livres;
        FMetricas.Tick(TMetricasAgenda::TTicks::tkTomado);
        LogInfo("Agendador: tick de " + std::to_string(t.TickMs) + " do agendamento " +
                std::to_string(t.IdAgenda) + " assumido (servidor " + t.Servidor + " parado).");
        TTick meu = t;
        meu.Servidor = FServidor;
        Executar(meu);
      }
      break;
    case TEstadoTick::etExecutando:
      if (morto(t.Servidor)) {
        const TEstadoTick fim =
            t.Tentativa < tentativas ? TEstadoTick::etFalha : TEstadoTick::etInterrompido;
        if (ticks.Interromper(t, fim, AReal)) {
          FMetricas.Tick(TMetricasAgenda::TTicks::tkFalha);
          LogInfo("Agendador: execução do tick " + std::to_string(t.TickMs) +
                  " interrompida (servidor " + t.Servidor + " parado).");
          if (fim == TEstadoTick::etInterrompido) {
            TTick final = t;
            final.Estado = fim;
            Alertar(AConexao, final);
          }
        }
      }
      break;
    case TEstadoTick::etFalha:
      // A failed tick is retried once its pause has passed: FimMs 10000 and PausaSegundos 30 allow
      // it from 40000.
      if (livres > 0 && t.Tentativa < tentativas && a != FAgendas.end() &&
          AReal >= t.FimMs + a->second.Linha.Agendamento.PausaSegundos * 1000LL &&
          ticks.TentarDeNovo(t, FServidor, AReal)) {
        --livres;
        TTick meu = t;
        meu.Servidor = FServidor;
        meu.Tentativa = t.Tentativa + 1;
        Executar(meu);
      }
      break;
    case TEstadoTick::etAguardando:
      // A waiting tick is released only when nothing of its schedule is busy, and it then marks
      // the schedule busy for the rest of the sweep.
      if (livres > 0 && !ocupadas.count(t.IdAgenda) && ticks.Liberar(t, FServidor, AReal)) {
        --livres;
        ocupadas.insert(t.IdAgenda);
        TTick meu = t;
        meu.Servidor = FServidor;
        Executar(meu);
      }
      break;
    default: break;
    }
  }
}

void TAgendador::Podar(TDbConnection& AConexao, std::int64_t AAgora, std::int64_t AReal) {
  // Ticks older than the retention, in scaled time, are removed; servers unseen for a day of real
  // time are forgotten.
  TTicksAgenda(AConexao).RemoverAntigos(AAgora - FOpcoes.Relogio.Escala(FOpcoes.RetencaoMs));
  TServidoresStore(AConexao).Esquecer(AReal - 24LL * 3600 * 1000);
}

} // namespace vc
