// The scheduler under a burst: 1,000 schedules that all fire at the same minute, four
// programs (--agendador) on one PostgreSQL store, for five minutes (BENCH_MINUTOS). Counts
// the runs (exactly 1,000 a minute, none twice, none missed) and the lag from each tick to
// its run's start, p50 and p99, against the targets (0.5 s and 2 s); the ratio is the
// figure over its target.
//
//   BENCH_MINUTOS=5 build/bench/bench/bench_agenda

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestProcessos.h"
#include "TestProgram.h"
#include "TestServices.h"
#include "base/uSecretKeys.h"
#include "engine/ubProcessoAcao.h"
#include "store/ubConnection.h"
#include "store/ubHistorico.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

// Each schedule below uses "* * * * *", so every minute should claim exactly this many ticks; the
// exit check at the end multiplies it by the minutes run.
constexpr int KAgendas = 1000;
// All these programs share one store, so the ticks are split among them, and the per-program
// counts printed later show that split.
constexpr int KServidores = 4;

std::unique_ptr<TDbConnection> Abrir(const std::string& AUrl) {
  TDbDefinition d;
  d.SetParam("DriverID", "PG");
  d.SetParam("URL", AUrl);
  return TDbConnection::Open(d);
}

// Reads the first column of the first row as an integer; a missing row or a NULL gives 0, so an
// empty result reads as a count of 0.
std::int64_t Inteiro(TDbConnection& AConexao, const std::string& ASql) {
  auto q = AConexao.CreateQuery(ASql);
  q->Open();
  return q->Eof() || q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
}

// Sorts a copy and picks the element at round(AP*(n-1)), capped at n-1. For 1000 values and AP
// 0.99, 0.99*999+0.5 = 989.51, which gives index 989. An empty vector gives 0.
double Percentil(std::vector<double> AValores, double AP) {
  if (AValores.empty()) return 0;
  std::sort(AValores.begin(), AValores.end());
  const size_t i =
      std::min(AValores.size() - 1,
               static_cast<size_t>(AP * static_cast<double>(AValores.size() - 1) + 0.5));
  return AValores[i];
}

} // namespace

