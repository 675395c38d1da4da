/*
 * Gives each store test a back end. On PostgreSQL, a database named after the process id is made
 * on first use under a mutex and dropped by a gtest environment after the last test. Each
 * TStoreBackend creates a numbered schema in it and drops that schema with CASCADE when destroyed.
 * Connections select the schema through the libpq options parameter. On SQLite FUrl stays empty
 * and Abrir falls back to AbrirBanco.
 */
#include "StoreBackendSupport.h"

#include <unistd.h>

#include <atomic>
#include <mutex>

#include "store/ubHistorico.h"

namespace vc::test {

namespace {

std::string UrlServidor(const std::string& ABanco) {
  return "postgresql://" + ServiceValue("PG_USER") + "@" + ServiceValue("PG_HOST") + ":" +
         ServiceValue("PG_PORT") + "/" + ABanco;
}

std::unique_ptr<TDbConnection> AbrirUrl(const std::string& AUrl) {
  TDbDefinition LDef;
  LDef.SetParam("DriverID", "PG");
  LDef.SetParam("URL", AUrl);
  return TDbConnection::Open(LDef);
}

std::mutex GBancoLock;
std::string GBanco; // the program's database, once made

// Drops the program's database after the last test (before static objects go).
class TAmbienteBanco : public ::testing::Environment {
public:
  void TearDown() override {
    std::lock_guard<std::mutex> LGuard(GBancoLock);
    if (GBanco.empty()) return;
    try {
      // The drop runs through a connection to PG_DATABASE, since a database cannot be dropped
      // while connected to it; FORCE ends any connections still open.
      AbrirUrl(UrlServidor(ServiceValue("PG_DATABASE")))
          ->ExecSQL("DROP DATABASE IF EXISTS " + GBanco + " WITH (FORCE)");
    } catch (...) {
      // The server may be gone already; the name carries the process id.
    }
    GBanco.clear();
  }
};
// Registering from a namespace-scope initializer activates the environment without any call from
// main.
[[maybe_unused]] ::testing::Environment* const GAmbiente =
    ::testing::AddGlobalTestEnvironment(new TAmbienteBanco);

// The program's database: made on first use.
std::string BancoPrograma() {
  std::lock_guard<std::mutex> LGuard(GBancoLock);
  if (GBanco.empty()) {
    // The process id keeps concurrent test programs apart; a leftover database with the same name
    // is dropped first.
    const std::string LNome = "vc_store_" + std::to_string(::getpid());
    auto LConn = AbrirUrl(UrlServidor(ServiceValue("PG_DATABASE")));
    LConn->ExecSQL("DROP DATABASE IF EXISTS " + LNome + " WITH (FORCE)");
    LConn->ExecSQL("CREATE DATABASE " + LNome);
    GBanco = LNome;
  }
  return GBanco;
}

} // namespace

std::string NomeBackendTeste(const ::testing::TestParamInfo<TBackendTeste>& AInfo) {
  return AInfo.param == TBackendTeste::btSQLite ? "SQLite" : "PostgreSQL";
}

std::string UrlPostgresTeste(const std::string& ASchema) {
  std::string LUrl = UrlServidor(BancoPrograma());
  // %3D encodes '=', so the server receives -csearch_path=sN and unqualified names resolve in that
  // schema.
  if (!ASchema.empty()) LUrl += "?options=-csearch_path%3D" + ASchema;
  return LUrl;
}

TStoreBackend::TStoreBackend(TBackendTeste ABackend) : FBackend(ABackend) {
  // Nothing is made when no port is configured, which leaves VC_STORE_BACKEND_PRONTO to skip the
  // test.
  if (!Postgres() || ServiceValue("PG_PORT").empty()) return;
  // The atomic counter gives distinct schema names s1, s2 and so on within the program, even when
  // backends are built from several threads.
  static std::atomic<int> LNumero{0};
  FSchema = "s" + std::to_string(++LNumero);
  FUrl = UrlPostgresTeste(FSchema);
  // The schema is created over a connection with no search path, because FUrl's schema does not
  // exist yet.
  AbrirUrl(UrlPostgresTeste())->ExecSQL("CREATE SCHEMA " + FSchema);
}

TStoreBackend::~TStoreBackend() {
  if (FSchema.empty()) return;
  // Errors are swallowed because a destructor must not throw.
  try {
    AbrirUrl(UrlPostgresTeste())->ExecSQL("DROP SCHEMA " + FSchema + " CASCADE");
  } catch (...) {
  }
}

std::unique_ptr<TDbConnection> TStoreBackend::Abrir() const {
  if (Postgres()) return AbrirUrl(FUrl);
  return AbrirBanco();
}

std::shared_ptr<TStore> TStoreBackend::Store() const {
  return AbrirStore(FUrl, TSession::ConnectionString, THistoricoBanco::ArquivoHistorico);
}

void TStoreBackend::Configurar(TSession& ASessao) const {
  if (Postgres()) ASessao.SetDatabaseUrl(FUrl);
}

} // namespace vc::test
