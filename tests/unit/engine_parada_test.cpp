// Stopping a run (the request, its waits and watcher, the executor's boundaries, a retry
// pause) and the live view of a run. The bounds only prove that nobody waited the 30 s.

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TestProcessos.h"
#include "actions/uEmail.h"
#include "base/uParada.h"
#include "engine/ubObservadorExecucao.h"
#include "engine_support.h"

using namespace vc;
using namespace vc::test;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds elapsed on the steady clock since AInicio.
double SegundosDesde(Clock::time_point AInicio) {
  return std::chrono::duration<double>(Clock::now() - AInicio).count();
}

// Requests AParada from another thread after ADepois.
std::thread SolicitarDepois(TSolicitacaoParada& AParada, std::chrono::milliseconds ADepois) {
  // The thread captures AParada by reference, so the caller must join it before AParada is
  // destroyed.
  return std::thread([&AParada, ADepois] {
    std::this_thread::sleep_for(ADepois);
    AParada.Solicitar();
  });
}

// Reports sending as enabled for account 5 with an existing address, and keeps each body so a test
// can read the mailed error text.
class TNotificadorTeste : public TNotificador {
public:
  std::vector<std::string> Corpos;
  TConfiguracaoNotificacao Configuracao(std::int64_t) override { return {true, 5}; }
  bool EmailExiste(std::int64_t) override { return true; }
  void Enviar(std::int64_t, const std::string&, const std::string& ACorpo) override {
    Corpos.push_back(ACorpo);
  }
};

// Records what a live view is told.
class TObservadorTeste : public TObservadorExecucao {
public:
  std::vector<std::string> Acoes;
  std::vector<std::string> Linhas; // "[LEVEL] message"
  std::vector<TDateTime> Momentos;
  void AcaoIniciada(std::int32_t, std::int32_t, const std::string& ATexto) noexcept override {
    Acoes.push_back(ATexto);
  }
  void LinhaLog(TDateTime AMomento, TLogLevel ALevel,
                const std::string& AMensagem) noexcept override {
    // The level name comes from LogLevelNames, indexed by the level's numeric value.
    Linhas.push_back(std::string("[") + LogLevelNames[static_cast<size_t>(ALevel)] + "] " +
                     AMensagem);
    Momentos.push_back(AMomento);
  }
};

} // namespace

TEST(SolicitacaoParada, MessageNamesWhoAskedFirst) {
  struct Caso {
    std::vector<int> sinais; // requests in order; 0 = the user
    const char* mensagem;
  };
  // Only the first request is named, whether it is the user (0) or a signal; later requests do not
  // replace it. After a request, Verificar throws EExecucaoInterrompida carrying the same message
  // that Mensagem returns.
  const Caso casos[] = {
      {{0}, "Execução interrompida pelo usuário."},
      {{SIGTERM}, "Execução interrompida pelo sinal SIGTERM."},
      {{SIGINT, SIGTERM}, "Execução interrompida pelo sinal SIGINT."},
      {{0, SIGTERM}, "Execução interrompida pelo usuário."},
  };
  for (const auto& c : casos) {
    TSolicitacaoParada p;
    EXPECT_FALSE(p.Solicitada());
    EXPECT_NO_THROW(p.Verificar());
    for (int s : c.sinais)
      p.Solicitar(s);
    EXPECT_TRUE(p.Solicitada());
    EXPECT_EQ(p.Mensagem(), c.mensagem);
    try {
      p.Verificar();
      ADD_FAILURE() << c.mensagem;
    } catch (const EExecucaoInterrompida& e) {
      EXPECT_EQ(e.Message(), c.mensagem);
    }
  }
}

TEST(SolicitacaoParada, WaitEndsWhenRequestedFromAnotherThread) {
  TSolicitacaoParada p;
  // Aguardar returns false when its timeout passes with no request, and true once a request
  // arrives, here after about 100 ms rather than 30 s.
  EXPECT_FALSE(p.Aguardar(std::chrono::milliseconds(20)));
  const auto inicio = Clock::now();
  std::thread t = SolicitarDepois(p, std::chrono::milliseconds(100));
  EXPECT_TRUE(p.Aguardar(std::chrono::seconds(30)));
  t.join();
  EXPECT_LT(SegundosDesde(inicio), 10.0);
  EXPECT_TRUE(p.Aguardar(std::chrono::seconds(30))); // stays requested
}

