// The scheduler's side of a run: hands a claimed tick to the run queue, records its start
// and its end in the tick's row, and sends the alert mails of a process whose scheduled runs
// start failing or recover.
#include <thread>

#include "base/uDateUtils.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoExecutavel.h"
#include "server/ubAgendador.h"
#include "server/ubCatalogoServidor.h"
#include "server/ubFilaExecucoes.h"
#include "server/ubMetricasAgenda.h"

namespace vc {

namespace {

// Escrever retries a failing database write once a second, and after this many retries it gives up
// and logs the tick's record as lost.
constexpr int KEscritaSegundos = 60; // a write waits this long for a store that went away

// These end states count toward a failure streak in Alertar. A success or an ignored tick breaks
// the streak.
bool Falhou(TEstadoTick AEstado) {
  return AEstado == TEstadoTick::etFalha || AEstado == TEstadoTick::etInterrompido ||
         AEstado == TEstadoTick::etParado;
}

} // namespace

// The schedule's zone is read under FLock, which guards FFusos, and the conversion happens outside
// the lock. Without a zone, the value is a day count in UTC with the time of day as its fraction:
// 43,200 seconds past midnight add 0.5. Milliseconds of TickMs are dropped.
double TAgendador::DataAgenda(const TTick& ATick) {
  std::shared_ptr<const TFusoHorario> fuso;
  {
    std::lock_guard<std::mutex> g(FLock);
    if (const auto f = FFusos.find(ATick.IdAgenda); f != FFusos.end()) fuso = f->second;
  }
  const std::int64_t segundos = ATick.TickMs / 1000;
  if (!fuso) return 25569.0 + static_cast<double>(segundos) / 86400.0; // UTC
  const TDataCivil c = fuso->Civil(segundos);
  return EncodeDateTime(c.Ano, c.Mes, c.Dia, c.Hora, c.Minuto, c.Segundo, 0);
}

// Finds the process in the current catalog, where the last match by Id wins, and hands the queue a
// run marked as coming from the schedule. The callback Aviso writes the start and the end into the
// tick's row. A process missing from the catalog ends the tick as ignored, and nothing runs.
bool TAgendador::Executar(const TTick& ATick) {
  const auto catalogo = FCatalogo.Atual();
  const TProcesso* processo = nullptr;
  for (const auto& p : *catalogo->Processos)
    if (p->Id() == ATick.IdProcesso) processo = p.get();
  if (!processo) {
    Escrever([&](TDbConnection& c) {
      TTicksAgenda(c).Concluir(ATick.Id, FServidor, TEstadoTick::etIgnorado, "Processo removido.",
                               AgoraUtcMs());
    });
    return false;
  }
  // The retry count comes from the loop's loaded schedules. If the schedule is not there the count
  // is 0, so any failure is final at once.
  std::int32_t tentativas = 0;
  if (const auto a = FAgendas.find(ATick.IdAgenda); a != FAgendas.end())
    tentativas = a->second.Linha.Agendamento.Tentativas;

  auto execucao = std::make_shared<TExecucaoApi>();
  execucao->Executavel = std::make_unique<TProcessoExecutavel>();
  execucao->Executavel->Assign(*processo);
  execucao->Origem = TOrigemExecucao::oeAgenda;
  execucao->DataAgenda = DataAgenda(ATick);
  execucao->ConfiguracaoHistorico = catalogo->Historico;
  execucao->Aguardar = true; // the scheduler hears the end (and lets the JSON text go)
  // Only a weak pointer is captured because execucao owns Aviso, and a strong capture would keep
  // the run alive through itself. If the run is already gone, the start records history id 0 and
  // the end records a default outcome.
  std::weak_ptr<TExecucaoApi> fraca = execucao;
  execucao->Aviso = [this, ATick, tentativas, fraca](TEventoExecucao AEvento) {
    const auto e = fraca.lock();
    switch (AEvento) {
    case TEventoExecucao::evIniciada: {
      const std::int64_t id = e ? FFila.Copia(*e).IdHistorico : 0;
      // Lateness is recorded in real seconds, the clock's span divided by Fator. With Fator 60, a
      // start 120,000 clock ms after the tick records 2 s.
      const double atraso = static_cast<double>(FOpcoes.Relogio.Agora() - ATick.TickMs) /
                            FOpcoes.Relogio.Fator / 1000;
      FMetricas.Atraso(atraso);
      Escrever([&](TDbConnection& c) { TTicksAgenda(c).Iniciar(ATick.Id, id, AgoraUtcMs()); });
      break;
    }
    case TEventoExecucao::evConcluida:
    case TEventoExecucao::evRecusada: {
      TDesfechoExecucao desfecho;
      if (e) {
        desfecho = FFila.Copia(*e).Desfecho;
        FFila.TomarJson(*e);
      }
      TEstadoTick estado = desfecho.JaEmExecucao ? TEstadoTick::etIgnorado
                           : desfecho.Sucesso    ? TEstadoTick::etSucesso
                           : desfecho.Parada     ? TEstadoTick::etParado
                                                 : TEstadoTick::etFalha;
      if (estado == TEstadoTick::etParado && ATick.Tentativa < tentativas)
        estado = TEstadoTick::etFalha; // stopped with tries left: tried again
      // The end is written before Alertar below, so that Alertar's read of the final ticks already
      // includes this one.
      Escrever([&](TDbConnection& c) {
        TTicksAgenda(c).Concluir(ATick.Id, FServidor, estado, desfecho.Erro, AgoraUtcMs());
      });
      FMetricas.Tick(estado == TEstadoTick::etSucesso    ? TMetricasAgenda::TTicks::tkSucesso
                     : estado == TEstadoTick::etIgnorado ? TMetricasAgenda::TTicks::tkIgnorado
                     : estado == TEstadoTick::etParado   ? TMetricasAgenda::TTicks::tkParada
                                                         : TMetricasAgenda::TTicks::tkFalha);
      // Only a tick's last outcome feeds the alert. With 2 tries, a failure at Tentativa 1 sends
      // nothing, while the same failure at Tentativa 2 may.
      const bool final = estado != TEstadoTick::etFalha || ATick.Tentativa >= tentativas;
      if (final && estado != TEstadoTick::etIgnorado) {
        TTick fim = ATick;
        fim.Estado = estado;
        fim.Erro = desfecho.Erro;
        Escrever([&](TDbConnection& c) { Alertar(c, fim); });
      }
      break;
    }
    case TEventoExecucao::evDescartada: break; // the server stops: another takes the claim
    }
    // Every event except the start ends this server's part of the run, a discarded run included.
    // The schedule leaves FExecutando and the loop is woken for any tick that waited on it.
    if (AEvento != TEventoExecucao::evIniciada) {
      {
        std::lock_guard<std::mutex> g(FLock);
        FExecutando.erase(ATick.IdAgenda);
        FAcordar = true; // a waiting tick of the schedule may go now
      }
      --FEmCurso;
      FSinal.notify_all();
    }
  };
  {
    // The marks are set before Enfileirar, so a run that ends before Enfileirar returns still
    // finds its entry and its count to undo.
    std::lock_guard<std::mutex> g(FLock);
    FExecutando.insert(ATick.IdAgenda);
  }
  ++FEmCurso;
  const TFilaExecucoes::TAdmissao admissao = FFila.Enfileirar(execucao);
  // A full or closing queue takes nothing, so both marks are undone here.
  if (admissao == TFilaExecucoes::TAdmissao::adCheia ||
      admissao == TFilaExecucoes::TAdmissao::adEncerrando) {
    {
      std::lock_guard<std::mutex> g(FLock);
      FExecutando.erase(ATick.IdAgenda);
    }
    --FEmCurso;
    // Left claimed: given back for another server to take.
    Escrever([&](TDbConnection& c) {
      TTick visto = ATick;
      visto.Estado = TEstadoTick::etReivindicado;
      TTicksAgenda(c).Tomar(visto, "", 0);
    });
    return false;
  }
  return true;
}

// Decides per process whether this final tick starts a failing streak or ends one. It records that
// on the tick's row and mails it when the process's connection has a notification account.
void TAgendador::Alertar(TDbConnection& AConexao, const TTick& ATick) {
  if (ATick.Origem != TOrigemExecucao::oeAgenda) return;
  const std::size_t n = static_cast<std::size_t>(FOpcoes.FalhasAlerta);
  // One decision at a time across the servers, so that one mail goes out.
  const auto bloqueio =
      FStore->Bloquear(AConexao, "agenda.alerta." + std::to_string(ATick.IdProcesso), 30);
  TTicksAgenda ticks(AConexao);
  const TAlertaTick ultimo = ticks.UltimoAlerta(ATick.IdProcesso);
  const std::vector<TTick> finais = ticks.Finais(ATick.IdProcesso, n);
  // Counts the failures at the head of the list from Finais, which holds at most n ticks. With n =
  // 3 and states failure, stopped, failure, the count is 3, and a failing alert follows unless the
  // last recorded alert is already failing.
  std::size_t seguidas = 0;
  while (seguidas < finais.size() && Falhou(finais[seguidas].Estado))
    ++seguidas;
  const bool sucesso = ATick.Estado == TEstadoTick::etSucesso;
  TAlertaTick alerta = TAlertaTick::atNenhum;
  if (sucesso && ultimo == TAlertaTick::atFalhando)
    alerta = TAlertaTick::atRecuperado;
  else if (!sucesso && seguidas >= n && ultimo != TAlertaTick::atFalhando)
    alerta = TAlertaTick::atFalhando;
  if (alerta == TAlertaTick::atNenhum) return;
  // The mark is set before any mail, so the decision is kept even when no mail goes out below.
  ticks.MarcarAlerta(ATick.Id, alerta);

  const auto catalogo = FCatalogo.Atual();
  const TProcesso* processo = nullptr;
  for (const auto& p : *catalogo->Processos)
    if (p->Id() == ATick.IdProcesso) processo = p.get();
  if (!processo || !FNotificador) return;
  std::shared_ptr<const TFusoHorario> fuso;
  {
    std::lock_guard<std::mutex> g(FLock);
    if (const auto f = FFusos.find(ATick.IdAgenda); f != FFusos.end()) fuso = f->second;
  }
  auto horario = [&](std::int64_t AMs) {
    return fuso ? FormatarInstante(AMs / 1000, *fuso) : std::to_string(AMs / 1000);
  };
  std::string assunto, corpo;
  if (alerta == TAlertaTick::atFalhando) {
    assunto = "Processo " + processo->Nome() + ": execuções agendadas falhando";
    corpo = "As execuções agendadas do processo " + processo->Nome() + " falharam " +
            std::to_string(seguidas) + (seguidas == 1 ? " vez" : " vezes seguidas") +
            ".\r\nHorários:";
    // The streak's ticks are listed from finais[seguidas - 1] down to finais[0]. The error shown
    // as the first one is that of finais[seguidas - 1].
    for (std::size_t i = seguidas; i-- > 0;)
      corpo += "\r\n  " + horario(finais[i].TickMs);
    corpo += "\r\nPrimeiro erro: " + finais[seguidas - 1].Erro + "\r\n";
  } else {
    assunto = "Processo " + processo->Nome() + ": execuções agendadas recuperadas";
    corpo = "O processo " + processo->Nome() + " voltou a ser executado com sucesso no horário " +
            horario(ATick.TickMs) + ".\r\n";
  }
  // With no account the alert is only logged. A failed send is logged here and never reaches the
  // run's callback.
  try {
    const TConfiguracaoNotificacao config = FNotificador->Configuracao(processo->IdConexao());
    if (!config.Notificacao || config.IdEmail == 0 || !FNotificador->EmailExiste(config.IdEmail)) {
      LogInfo("Agendador: " + assunto + " (sem conta de e-mail de notificação).");
      return;
    }
    FNotificador->Enviar(config.IdEmail, assunto, corpo);
    LogInfo("Agendador: " + assunto + " (e-mail enviado).");
  } catch (const std::exception& e) {
    LogError("Agendador: e-mail de alerta não enviado: " + ExceptionMessage(e));
  }
}

// Each try opens its own connection, and only one whose write completed is handed back through
// Guardar. A database error is retried after a one-second sleep: it is logged on the first failure
// and, after 60 retries, logged as lost. Any other exception is logged and dropped at once. The
// caller blocks meanwhile, for up to about a minute.
void TAgendador::Escrever(const std::function<void(TDbConnection&)>& AEscrita) {
  for (int tentativa = 0;; ++tentativa) {
    try {
      std::unique_ptr<TDbConnection> c = FStore->Conectar();
      AEscrita(*c);
      FStore->Guardar(std::move(c));
      return;
    } catch (const EDatabase& e) {
      if (tentativa >= KEscritaSegundos) {
        LogError("Agendador: registro do tick perdido: " + e.Message());
        return;
      }
      if (tentativa == 0)
        LogError("Agendador: banco indisponível, tentando de novo: " + e.Message());
      std::this_thread::sleep_for(std::chrono::seconds(1));
    } catch (const std::exception& e) {
      LogError("Agendador: " + ExceptionMessage(e));
      return;
    }
  }
}

} // namespace vc
