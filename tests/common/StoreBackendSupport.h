#pragma once
// The store's tests run on both back ends: SQLite (the file of the test's folder) and
// PostgreSQL (a schema of its own in a database made for the test program on the test
// server, both dropped at the end). TStoreBackend is the test's store on the chosen one.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StoreTestSupport.h"
#include "db/uDatabase.h"
#include "store/ubSession.h"

namespace vc::test {

enum class TBackendTeste { btSQLite, btPostgres };

// "SQLite" / "PostgreSQL", for the parameterised tests' names.
std::string NomeBackendTeste(const ::testing::TestParamInfo<TBackendTeste>& AInfo);

// A libpq URI of the test server's database made for this program (made on the first call,
// dropped when the program ends); ASchema: the connections' search path.
std::string UrlPostgresTeste(const std::string& ASchema = {});

// Both back ends, to instantiate a parameterised suite with.
#define VC_STORE_BACKENDS(Suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                        \
                           ::testing::Values(::vc::test::TBackendTeste::btSQLite,                  \
                                             ::vc::test::TBackendTeste::btPostgres),               \
                           ::vc::test::NomeBackendTeste)

// The test's store on one back end, in a fresh current folder. On PostgreSQL the test is
// skipped (failed under scripts/test) when the server is not running: call Pronto() first.
class TStoreBackend {
public:
  explicit TStoreBackend(TBackendTeste ABackend);
  ~TStoreBackend();
  TStoreBackend(const TStoreBackend&) = delete;
  TStoreBackend& operator=(const TStoreBackend&) = delete;

  bool Postgres() const { return FBackend == TBackendTeste::btPostgres; }
  // The store's URL on PostgreSQL ("" on SQLite).
  const std::string& Url() const { return FUrl; }
  const TStoreDir& Dir() const { return FDir; }
  // A plain connection to the store (foreign keys on for SQLite), schema as found.
  std::unique_ptr<TDbConnection> Abrir() const;
  // The store itself (the folder's SQLite file, or the PostgreSQL schema).
  std::shared_ptr<TStore> Store() const;
  // Points a session at this store.
  void Configurar(TSession& ASessao) const;

private:
  TBackendTeste FBackend;
  TStoreDir FDir;
  std::string FSchema;
  std::string FUrl;
};

} // namespace vc::test

// Skips (or fails under scripts/test) a PostgreSQL case when the server is not running.
#define VC_STORE_BACKEND_PRONTO(Backend)                                                           \
  do {                                                                                             \
    if ((Backend) == ::vc::test::TBackendTeste::btPostgres) VC_REQUIRE_SERVICE("PG_PORT");         \
  } while (0)
