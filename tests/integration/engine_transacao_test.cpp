// Explicit transactions of a run against a real PostgreSQL server.

#include <gtest/gtest.h>

#include <unistd.h>

#include "TestAmbiente.h"
#include "TestProcessos.h"
#include "TestSupport.h"
#include "db/uDatabase.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"

using namespace vc;

namespace {

// Every connection in these tests uses this one definition, both the observer FOutra and each
// connection the run's factory opens. So the observer is always a separate session on the same
// database and sees only committed rows.
TDbDefinition Definicao() {
  TDbDefinition def;
  def.Name = "engine_pg";
  def.SetParam("DriverID", "PG");
  def.SetParam("Server", test::ServiceValue("PG_HOST"));
  def.SetParam("Port", test::ServiceValue("PG_PORT"));
  def.SetParam("Database", test::ServiceValue("PG_DATABASE"));
  def.SetParam("User_Name", test::ServiceValue("PG_USER"));
  return def;
}

// An action that runs its body (SQL on the run's connections) inside the run.
class TAcaoSql : public TProcessoAcao {
public:
  // Wraps any callable as an action of type patExecutarSQL, so a test can put arbitrary code among
  // the engine's own actions and run it at that point of the run.
  explicit TAcaoSql(std::function<void(TProcessoManager&)> ACorpo)
      : TProcessoAcao(TProcessoAcaoTipo::patExecutarSQL), FCorpo(std::move(ACorpo)) {}
  std::string Descricao() const override { return "sql"; }
  void Executar(TProcessoManager& AProcessoManager) override { FCorpo(AProcessoManager); }
  // The clone copies the std::function, so it shares any by-reference captures (test locals, the
  // fixture's this) with the original.
  std::unique_ptr<TProcessoAcao> Clone() const override {
    return std::make_unique<TAcaoSql>(FCorpo);
  }

private:
  std::function<void(TProcessoManager&)> FCorpo;
};

class EngineTransacao : public ::testing::Test {
protected:
  void SetUp() override {
    VC_REQUIRE_SERVICE("PG_PORT");
    // The process id in the table name keeps concurrent test processes on the same database apart.
    // The DROP first clears a table an earlier aborted run may have left.
    FTabela = "engine_tx_" + std::to_string(::getpid());
    FOutra = TDbConnection::Open(Definicao());
    FOutra->ExecSQL("DROP TABLE IF EXISTS " + FTabela);
    FOutra->ExecSQL("CREATE TABLE " + FTabela + " (n integer)");
  }
  void TearDown() override {
    // The table is dropped only if the observing connection was opened.
    if (FOutra) FOutra->ExecSQL("DROP TABLE IF EXISTS " + FTabela);
  }

  // Rows of the table as another session sees them (committed rows only).
  std::int64_t Visiveis() {
    auto q = FOutra->CreateQuery("SELECT count(*) FROM " + FTabela);
    q->Open();
    return q->Fields(0).AsInteger();
  }
  // Actions run in the order they are appended, so the order of Sql, Insere and Add calls is the
  // order of the run.
  void Sql(std::function<void(TProcessoManager&)> ACorpo) {
    FProcesso->Acoes().push_back(std::make_unique<TAcaoSql>(std::move(ACorpo)));
  }
  template <typename T> void Add() { test::AcrescentarAcao<T>(*FProcesso); }
  void Insere() {
    Sql([this](TProcessoManager& m) {
      // Insere and Txid both ask for GetConexao(-1), so they act on the same run connection and
      // its open transaction.
      m.GetConexao(-1).ExecSQL("INSERT INTO " + FTabela + " VALUES (1)");
    });
  }
  std::string Txid(TProcessoManager& m) {
    // txid_current() reports the id of the transaction the connection is in, so two equal results
    // mean both statements ran in one database transaction.
    auto q = m.GetConexao(-1).CreateQuery("SELECT txid_current()");
    q->Open();
    return q->Fields(0).AsString();
  }
  // Runs the process, then frees the run context and the runnable process.
  std::int32_t Executa() {
    // The factory ignores the id it is given and opens a fresh connection to the same database.
    FProcesso->SetConnectionFactory([](std::int64_t) { return TDbConnection::Open(Definicao()); });
    std::int32_t codigo;
    {
      // The inner scope destroys the manager, where an open transaction is committed or rolled
      // back, before FProcesso is freed. That way the tests' checks after Executa see the final
      // state.
      TProcessoManager m(FProcesso.get());
      m.SetServicos(vc::test::ServicosDeTeste());
      FProcesso->Executar(m);
      codigo = m.ErrorCode();
    }
    FProcesso.reset();
    return codigo;
  }