int main() {
  const auto servicos = ServiceValues();
  // Without PG_PORT the test services are taken as not started; exit code 1 keeps this apart from
  // the failure code 2 below.
  if (servicos.count("PG_PORT") == 0) {
    std::fprintf(stderr, "the test servers are not running (tests/services/start)\n");
    return 1;
  }
  const char* minutosTexto = std::getenv("BENCH_MINUTOS");
  // Text that is not a number gives atoi 0, so the value is clamped to at least one minute.
  const int minutos = minutosTexto ? std::max(1, std::atoi(minutosTexto)) : 5;
  const std::string servidor = "postgresql://" + servicos.at("PG_USER") + "@" +
                               servicos.at("PG_HOST") + ":" + servicos.at("PG_PORT") + "/";
  const std::string banco = "vc_bench_agenda";
  {
    auto admin = Abrir(servidor + "postgres");
    // WITH (FORCE) drops the database even with sessions still open, so each run starts from an
    // empty store.
    admin->ExecSQL("DROP DATABASE IF EXISTS " + banco + " WITH (FORCE)");
    admin->ExecSQL("CREATE DATABASE " + banco);
  }
  const std::string url = servidor + banco;
  const fs::path raiz =
      fs::temp_directory_path() / ("vc-bench-agenda-" + std::to_string(::getpid()));
  fs::create_directories(raiz / "config");
  const fs::path chave = raiz / "config" / TSecretKeys::FileName;
  {
    const fs::path anterior = fs::current_path();
    // The session is set up with the config folder as the working directory, and the old directory
    // is restored afterwards.
    fs::current_path(raiz / "config");
    ::setenv("VARENTIM_CONNECT_KEY_FILE", chave.c_str(), 1);
    TSession s;
    s.SetDatabaseUrl(url);
    s.Load();
    auto c = std::make_unique<TConnection>();
    c->SetName("Principal");
    s.SalvarConnection(c);
    for (int i = 1; i <= KAgendas; ++i) {
      TAgendamento a;
      a.Expressao = "* * * * *";
      a.FusoHorario = "UTC";
      TProcessoTeste("Agenda" + std::to_string(i))
          .Conexao(1)
          .SemEmail()
          .Log(TAcaoLogLevel::allDebug, "tick %DTAGENDA|hh:nn%")
          .Agendamentos({a})
          .Salvar(s);
    }
    fs::current_path(anterior);
  }

  std::vector<std::unique_ptr<TRunningProgram>> programas;
  for (int m = 0; m < KServidores; ++m) {
    const fs::path casa = raiz / ("m" + std::to_string(m));
    fs::create_directories(casa);
    std::ofstream(casa / "VarentimConnect.ini")
        << "[LOG]\r\nLEVEL=4\r\n[SERVIDOR]\r\nEXECUCOES=8\r\n";
    // The timeout of minutos+3 minutes exceeds the wait below, which is at most minutos+~1.33
    // minutes.
    programas.push_back(std::make_unique<TRunningProgram>(
        VC_APP_PATH, std::vector<std::string>{"--agendador"}, casa.string(),
        TProgramOptions{{{"VARENTIM_CONNECT_HOME", casa.string()},
                         {"VARENTIM_CONNECT_CONFIG_URL", url},
                         {"VARENTIM_CONNECT_KEY_FILE", chave.string()}},
                        -1,
                        (minutos + 3) * 60}));
  }
  // From the next whole minute on, for the minutes asked, and a little after the last.
  const std::int64_t agora = AgoraUtcMs();
  // Rounds up to the next whole minute even when already on one. For example, 125,000 ms gives 2
  // whole minutes, so the first tick is at 180,000.
  const std::int64_t primeiro = (agora / 60000 + 1) * 60000;
  // The window holds minutos ticks, counting both ends; with 5 minutes the last tick is
  // primeiro+240,000.
  const std::int64_t ultimo = primeiro + (minutos - 1) * 60000LL;
  // Waits until 20 s past the last tick so its burst can start before the programs are stopped.
  std::this_thread::sleep_for(std::chrono::milliseconds(ultimo + 20000 - agora));
  // All programs are signalled before any is waited on, so they stop together.
  for (auto& p : programas)
    p->Signal(SIGTERM);
  for (auto& p : programas)
    p->Wait();

  auto loja = Abrir(url);
  // Only ticks inside [primeiro, ultimo] are counted, so a tick that fired before or after the
  // window does not enter the figures.
  const std::string janela =
      " WHERE DTTICK >= " + std::to_string(primeiro) + " AND DTTICK <= " + std::to_string(ultimo);
  const std::int64_t ticks = Inteiro(*loja, "SELECT COUNT(*) FROM SCHEDULETICK" + janela);
  const std::int64_t sucessos =
      Inteiro(*loja, "SELECT COUNT(*) FROM SCHEDULETICK" + janela + " AND FLSTATE = 2");
  const std::int64_t runs =
      Inteiro(*loja, "SELECT COUNT(*) FROM EXECUCAO e JOIN SCHEDULETICK t ON t.IDEXECUTION = "
                     "e.IDEXECUCAO" +
                         janela);
  // Unlike the other counts, this one is not limited to the window.
  const std::int64_t historico = Inteiro(*loja, "SELECT COUNT(*) FROM EXECUCAO WHERE FLORIGEM = 3");
  std::vector<double> atrasos;
  {
    // DTSTARTED - DTTICK is turned from milliseconds into seconds; ticks that never started are
    // left out of the percentiles.
    auto q = loja->CreateQuery("SELECT DTSTARTED - DTTICK FROM SCHEDULETICK" + janela +
                               " AND DTSTARTED IS NOT NULL");
    for (q->Open(); !q->Eof(); q->Next())
      atrasos.push_back(static_cast<double>(q->Fields(0).AsInteger()) / 1000.0);
  }
  std::vector<std::int64_t> porServidor;
  {
    // One count for each DSSERVER value, largest first.
    auto q = loja->CreateQuery("SELECT COUNT(*) FROM SCHEDULETICK" + janela +
                               " GROUP BY DSSERVER ORDER BY 1 DESC");
    for (q->Open(); !q->Eof(); q->Next())
      porServidor.push_back(q->Fields(0).AsInteger());
  }
  const double p50 = Percentil(atrasos, 0.5), p99 = Percentil(atrasos, 0.99);
  std::printf("%d schedules firing every minute, %d programs on one PostgreSQL store, %d minutes\n",
              KAgendas, KServidores, minutos);
  std::printf("  ticks claimed:        %lld (expected %lld)\n", static_cast<long long>(ticks),
              static_cast<long long>(KAgendas) * minutos);
  std::printf(
      "  ran successfully:     %lld, history rows of scheduled runs %lld (in the window %lld)\n",
      static_cast<long long>(sucessos), static_cast<long long>(historico),
      static_cast<long long>(runs));
  std::printf("  ticks per program:   ");
  for (const std::int64_t n : porServidor)
    std::printf(" %lld", static_cast<long long>(n));
  std::printf("\n  lag tick to start:    p50 %.3f s (%.2fx of 0.5 s), p99 %.3f s (%.2fx of 2 s)\n",
              p50, p50 / 0.5, p99, p99 / 2.0);
  fs::remove_all(raiz);
  // Returns 0 only when every expected tick was claimed (5000 for 5 minutes) and all of them
  // succeeded; otherwise it returns 2.
  return ticks == static_cast<std::int64_t>(KAgendas) * minutos && sucessos == ticks ? 0 : 2;
}
