// Every operation of the store interface behaves the same on both implementations: SQLite in
// the test's folder and PostgreSQL in a schema of the test server.
#include <gtest/gtest.h>

#include <unistd.h>

#include "StoreBackendSupport.h"
#include "base/uIniFileReader.h"
#include "db/uDbSqlParser.h"
#include "store/ubStore.h"

using namespace vc;
using vc::test::Consulta;
using vc::test::TBackendTeste;
using vc::test::TStoreBackend;

namespace {

// Each test gets a new store and an ITEM table. The table is written in SQLite form and passed
// through DDL for the back end under test. The second argument names NRGRANDE, the column the
// first test fills with 9000000000, which is beyond the 32-bit range.
class StoreContratoTest : public ::testing::TestWithParam<TBackendTeste> {
protected:
  void SetUp() override {
    VC_STORE_BACKEND_PRONTO(GetParam());
    FBackend = std::make_unique<TStoreBackend>(GetParam());
    FStore = FBackend->Store();
    FConn = FStore->Conectar();
    FConn->ExecSQL(FStore->DDL("CREATE TABLE ITEM (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "DSNOME TEXT NOT NULL, NRGRANDE INTEGER)",
                               {"NRGRANDE"}));
  }
  void TearDown() override {
    // Released in the reverse order of SetUp: the connection goes before the store that opened it,
    // and the store goes before the backend it came from.
    FConn.reset();
    FStore.reset();
    FBackend.reset();
  }
  void Inserir(const std::string& ANome) {
    auto q = FConn->CreateQuery("INSERT INTO ITEM (DSNOME) VALUES (:N)");
    q->Params(0).SetAsString(ANome);
    q->ExecSQL();
  }
  std::unique_ptr<TStoreBackend> FBackend;
  std::shared_ptr<TStore> FStore;
  std::unique_ptr<TDbConnection> FConn;
};
VC_STORE_BACKENDS(StoreContratoTest);

} // namespace

// Traced: "a" and "b" take ids 1 and 2, and a copied row is inserted with id 40. After
// AjustarIdentidades the next generated id is 41, not 3, so later inserts cannot collide with
// copied ids.
TEST_P(StoreContratoTest, AnAutoincrementKeyGivesNewIdsThatContinueAfterGivenOnes) {
  Inserir("a");
  EXPECT_EQ(FConn->LastInsertId(), 1);
  Inserir("b");
  EXPECT_EQ(FConn->LastInsertId(), 2);
  // Rows copied with their own ids, then the identities realigned.
  FConn->ExecSQL("INSERT INTO ITEM (ID, DSNOME, NRGRANDE) VALUES (40, 'c', 9000000000)");
  // Must run after the explicit-id insert and before the next generated id is needed. Without it,
  // an identity that does not follow given ids would go on from 2.
  FStore->AjustarIdentidades(*FConn);
  Inserir("d");
  EXPECT_EQ(FConn->LastInsertId(), 41);
  EXPECT_EQ(Consulta(*FConn, "SELECT ID, NRGRANDE FROM ITEM WHERE ID >= 40 ORDER BY ID"),
            "40,9000000000;41,NULL;");
  // The table was created as ITEM, so a lookup with "item" also checks that the name is matched
  // without regard to case.
  EXPECT_TRUE(FStore->TabelaExiste(*FConn, "item", ""));
  EXPECT_FALSE(FStore->TabelaExiste(*FConn, "NENHUMA", ""));
  const auto tabelas = FStore->Tabelas(*FConn);
  EXPECT_NE(std::find_if(tabelas.begin(), tabelas.end(),
                         [](const std::string& t) { return SameText(t, "ITEM"); }),
            tabelas.end());
}