  std::string FTabela;
  std::unique_ptr<TDbConnection> FOutra;
  std::unique_ptr<TProcessoExecutavel> FProcesso =
      test::TProcessoTeste("EngineTransacao").Conexao(5).SemEmail().Criar<TProcessoExecutavel>();
};

} // namespace

// Starts nest: the first commit only closes the inner start, so tx1 equals tx2 and the observer
// still sees 0 rows. The second commit really commits, giving 2 visible rows and a new txid. A
// third commit with nothing open must not fail the run.
TEST_F(EngineTransacao, TwoStartsAndTwoCommitsAreOneDatabaseTransaction) {
  std::string tx1, tx2, tx3;
  std::int64_t antesDoSegundoCommit = -1, depois = -1;
  Add<TProcessoAcaoIniciarTransacao>();
  Add<TProcessoAcaoIniciarTransacao>();
  Insere();
  Sql([&](TProcessoManager& m) { tx1 = Txid(m); });
  Add<TProcessoAcaoComitarTransacao>();
  Insere();
  Sql([&](TProcessoManager& m) {
    tx2 = Txid(m);
    antesDoSegundoCommit = Visiveis();
  });
  Add<TProcessoAcaoComitarTransacao>();
  Sql([&](TProcessoManager& m) {
    depois = Visiveis();
    tx3 = Txid(m);
  });
  Add<TProcessoAcaoComitarTransacao>(); // a third commit does nothing
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(tx1, tx2);
  EXPECT_NE(tx2, tx3);
  EXPECT_EQ(antesDoSegundoCommit, 0);
  EXPECT_EQ(depois, 2);
}

TEST_F(EngineTransacao, FailedRunRollsBackItsOpenTransaction) {
  Add<TProcessoAcaoIniciarTransacao>();
  Insere();
  Sql([](TProcessoManager&) { throw Exception("falha no meio"); });
  // The throw makes the run fail with error code -1, and the open transaction with the insert is
  // rolled back.
  EXPECT_EQ(Executa(), -1);
  EXPECT_EQ(Visiveis(), 0);
}

TEST_F(EngineTransacao, SuccessfulRunWithoutCommitIsCommittedOnClose) {
  Add<TProcessoAcaoIniciarTransacao>();
  Insere();
  // Inside the run the insert is still uncommitted. It becomes visible only once the manager is
  // closed on success.
  Sql([this](TProcessoManager&) { EXPECT_EQ(Visiveis(), 0); });
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(Visiveis(), 1);
}

TEST_F(EngineTransacao, QueryParametersFromVariablesAndLoopDate) {
  TDateTime data = 0;
  std::string cliente;
  Sql([&](TProcessoManager& m) {
    m.SetDataLoop(EncodeDate(2024, 1, 31));
    // The variable is set as CLIENTE but bound as :cliente. The test expects "42", so the
    // parameter name must match the variable regardless of case; :DTLOOP takes the loop date.
    m.SetVariavel("CLIENTE", "42");
    auto q =
        m.GetConexao(-1).CreateQuery("SELECT CAST(:DTLOOP AS timestamp), CAST(:cliente AS text)");
    m.SetQueryParameters(*q);
    q->Open();
    data = q->Fields(0).AsDateTime();
    cliente = q->Fields(1).AsString();
  });
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(data, EncodeDate(2024, 1, 31));
  EXPECT_EQ(cliente, "42");
}
