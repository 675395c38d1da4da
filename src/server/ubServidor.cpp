/*
 * Starts the server face: it reads and validates the configuration and loads the run environment's
 * session, then builds the store, catalogue, run queue and API, the scheduler when it is enabled,
 * and the HTTP server unless only scheduling was asked. SIGTERM and SIGINT are blocked before any
 * of these objects starts a thread, and the main thread then waits for one of them with sigwait.
 * Shutdown runs in a fixed order: the API ends, the scheduler stops, the listener closes, and the
 * queue ends its runs. Pending requests then get up to five seconds, and only after that are the
 * HTTP server and the scheduler destroyed.
 */
#include "server/ubServidor.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/ubIntegrador.h"
#include "execucao/ubAmbienteExecucao.h"
#include "server/ubAgendador.h"
#include "server/ubApiServidor.h"
#include "server/ubCatalogoServidor.h"
#include "server/ubConfiguracaoServidor.h"
#include "server/ubFilaExecucoes.h"
#include "server/ubMetricasServidor.h"
#include "server/ubServidorHttp.h"
#include "store/ubConexaoDBConfig.h"
#include "store/ubHistorico.h"
#include "store/ubSession.h"
#include "store/ubStore.h"
#include "store/ubStoreConfig.h"

namespace vc {

namespace {

// Database file named in the SQLite connection string that is passed to AbrirStore together with
// the configured store URL.
constexpr const char* KBanco = "VarentimConnect.db";

// Reads the whole file as bytes and is used for the PEM certificate and key. A missing or
// unreadable file raises EConfiguracaoServidor, which ExecutarServidor turns into exit code 1.
std::string LerArquivo(const std::string& ACaminho) {
  std::ifstream f(ACaminho, std::ios::binary);
  if (!f) throw EConfiguracaoServidor("Não foi possível ler " + ACaminho + ".");
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Logs the message and also prints it to stderr so a failed start shows on the console; 1 is the
// exit code for a server that cannot start.
int Falhar(const std::string& AMensagem) {
  LogError(AMensagem);
  std::fprintf(stderr, "%s\n", AMensagem.c_str());
  return 1;
}

} // namespace

int ExecutarServidor(bool AEscutar) {
  // The signals are taken by this thread alone (sigwait), never by a run's thread.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGINT);
  // The mask must be set before any thread is created, because threads inherit it; a thread with
  // these signals unblocked could receive one, and the default action would end the process before
  // sigwait sees it.
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  TConfiguracaoServidor configuracao;
  TOpcoesServidorHttp opcoes;
  // The server's run environment: its session and what every run of the queue is given.
  std::unique_ptr<TAmbienteExecucao> ambiente;
  // Anything thrown while reading the configuration, loading the session or reading the PEM files
  // ends the start with 1, before any socket or worker exists.
  try {
    configuracao = LerConfiguracaoServidor(TConexaoDBConfig::ArquivoConfiguracao);
    ValidarConfiguracaoServidor(configuracao);
    ambiente = std::make_unique<TAmbienteExecucao>();
    ambiente->Sessao().Load();
    opcoes.Endereco = configuracao.Endereco;
    opcoes.Porta = static_cast<std::uint16_t>(configuracao.Porta);
    if (configuracao.Https()) {
      opcoes.CertificadoPem = LerArquivo(configuracao.Certificado);
      opcoes.ChavePem = LerArquivo(configuracao.Chave);
    }
    // hardware_concurrency may return 0, and max lifts that to 2, so the pool always has at least
    // two threads.
    opcoes.Threads = std::max(2u, std::thread::hardware_concurrency());
    opcoes.Conexoes = static_cast<unsigned>(configuracao.Conexoes);
    opcoes.InatividadeSegundos = static_cast<unsigned>(configuracao.Inatividade);
    opcoes.ConexoesPorEndereco = static_cast<unsigned>(configuracao.ConexoesPorEndereco);
    opcoes.ConexoesSemLogin = static_cast<unsigned>(configuracao.ConexoesSemLogin);
    opcoes.CabecalhoSegundos = static_cast<unsigned>(configuracao.Cabecalho);
    // The configuration counts MiB; shifting by 20 gives bytes, so 64 becomes 67108864.
    opcoes.CorposMaximo = static_cast<std::size_t>(configuracao.CorposMib) << 20;
    opcoes.ProxiesConfiaveis = configuracao.ProxiesConfiaveis;
    // An empty setting keeps the KPrioridadesTls default already held in TOpcoesServidorHttp.
    if (!configuracao.PrioridadesTls.empty()) opcoes.PrioridadesTls = configuracao.PrioridadesTls;
  } catch (const std::exception& e) {
    return Falhar(ExceptionMessage(e));
  }

  if (!AEscutar && !configuracao.Agendador)
    return Falhar("--agendador com [AGENDADOR] ATIVO=0: nada a fazer.");

  TMetricasServidor metricas;
  const std::shared_ptr<TStore> store =
      AbrirStore(UrlStoreConfigurada(), std::string("DriverID=SQLite;Database=") + KBanco,
                 THistoricoBanco::ArquivoHistorico);
  TCatalogoServidor catalogo(store);
  TFilaExecucoes fila(configuracao.Execucoes, configuracao.Fila, metricas, ambiente->Servicos());
  TApiServidor api(catalogo, fila, metricas, THistoricoBanco::ArquivoHistorico);
  std::unique_ptr<TAgendador> agendador;
  if (configuracao.Agendador) {
    TOpcoesAgendador o;
    o.ToleranciaMs = configuracao.Tolerancia * 1000LL;
    o.GracaMs = configuracao.Graca * 1000LL;
    // RetencaoTicks counts days: 30 gives 30*24*3600*1000 = 2592000000 ms, which is past the
    // 32-bit int range, hence the LL.
    o.RetencaoMs = configuracao.RetencaoTicks * 24LL * 3600 * 1000;
    o.FalhasAlerta = configuracao.FalhasAlerta;
    o.Relogio = TRelogioAgenda::DoAmbiente();
    agendador = std::make_unique<TAgendador>(store, catalogo, fila, metricas.Agenda,
                                             ambiente->Servicos().Notificador, o);
    LogInfo("Agendador ativo (" + agendador->Servidor() + ").");
  }
  std::unique_ptr<TServidorHttp> http;
  if (!AEscutar) {
    std::printf("Agendador ativo\n");
    std::fflush(stdout);
  } else
    try {
      http = std::make_unique<TServidorHttp>(
          opcoes, [&api](TPedidoHttp& APedido) { return api.Admitir(APedido); },
          [&api](const TPedidoHttp& APedido, const std::shared_ptr<TRespostaAdiada>& AAdiar) {
            return api.Atender(APedido, AAdiar);
          },
          metricas);
    } catch (const std::exception& e) {
      // The scheduler and the queue are stopped before returning, in the same order as the normal
      // shutdown.
      agendador.reset();
      fila.Encerrar();
      return Falhar(ExceptionMessage(e));
    }
  if (http) {
    // http->Porta() is used rather than the configured port, so a configured 0 reports the port
    // that was actually bound.
    const std::string endereco = std::string(configuracao.Https() ? "https" : "http") + "://" +
                                 configuracao.Endereco + ":" + std::to_string(http->Porta());
    LogInfo("Servidor escutando em " + endereco + " (execuções " +
            std::to_string(configuracao.Execucoes) + ", fila " + std::to_string(configuracao.Fila) +
            ").");
    std::printf("Servidor escutando em %s\n", endereco.c_str());
    std::fflush(stdout);
  }

  int sinal = 0;
  // sigwait returns nonzero only on error, so the loop retries until one of the two blocked
  // signals is taken.
  while (sigwait(&sinais, &sinal) != 0) {
  }
  LogInfo(std::string("Servidor encerrando (sinal ") + (sinal == SIGTERM ? "SIGTERM" : "SIGINT") +
          ").");
  // A second signal while the runs stop: whoever sends it does not want to wait.
  std::thread([sinais]() mutable {
    int outro = 0;
    // The exit code is 128 plus the signal number: 143 for SIGTERM (15) and 130 for SIGINT (2).
    // _exit runs no destructors, so it does not wait for the runs.
    if (sigwait(&sinais, &outro) == 0) ::_exit(128 + outro);
  }).detach();
  // The queue ends its runs only after the API, the scheduler and the listener are stopped; the
  // suspended callers are then given up to 5000 ms to receive their answers.
  api.Encerrar();
  if (agendador) agendador->Parar();
  if (http) http->PararDeAceitar();
  fila.Encerrar(sinal);
  if (http) http->AguardarPendentes(5000);
  // The HTTP handlers capture api by reference, so the daemon must stop before api goes out of
  // scope.
  http.reset();
  agendador.reset();
  LogInfo("Servidor encerrado.");
  return 0;
}

} // namespace vc
