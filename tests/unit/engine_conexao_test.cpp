/*
 * Tests how a run opens and reuses database connections and how transaction actions reach the
 * database. TRunConexao gives the process a factory that records each requested id in Aberturas
 * and hands out fake connections that all log into the same TDriverLog. The tests read its Starts,
 * Commits and Rollbacks counters. Actions are queued on the process, Executar runs them, and the
 * error code and message are then read from the run's manager, M().
 */
#include <gtest/gtest.h>

#include "engine_support.h"

using namespace vc;
using vc::test::TAcaoTeste;
using vc::test::TDriverLog;
using vc::test::TLogCapture;
using vc::test::TRun;

namespace {

// A run whose connections are fake ones recording what reaches the database.
struct TRunConexao : TRun {
  // The factory lambda reads this member when it is called, not when it is built, so a test may
  // point it at its own log before Executar and keep the counters after the run is destroyed.
  std::shared_ptr<TDriverLog> Db = std::make_shared<TDriverLog>();
  std::vector<std::int64_t> Aberturas;
  TRunConexao() {
    // Id 7301 becomes the process's own connection, which a request for -1 resolves to in the
    // first test.
    Processo.SetIdConexao(7301);
    Processo.SetConnectionFactory([this](std::int64_t AId) {
      Aberturas.push_back(AId);
      return test::FakeConnection(Db);
    });
  }
  // Appends an action that throws, so the run fails at that point with ErrorCode -1.
  void Falha() {
    Processo.Acoes().push_back(std::make_unique<TAcaoTeste>(
        [](TProcessoManager&) -> void { throw Exception("falhou de propósito"); }));
  }
};

} // namespace

TEST(ProcessoConexao, EachNamedConnectionOpensOncePerRun) {
  TLogCapture log(TLogLevel::llInfo);
  TRunConexao run;
  std::vector<TDbConnection*> vistas;
  // -1 and both 7301 requests return one object, so only two connections open and Aberturas is
  // {7301, 7302}; each of the three lookups of 7301 logs its id at INFO, giving a count of 3.
  for (std::int64_t id : {7301, -1, 7301, 7302})
    run.Processo.Acoes().push_back(std::make_unique<TAcaoTeste>(
        [&vistas, id](TProcessoManager& m) { vistas.push_back(&m.GetConexao(id)); }));
  run.Executar();
  EXPECT_EQ(run.M().ErrorMessage(), "");
  EXPECT_EQ(run.Aberturas, (std::vector<std::int64_t>{7301, 7302}));
  ASSERT_EQ(vistas.size(), 4u);
  EXPECT_TRUE(vistas[0] == vistas[1] && vistas[1] == vistas[2]);
  EXPECT_NE(vistas[0], vistas[3]);
  EXPECT_EQ(log.Conta("[INFO]: IdConexao: 7301"), 3);
  EXPECT_EQ(log.Conta("[INFO]: IdConexao: 7302"), 1);
}

TEST(ProcessoConexao, RunEnvironmentsFactoryAndItsAbsence) {
  auto db = std::make_shared<TDriverLog>();
  int aberturas = 0;
  TServicosExecucao servicos = test::ServicosDeTeste();
  // The factory counts its calls; the block below shows that the services set on a run's manager
  // supply it when the process has none.
  servicos.ConnectionFactory = [&](std::int64_t) {
    ++aberturas;
    return test::FakeConnection(db);
  };
  {
    TRun run;
    run.Add<TProcessoAcaoIniciarTransacao>();
    run.M().SetServicos(servicos);
    run.Executar();
    EXPECT_EQ(run.M().ErrorMessage(), "");
  }
  EXPECT_EQ(aberturas, 1);
  // This second run gets no services, so starting a transaction fails with the configuration
  // message.
  TRun run;
  run.Add<TProcessoAcaoIniciarTransacao>();
  run.Executar();
  EXPECT_EQ(run.M().ErrorMessage(), "Abertura de conexões de banco de dados não configurada.");
}

TEST(ProcessoConexao, NestedStartsAndCommitsReachTheDatabaseOnce) {
  TRunConexao run;
  run.Add<TProcessoAcaoComitarTransacao>(); // nothing open: nothing happens
  run.Add<TProcessoAcaoIniciarTransacao>();
  run.Add<TProcessoAcaoIniciarTransacao>();
  run.Add<TProcessoAcaoComitarTransacao>();
  // Two starts and one commit leave the outer transaction open: only the first start reached the
  // database and the inner commit sent nothing.
  run.Processo.Acoes().push_back(std::make_unique<TAcaoTeste>([&](TProcessoManager& m) {
    EXPECT_EQ(run.Db->Starts, 1);
    EXPECT_EQ(run.Db->Commits, 0);
    EXPECT_TRUE(m.IsInTransaction());
  }));
  // This commit closes the outer transaction, the only commit to reach the database; the next one
  // finds nothing open.
  run.Add<TProcessoAcaoComitarTransacao>();
  run.Add<TProcessoAcaoComitarTransacao>();
  run.Executar();
  EXPECT_EQ(run.M().ErrorMessage(), "");
  EXPECT_EQ(run.Db->Starts, 1);
  EXPECT_EQ(run.Db->Commits, 1);
  EXPECT_FALSE(run.M().IsInTransaction());
}

TEST(ProcessoConexao, OpenTransactionOfAFailedRunIsRolledBack) {
  struct Caso {
    bool falha;
    int commits, rollbacks;
  };
  for (const Caso c : {Caso{true, 0, 1}, Caso{false, 1, 0}}) {
    auto db = std::make_shared<TDriverLog>();
    {
      TRunConexao run;
      // Swapping in the outer log keeps the counters readable after the run is destroyed at the
      // end of the block.
      run.Db = db;
      run.Add<TProcessoAcaoIniciarTransacao>();
      if (c.falha) run.Falha();
      run.Executar();
      EXPECT_EQ(run.M().ErrorCode(), c.falha ? -1 : 0);
      run.Manager.reset(); // the run context goes first, then the runnable process
    }
    // A successful run that never commits is committed when its connection closes.
    EXPECT_EQ(db->Starts, 1);
    EXPECT_EQ(db->Commits, c.commits) << c.falha;
    EXPECT_EQ(db->Rollbacks, c.rollbacks) << c.falha;
  }
}
