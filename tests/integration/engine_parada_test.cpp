// Stopping a run from another thread, as the desktop's "Parar" does: a long statement on
// each back end is cancelled and the run's transaction rolled back, and a slow HTTP
// transfer and an SFTP upload are abandoned; so are waits that would otherwise last long (a
// lock held elsewhere, a Python script, a stalled SSH server). The bounds only prove that
// nobody waited for the 30 s.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <sqlite3.h>

#include "FaultPeer.h"
#include "NetTestSupport.h"
#include "TestAmbiente.h"
#include "actions/uHttpClient.h"
#include "actions/uMySFTPClient.h"
#include "actions/ubTransmitirSFTP.h"
#include "base/uParada.h"
#include "sftp_support.h"
#include "sql_support.h"

using namespace vc;
using namespace vc::test;
using Clock = std::chrono::steady_clock;

namespace {

// Requests the stop of AProcesso from a thread of its own once APronto holds (the work to
// stop is under way), polling for at most 20 s; notes when it did.
class TParador {
public:
  explicit TParador(TProcessoExecutavel& AProcesso) : FProcesso(AProcesso) {}
  ~TParador() {
    if (FThread.joinable()) FThread.join();
  }
  void Disparar(std::function<bool()> APronto) {
    FThread = std::thread([this, pronto = std::move(APronto)] {
      for (int i = 0; i < 400 && !pronto(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      FMomento = Clock::now();
      FProcesso.SolicitarParada();
    });
  }
  // For work nothing outside the run can see begin (an SQLite lock wait, a Python script):
  // the stop 300 ms after the action started.
  void Disparar() {
    const auto inicio = Clock::now();
    Disparar([inicio] { return Clock::now() - inicio >= std::chrono::milliseconds(300); });
  }
  // Seconds from the request until now.
  double Segundos() {
    if (FThread.joinable()) FThread.join();
    return std::chrono::duration<double>(Clock::now() - FMomento).count();
  }

private:
  TProcessoExecutavel& FProcesso;
  std::thread FThread;
  Clock::time_point FMomento;
};

// Whether the server runs "SELECT pg_sleep(30)" in the database ABanco.
bool DormindoNoServidor(const std::string& ABanco) {
  return Valor(IdPg, "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '" + ABanco +
                         "' AND state = 'active' AND query LIKE 'SELECT pg_sleep(30)%'") != "0";
}

struct TCasoLongo {
  const char* Nome;
  std::int64_t Id;
  const char* Longa; // runs for far longer than the test may wait
};

class ParadaDeComando : public ::testing::TestWithParam<TCasoLongo> {};

} // namespace

TEST_P(ParadaDeComando, CancelsTheStatementAndRollsTheTransactionBack) {
  const TCasoLongo& c = GetParam();
  if (c.Id != IdSQLite) VC_REQUIRE_PG();
  if (c.Id == IdPg2 || c.Id == IdMssql) CriarBancoDestino();
  TTempDir pasta;
  const std::string sqlite = pasta / "parada.db";
  Exec(c.Id, "DROP TABLE IF EXISTS parada_t", sqlite);
  Exec(c.Id, "CREATE TABLE parada_t (id INTEGER)", sqlite);

  {
    TSqlRun run(sqlite);
    run.Processo.SetIdConexao(c.Id);
    TParador parador(run.Processo);
    bool depois = false;
    run.Add<TProcessoAcaoIniciarTransacao>();
    run.Sql(c.Id, TExecutarSqlTipo::estUpdate, "INSERT INTO parada_t (id) VALUES (1)");
    run.Espiar([&](TProcessoManager&) {
      // A server shows the statement running. SQLite shows nothing to another connection:
      // its statement, started right after this action, runs for minutes, so 300 ms on
      // it is inside.
      parador.Disparar([&] {
        if (c.Id == IdPg) return DormindoNoServidor(BancoOrigem());
        if (c.Id == IdMssql) return DormindoNoServidor(BancoDestino());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
      });
    });
    run.Sql(c.Id, TExecutarSqlTipo::estUpdate, c.Longa);
    run.Add<TProcessoAcaoComitarTransacao>();
    run.Espiar([&](TProcessoManager&) { depois = true; });

    EXPECT_EQ(run.Executar(), "Execução interrompida pelo usuário.");
    EXPECT_LT(parador.Segundos(), 10.0);
    EXPECT_EQ(run.M().ErrorCode(), -1);
    EXPECT_FALSE(depois);
  } // the run's connections close here: what was left open would be committed now
  EXPECT_EQ(Valor(c.Id, "SELECT COUNT(*) FROM parada_t", sqlite), "0");
}

INSTANTIATE_TEST_SUITE_P(
    BackEnds, ParadaDeComando,
    ::testing::Values(TCasoLongo{"PostgreSQL", IdPg, "SELECT pg_sleep(30)"},
                      TCasoLongo{"ODBC", IdMssql, "SELECT pg_sleep(30)"},
                      TCasoLongo{"SQLite", IdSQLite,
                                 "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                 "WHERE x < 5000000000) "
                                 "SELECT MAX(x) FROM c"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Nome); });

TEST(ParadaDeTransferencia, SlowHttpAnswerIsAbandoned) {
  TTestHttpServer servidor;
  std::atomic<bool> atendendo{false};
  servidor.On("/lento", [&](const httplib::Request&, httplib::Response& res) {
    atendendo = true;
    for (int i = 0; i < 3000 && !servidor.Stopping(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.set_content("tarde", "text/plain");
  });
  const std::string base = servidor.Start();
  // Without a read limit (a plain transfer) and with one far above the test's patience.
  for (int limite : {0, 60000}) {
    TSqlRun run;
    TParador parador(run.Processo);
    run.Espiar([&](TProcessoManager&) {
      atendendo = false;
      parador.Disparar([&] { return atendendo.load(); }); // the request reached the server
      THttpClient cliente;
      cliente.SetReadTimeout(limite);
      cliente.Get(base + "/lento");
    });
    EXPECT_EQ(run.Executar(), "Execução interrompida pelo usuário.") << limite;
    EXPECT_LT(parador.Segundos(), 10.0) << limite;
  }
  servidor.Stop();
}

TEST(ParadaDeTransferencia, SftpUploadEndsBetweenBlocks) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TTempDir dir;
  TSFTPClient cliente;
  cliente.SetHost(Ssh("HOST"));
  cliente.SetPort(SshPort());
  cliente.SetUserName(Ssh("USER"));
  cliente.SetPassword(Ssh("PASSWORD"));
  cliente.SetKnownHostsFile(dir / "known_hosts");
  TSolicitacaoParada parada;
  TEscopoParada escopo(&parada); // as the executor binds it for a run
  int blocos = 0;
  cliente.SetOnTransferProgress(
      [&](TSSH2Client&, const std::string&, std::uint64_t, std::uint64_t) {
        if (++blocos == 2) parada.Solicitar();
      });
  cliente.Connect(".");
  ASSERT_TRUE(cliente.Connected());
  const std::string nome = NomeRemoto("parada");
  const std::string dados = BytesDeTeste(10 * 32767);
  std::istringstream origem(dados);
  EXPECT_THROW(cliente.Put(origem, nome, true), EExecucaoInterrompida);
  EXPECT_EQ(blocos, 2);
  EXPECT_LT(ReadFileBytes(NoServidor(nome)).size(), dados.size());
}

// A statement waiting for a lock that another connection holds gives way to the stop at
// once, not at the end of its BusyTimeout (10 s).
TEST(ParadaDeEspera, SQLiteLockHeldElsewhere) {
  TTempDir pasta;
  const std::string arquivo = pasta / "bloqueio.db";
  Exec(IdSQLite, "CREATE TABLE bloqueio_t (id INTEGER)", arquivo);
  sqlite3* outra = nullptr;
  ASSERT_EQ(sqlite3_open(arquivo.c_str(), &outra), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(outra, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    TSqlRun run(arquivo);
    run.Processo.SetIdConexao(IdSQLite);
    TParador parador(run.Processo);
    run.Espiar([&](TProcessoManager&) { parador.Disparar(); });
    run.Sql(IdSQLite, TExecutarSqlTipo::estUpdate, "INSERT INTO bloqueio_t (id) VALUES (1)");
    EXPECT_EQ(run.Executar(), "Execução interrompida pelo usuário.");
    EXPECT_LT(parador.Segundos(), 5.0);
  }
  sqlite3_exec(outra, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(outra);
}

// A Python script is interrupted (KeyboardInterrupt) and the run ends as stopped, whether
// it sleeps or computes, and from a thread other than the one that first ran Python (the
// desktop runs each process on a thread of its own). The next script runs as usual.
TEST(ParadaDeEspera, PythonScriptIsInterrupted) {
  for (const char* script : {"import time\ntime.sleep(30)\n", "while True:\n    pass\n"}) {
    std::thread([&] {
      TSqlRun run;
      TParador parador(run.Processo);
      run.Espiar([&](TProcessoManager&) { parador.Disparar(); });
      run.Add<TProcessoAcaoPythonScript>().SetScript(script);
      EXPECT_EQ(run.Executar(), "Execução interrompida pelo usuário.") << script;
      EXPECT_LT(parador.Segundos(), 10.0) << script;
    }).join();
    TSqlRun depois;
    depois.Add<TProcessoAcaoPythonScript>().SetScript("import time\ntime.sleep(0.2)\nx = 1\n");
    EXPECT_EQ(depois.Executar(), "") << script;
  }
}

// An SSH server that stalls the handshake (silent, or silent after its banner): a stop
// ends the connect at once; without one, the session time-out ends it with an error that
// names the server.
TEST(ParadaDeEspera, StalledSshHandshake) {
  for (const char* modo : {"ssh-mudo", "ssh-banner"}) {
    TFaultPeer peer(modo);
    {
      TSFTPClient cliente;
      cliente.SetHost("127.0.0.1");
      cliente.SetPort(peer.Port());
      cliente.SetUserName("u");
      cliente.SetPassword("p");
      TSolicitacaoParada parada;
      TEscopoParada escopo(&parada);
      std::thread parador([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        parada.Solicitar();
      });
      const auto inicio = Clock::now();
      EXPECT_THROW(cliente.Connect("."), EExecucaoInterrompida) << modo;
      parador.join();
      EXPECT_LT(Clock::now() - inicio, std::chrono::seconds(5)) << modo;
    }
    TPastaAtual pasta;
    WriteFileBytes(pasta / "VarentimConnect.ini", "[TRANSMITIR]\r\nTIMEOUT=1500\r\n");
    TProcessoExecutavel p;
    TProcessoManager m(&p);
    m.SetServicos(vc::test::ServicosDeTeste());
    const auto inicio = Clock::now();
    try {
      TransmitirSFTP("127.0.0.1", peer.Port(), "u", "p", "", "", "x.txt", "x", m);
      ADD_FAILURE() << modo << ": no error";
    } catch (const std::exception& e) {
      EXPECT_NE(ExceptionMessage(e).find("servidor SFTP 127.0.0.1:" + std::to_string(peer.Port())),
                std::string::npos)
          << ExceptionMessage(e);
    }
    EXPECT_LT(Clock::now() - inicio, std::chrono::seconds(10)) << modo;
  }
}