TEST(SolicitacaoParada, WatcherRepeatsItsActionsUntilDestroyed) {
  TSolicitacaoParada p;
  std::atomic<int> chamadas{0};
  {
    // The watcher checks every 10 ms and, once a stop is requested, calls each registered action
    // on every check, not just once.
    TVigiaParada vigia(p, std::chrono::milliseconds(10));
    vigia.Registrar([&] { ++chamadas; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(chamadas.load(), 0); // nothing before the request
    p.Solicitar();
    // Polls for up to 500 rounds of 10 ms until three calls are seen, so a slow machine does not
    // fail the test.
    for (int i = 0; i < 500 && chamadas.load() < 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(chamadas.load(), 3);
  }
  // Destroying the watcher ends its calls, so the count must not grow afterwards.
  const int depois = chamadas.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(chamadas.load(), depois);
}

TEST(ProcessoParada, StopsInsideALoopAndFailsTheRunWithNotification) {
  TLogCapture log;
  TRun run;
  auto notificador = std::make_shared<TNotificadorTeste>();
  run.Processo.SetEnvioEmail(TModoEnvioEmail::meeConformeConfiguracao);
  run.Processo.SetNotificador(notificador);
  auto& var = run.Add<TProcessoAcaoSetVariavel>();
  var.SetVariavel("V");
  var.SetValor("x");
  auto& loop = run.Add<TProcessoAcaoInicioLoop>();
  loop.SetTipoDado(TLoopTipoDado::ltdVariavelNaoVazia); // never emptied: runs until stopped
  loop.SetVariavelInicio("V");
  int passes = 0;
  run.Processo.Acoes().push_back(std::make_unique<TAcaoTeste>([&](TProcessoManager&) {
    // The third pass requests the stop, and the run halts before the action after the loop.
    if (++passes == 3) run.Processo.SolicitarParada();
  }));
  run.Add<TProcessoAcaoFimLoop>();
  bool depois = false;
  run.Processo.Acoes().push_back(
      std::make_unique<TAcaoTeste>([&](TProcessoManager&) { depois = true; }));

  run.Executar();
  EXPECT_EQ(passes, 3);
  EXPECT_FALSE(depois);
  // A stop counts as a run failure: code -1, the message logged once as an error, and the same
  // text mailed in the body like any other error.
  EXPECT_EQ(run.M().ErrorCode(), -1);
  EXPECT_EQ(run.M().ErrorMessage(), "Execução interrompida pelo usuário.");
  EXPECT_EQ(log.Conta("[ERROR]: Execução interrompida pelo usuário."), 1);
  ASSERT_EQ(notificador->Corpos.size(), 1u);
  EXPECT_NE(notificador->Corpos[0].find("Erro: Execução interrompida pelo usuário."),
            std::string::npos);
}

TEST(ProcessoParada, RequestBeforeTheRunStopsItBeforeTheFirstAction) {
  TLogCapture log;
  TRun run;
  auto parada = std::make_shared<TSolicitacaoParada>();
  // The stop object is shared with the process. Requesting it with SIGTERM before Executar keeps
  // the first action from running, and the message names the signal.
  parada->Solicitar(SIGTERM);
  run.Processo.SetParada(parada);
  bool rodou = false;
  run.Processo.Acoes().push_back(
      std::make_unique<TAcaoTeste>([&](TProcessoManager&) { rodou = true; }));
  run.Executar();
  EXPECT_FALSE(rodou);
  EXPECT_EQ(run.M().ErrorMessage(), "Execução interrompida pelo sinal SIGTERM.");
}

TEST(ProcessoParada, ActionThatFinishesAfterTheRequestStillStopsTheRun) {
  // As a Python script does: the action ends its own work, then the run stops.
  TRun run;
  // The only action requests the stop and returns normally, yet the run still ends with the stop
  // message.
  run.Processo.Acoes().push_back(
      std::make_unique<TAcaoTeste>([&](TProcessoManager&) { run.Processo.SolicitarParada(); }));
  run.Executar();
  EXPECT_EQ(run.M().ErrorMessage(), "Execução interrompida pelo usuário.");
}

TEST(ProcessoObservador, SeesEachActionAndTheRunsLinesWhateverTheThreshold) {
  TLogCapture log(TLogLevel::llOff); // the file takes nothing
  TRun run;
  TObservadorTeste observador;
  // The observer is attached to the manager, so it sees only what happens during that manager's
  // run.
  run.M().SetObservador(&observador);
  run.Processo.Acoes().push_back(AcaoLog(TAcaoLogLevel::allInfo, "um %PNOME%"));
  run.Processo.Acoes().push_back(AcaoLog(TAcaoLogLevel::allDebug, "escondida"));
  run.Processo.Acoes().push_back(
      std::make_unique<TAcaoTeste>([](TProcessoManager&) -> void { throw Exception("quebrou"); }));
  const TDateTime antes = Now();
  run.Executar();

  // Each action is announced as position/count, type and its unexpanded text, including the action
  // that throws. The view gets log lines with variables expanded but not the debug action's line.
  // The file gets nothing.
  EXPECT_EQ(observador.Acoes,
            (std::vector<std::string>{"1/3 Log - [INFO] um %PNOME%", "2/3 Log - [DEBUG] escondida",
                                      "3/3 Executar SQL - teste"}));
  EXPECT_EQ(observador.Linhas, (std::vector<std::string>{"[INFO] um Teste", "[ERROR] quebrou",
                                                         "[INFO] Erro no procedimento Teste."}));
  // TDateTime counts days, so 1.0 / 86400 allows one second of clock difference.
  for (TDateTime m : observador.Momentos)
    EXPECT_GE(m, antes - 1.0 / 86400);
  EXPECT_TRUE(log.Linhas().empty());
}

TEST(ProcessoObservador, NoViewOutsideTheRun) {
  TRun run;
  TObservadorTeste observador;
  run.M().SetObservador(&observador);
  run.Processo.Acoes().push_back(AcaoLog(TAcaoLogLevel::allWarn, "dentro"));
  run.Executar();
  // Logged after Executar returns, so the view does not receive it.
  LogWarn("fora");
  EXPECT_EQ(observador.Linhas, (std::vector<std::string>{"[WARN] dentro"}));
}
