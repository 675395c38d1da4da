// The built program stopped by a signal while it runs a stored process, as a scheduler or
// a shell stops it: the long statement is cancelled, the transaction rolled back, the
// failure logged, and the exit code is 128 + the signal. A second signal ends it at once.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TestProcessos.h"
#include "TestProgram.h"
#include "base/uAnsi.h"
#include "server_support.h"
#include "sql_support.h"
#include "store/ubConnection.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The program's folder: the connection "ORIGEM" on the test PostgreSQL as named connection
// 1, the process "Longo" (a row inserted, then a 30 s statement, in one explicit
// transaction), the process "Python" (a script that sleeps 30 s after a log line) and the
// process "Teimoso" (a script that ignores the interrupt and sleeps 30 s).
void Configurar(const fs::path& ACasa) {
  ConfigureProgramFolder(
      ACasa, 4,
      "[ORIGEM]\nDriverID=PG\nServer=" + ServiceValue("PG_HOST") +
          "\nPort=" + ServiceValue("PG_PORT") + "\nUser_Name=" + ServiceValue("PG_USER") +
          "\nDatabase=" + BancoOrigem() + "\n",
      [&](TSession& s) {
        auto c = std::make_unique<TConnection>();
        c->SetName("ORIGEM");
        s.SalvarConnection(c);

        TProcessoTeste("Longo")
            .Conexao(1)
            .Acao<TProcessoAcaoIniciarTransacao>()
            .Sql(1, TExecutarSqlTipo::estUpdate, "INSERT INTO parada_prog (id) VALUES (1)")
            .Sql(1, TExecutarSqlTipo::estUpdate, "SELECT pg_sleep(30)")
            .Acao<TProcessoAcaoComitarTransacao>()
            .Salvar(s);

        // The file says the script is in: the next statement is the sleep.
        for (const auto& [nome, codigo] :
             {std::pair<std::string, std::string>{
                  "Python", "import time\nopen('dormindo', 'w').close()\ntime.sleep(30)\n"},
              // Ignores every real-time signal, the interrupt among them.
              {"Teimoso", "import signal, time\n"
                          "for s in range(signal.SIGRTMIN, signal.SIGRTMAX + 1):\n"
                          "    signal.signal(s, signal.SIG_IGN)\n"
                          "open('dormindo', 'w').close()\ntime.sleep(30)\n"}})
          TProcessoTeste(nome)
              .Conexao(1)
              .Log(TAcaoLogLevel::allWarn, "python vai dormir")
              .Python(codigo)
              .Salvar(s);
      });
}

double SegundosDesde(Clock::time_point AInicio) {
  return std::chrono::duration<double>(Clock::now() - AInicio).count();
}

struct TCasoSinal {
  int Sinal;
  int Codigo;
  const char* Linha;
};

class ProgramaParado : public ::testing::TestWithParam<TCasoSinal> {};

} // namespace

TEST_P(ProgramaParado, DuringALongStatementRollsBackLogsAndExits128PlusTheSignal) {
  VC_REQUIRE_PG();
  const TCasoSinal& c = GetParam();
  Exec(IdPg, "DROP TABLE IF EXISTS parada_prog");
  Exec(IdPg, "CREATE TABLE parada_prog (id INTEGER)");
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  Configurar(casa.Path());

  TRunningProgram programa(exe, {"-Longo"}, outra.Path());
  ASSERT_TRUE(Esperar(DormindoNoServidor)) << "the statement never started";
  const auto inicio = Clock::now();
  programa.Signal(c.Sinal);
  const TProgramResult r = programa.Wait();
  EXPECT_LT(SegundosDesde(inicio), 10.0);
  EXPECT_EQ(r.ExitCode, c.Codigo) << r.Stderr;
  const std::string log = AnsiToUtf8(ReadFileBytes(casa / "VarentimConnect.log"));
  EXPECT_NE(log.find(std::string("[ERROR]: ") + c.Linha + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[INFO]: Erro no procedimento Longo.\r\n"), std::string::npos) << log;
  EXPECT_EQ(Valor(IdPg, "SELECT COUNT(*) FROM parada_prog"), "0");
  EXPECT_FALSE(DormindoNoServidor());
}

INSTANTIATE_TEST_SUITE_P(
    Sinais, ProgramaParado,
    ::testing::Values(TCasoSinal{SIGTERM, 143, "Execução interrompida pelo sinal SIGTERM."},
                      TCasoSinal{SIGINT, 130, "Execução interrompida pelo sinal SIGINT."}),
    [](const auto& AInfo) {
      return std::string(AInfo.param.Sinal == SIGTERM ? "SIGTERM" : "SIGINT");
    });

// The program with Python: what CPython keeps after it is finalised is not ours to report.
static TProgramOptions ComPython() {
  TProgramOptions o;
  o.Env = {{"LSAN_OPTIONS", "suppressions=" VC_FIXTURES_DIR "/lsan_python.supp"}};
  return o;
}

TEST(ProgramaParadoNoScript, InterruptsThePythonScriptAndEndsAsStopped) {
  VC_REQUIRE_PG();
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  Configurar(casa.Path());

  TRunningProgram programa(exe, {"-Python"}, outra.Path(), ComPython());
  ASSERT_TRUE(Esperar([&] { return fs::exists(casa / "dormindo"); })) << "never in the script";
  const auto inicio = Clock::now();
  programa.Signal(SIGTERM);
  const TProgramResult r = programa.Wait();
  EXPECT_LT(SegundosDesde(inicio), 10.0);
  EXPECT_EQ(r.ExitCode, 143) << r.Stderr;
  const std::string log = AnsiToUtf8(ReadFileBytes(casa / "VarentimConnect.log"));
  EXPECT_NE(log.find("[ERROR]: Execução interrompida pelo sinal SIGTERM.\r\n"), std::string::npos)
      << log;
}

TEST(ProgramaParadoDuasVezes, SecondSignalEndsItWithoutWaitingForTheScript) {
  VC_REQUIRE_PG();
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  Configurar(casa.Path());

  TRunningProgram programa(exe, {"-Teimoso"}, outra.Path(), ComPython());
  const std::string arquivoLog = casa / "VarentimConnect.log";
  ASSERT_TRUE(Esperar([&] { return fs::exists(casa / "dormindo"); })) << "never in the script";
  const auto inicio = Clock::now();
  programa.Signal(SIGTERM);
  // The script ignores the interrupt: the first signal alone leaves it running.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(programa.Running());
  programa.Signal(SIGTERM);
  const TProgramResult r = programa.Wait();
  EXPECT_LT(SegundosDesde(inicio), 10.0);
  EXPECT_EQ(r.ExitCode, 143);
  // Ended at once: the run never came back to log its failure.
  EXPECT_EQ(ReadFileBytes(arquivoLog).find("interrompida"), std::string::npos);
}