// Names read from the catalogue are quoted whatever they hold: another program's tables in
// the store's schema, with quotes, an apostrophe and blanks in their names and keys.
TEST_P(StoreContratoTest, TablesWithQuotesAndBlanksInTheirNamesAreRealignedAndWatched) {
  // The watcher is taken before any of these tables exist, so its versions must also notice writes
  // to tables created later.
  auto vigia = FStore->Vigiar();
  for (const std::string nome : {R"(a"b)", "o'x y", R"(Caixa "Alta" 'e')"}) {
    SCOPED_TRACE(nome);
    // Both the table and its key column hold double quotes, apostrophes and blanks.
    // IdentificadorSql quotes them, and AjustarIdentidades and the watcher must quote the
    // catalogue names themselves.
    const std::string t = IdentificadorSql(nome), chave = IdentificadorSql("n\"º " + nome);
    FConn->ExecSQL(FStore->DDL("CREATE TABLE " + t + " (" + chave +
                                   " INTEGER PRIMARY KEY AUTOINCREMENT, DSNOME TEXT)",
                               {}));
    FConn->ExecSQL("INSERT INTO " + t + " (" + chave + ", DSNOME) VALUES (40, 'dada')");
    FStore->AjustarIdentidades(*FConn);
    // Versao is read just before and just after one insert, so the change between them comes from
    // that single write to the oddly named table.
    const auto antes = vigia->Versao(false);
    FConn->ExecSQL("INSERT INTO " + t + " (DSNOME) VALUES ('nova')");
    EXPECT_EQ(FConn->LastInsertId(), 41);
    const auto depois = vigia->Versao(false);
    ASSERT_TRUE(antes && depois);
    EXPECT_NE(*antes, *depois);
  }
}

TEST_P(StoreContratoTest, AWriteTransactionRollsBackAndAnotherConnectionSeesTheCommit) {
  // The insert runs inside a write transaction, so Rollback discards it and the count stays 0.
  FStore->IniciarEscrita(*FConn);
  Inserir("desfeito");
  FConn->Rollback();
  EXPECT_EQ(Consulta(*FConn, "SELECT COUNT(*) FROM ITEM"), "0;");

  auto vigia = FStore->Vigiar();
  const auto antes = vigia->Versao(false);
  ASSERT_TRUE(antes.has_value());
  // A second connection commits on its own. The watcher's version must change, and Ler must hand
  // out a connection that sees the committed row.
  auto outra = FStore->Conectar();
  FStore->IniciarEscrita(*outra);
  outra->ExecSQL("INSERT INTO ITEM (DSNOME) VALUES ('outra')");
  outra->Commit();
  const auto depois = vigia->Versao(false);
  ASSERT_TRUE(depois.has_value());
  EXPECT_NE(*antes, *depois);
  std::string lido;
  vigia->Ler([&](TDbConnection& c) { lido = Consulta(c, "SELECT DSNOME FROM ITEM"); });
  EXPECT_EQ(lido, "outra;");
}

TEST_P(StoreContratoTest, NamedLocksExcludeEachOtherAndAreFreed) {
  auto outra = FStore->Conectar();
  {
    // The lock lives until LPrimeiro leaves this block. Meanwhile the same name is refused through
    // every entry point: TentarBloquearSozinho gives nullptr and Bloquear on another connection
    // throws after its 1-unit wait.
    auto LPrimeiro = FStore->Bloquear(*FConn, "contrato", 5);
    ASSERT_TRUE(LPrimeiro);
    EXPECT_EQ(FStore->TentarBloquearSozinho("contrato"), nullptr);
    EXPECT_ANY_THROW(FStore->Bloquear(*outra, "contrato", 1));
    // Another name is free.
    EXPECT_NE(FStore->TentarBloquear(*outra, "outro"), nullptr);
  }
  // Ending the scope freed "contrato", so another connection now gets it at once.
  auto LDepois = FStore->TentarBloquear(*outra, "contrato");
  EXPECT_NE(LDepois, nullptr);
}

TEST_P(StoreContratoTest, TheLivenessMarkOfThisProgramIsAlive) {
  // Marcador returns a callable; calling it yields this program's current mark, which Vivo must
  // report as alive.
  const std::string marca = FStore->Marcador(*FConn)();
  EXPECT_FALSE(marca.empty());
  EXPECT_TRUE(FStore->Vivo(*FConn, marca));
  // A program mark of a boot that is not this one's is gone, on both.
  EXPECT_FALSE(FStore->Vivo(*FConn, "outro-boot 1 1"));
  // Descricao names the PostgreSQL server on one back end and the SQLite database file on the
  // other.
  EXPECT_NE(
      FStore->Descricao().find(FBackend->Postgres() ? "PostgreSQL em " : "VarentimConnect.db"),
      std::string::npos);
}
