// Loading the stored configuration: TProcessoDAO::Select over a database of 300 processes
// with 20 actions each (one action read for all processes, LEFT JOIN of the 10 detail tables)
// against, measured in the same run, the same rows read straight through the sqlite3 C API
// in one joined query (the least any loader has to do).
// Also the stored-password decoding with the key file read per call against the same
// decryption with the passphrase in hand.
// With a PostgreSQL server (VC_BENCH_PG_URL, a libpq URI; else the test server of
// $VC_SERVICES_DIR/services.env), the same load from a PostgreSQL store against the same
// joined read through libpq, and the start of a one-action run (the session's load) on the
// shared store against the same start on the SQLite file.
// Usage: bench_store_load [processes] [repetitions]

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestProcessos.h"
#include "base/uSecretKeys.h"
#include "base/ubEncryptUtils.h"
#include "store/ubProcessoDAO.h"
#include "store/ubSQLiteMigration.h"
#include "store/ubSession.h"
#include "store/ubStore.h"
#include "TestServices.h"

using namespace vc;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void Fill(TDbConnection& AConn, int AProcessos) {
  AConn.ExecSQL("INSERT INTO CONNECTION(NAME) VALUES ('Principal')");
  AConn.StartTransaction();
  for (int p = 0; p < AProcessos; ++p) {
    test::TProcessoTeste LProcesso("Processo " + std::to_string(p));
    LProcesso.Conexao(1);
    for (int a = 0; a < 20; ++a) {
      if (a % 4 == 0)
        LProcesso.Sql(1, TExecutarSqlTipo::estUpdate,
                      "select * from vendas where dia = :dia and loja = :loja");
      else if (a % 4 == 1)
        LProcesso.Log("passo %dia%");
      else if (a % 4 == 2)
        LProcesso.Acao<TProcessoAcaoRequisicaoHTTP>([](auto& h) {
          h.SetUrl("https://api.example/v1/pedidos");
          h.SetCustomHeader({{"Accept", "application/json"}, {"X-Loja", "12"}});
        });
      else
        LProcesso.SetarVariavel("dia", "2026-01-01");
    }
    TProcessoDAO(AConn).Insert(*LProcesso.Criar());
  }
  AConn.Commit();
}

// Every process row, then every action row with its detail columns in one joined query.
size_t RawRead(const std::string& AArquivo) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(AArquivo.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  size_t LBytes = 0;
  auto Ler = [&](const std::string& ASql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ASql.c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        if (t) LBytes += std::string(reinterpret_cast<const char*>(t)).size();
      }
    sqlite3_finalize(st);
  };
  Ler("SELECT * FROM PROCESS");
  std::string LSql = ProcessoAcaoSelectSql();
  LSql = LSql.substr(0, LSql.find(" WHERE ")) +
         " ORDER BY PROCESSACTION.IDPROCESS, PROCESSACTION.NRORDER";
  Ler(LSql);
  sqlite3_close(db);
  return LBytes;
}

// The same joined read through libpq (text results, every value touched).
size_t RawReadPg(const std::string& AUrl) {
  PGconn* c = PQconnectdb(AUrl.c_str());
  size_t LBytes = 0;
  auto Ler = [&](const std::string& ASql) {
    PGresult* r = PQexec(c, ASql.c_str());
    for (int i = 0; i < PQntuples(r); ++i)
      for (int j = 0; j < PQnfields(r); ++j)
        LBytes += std::string(PQgetvalue(r, i, j), PQgetlength(r, i, j)).size();
    PQclear(r);
  };
  Ler("SELECT * FROM PROCESS ORDER BY ID");
  Ler(ProcessoAcoesTodasSql());
  PQfinish(c);
  return LBytes;
}

// A libpq URI of the PostgreSQL server to measure on; "" when there is none.
std::string UrlServidor() {
  if (const char* u = std::getenv("VC_BENCH_PG_URL"); u && *u) return u;
  const std::string host = vc::test::ServiceValue("PG_HOST");
  const std::string port = vc::test::ServiceValue("PG_PORT");
  const std::string user = vc::test::ServiceValue("PG_USER");
  const std::string db = vc::test::ServiceValue("PG_DATABASE");
  return port.empty() ? "" : "postgresql://" + user + "@" + host + ":" + port + "/" + db;
}

// Median seconds of a session's load (the start of a run) on a store ("" for the SQLite file).
double Partida(const std::string& AUrl, int ARepeticoes) {
  std::vector<double> t;
  for (int r = 0; r < ARepeticoes; ++r) {
    auto t0 = Clock::now();
    {
      TSession s;
      s.SetDatabaseUrl(AUrl);
      s.Load();
    }
    t.push_back(Seconds(t0, Clock::now()));
  }
  return vc::test::Mediana(t);
}

void MedirPostgres(int AProcessos, int ARepeticoes, double ARawSQLite) {
  const std::string LServidor = UrlServidor();
  if (LServidor.empty()) {
    std::printf("PostgreSQL: no server (VC_BENCH_PG_URL unset, no test services); skipped\n");
    return;
  }
  const std::string LSchema = "vc_bench_" + std::to_string(getpid());
  const std::string LSep = LServidor.find('?') == std::string::npos ? "?" : "&";
  const std::string LUrl = LServidor + LSep + "options=-csearch_path%3D" + LSchema;
  AbrirStoreConfigurado(LServidor)->Conectar()->ExecSQL("CREATE SCHEMA " + LSchema);
  {
    const auto LStore = AbrirStoreConfigurado(LUrl);
    auto LConn = LStore->Conectar();
    TDatabaseMigration(*LStore, *LConn).ExecutarTroca();
    Fill(*LConn, AProcessos);
    std::vector<double> LDao, LRaw;
    size_t LAcoes = 0;
    for (int r = 0; r < ARepeticoes; ++r) {
      auto t0 = Clock::now();
      auto LLista = TProcessoDAO(*LConn).Select();
      LDao.push_back(Seconds(t0, Clock::now()));
      LAcoes = 0;
      for (const auto& p : *LLista)
        LAcoes += p->Acoes().size();
      t0 = Clock::now();
      RawReadPg(LUrl);
      LRaw.push_back(Seconds(t0, Clock::now()));
    }
    std::printf("load %d processes / %zu actions from PostgreSQL: TProcessoDAO::Select %.1f ms, "
                "raw libpq joined read "
                "%.1f ms, ratio %.2f (target <= 1.5); against the raw SQLite read %.2f\n",
                AProcessos, LAcoes, vc::test::Mediana(LDao) * 1e3, vc::test::Mediana(LRaw) * 1e3,
                vc::test::Mediana(LDao) / vc::test::Mediana(LRaw), vc::test::Mediana(LDao) / ARawSQLite);
    // Stores of one process with one action each, for the start of a run.
    LConn->ExecSQL("DELETE FROM PROCESSACTION WHERE IDPROCESS > 1 OR NRORDER > 0");
    LConn->ExecSQL("DELETE FROM PROCESS WHERE ID > 1");
  }
  {
    auto LLite = TDbConnection::OpenSQLite("DriverID=SQLite;Database=./VarentimConnect.db");
    LLite->ExecSQL("PRAGMA foreign_keys = On");
    LLite->ExecSQL("DELETE FROM PROCESSACTION WHERE IDPROCESS > 1 OR NRORDER > 0");
    LLite->ExecSQL("DELETE FROM PROCESS WHERE ID > 1");
  }
  const double LPartidaSQLite = Partida("", ARepeticoes);
  const double LPartidaPg = Partida(LUrl, ARepeticoes);
  std::printf("start of a one-action run (session load): SQLite %.2f ms, shared PostgreSQL store "
              "%.2f ms, ratio %.2f "
              "(target <= 2)\n",
              LPartidaSQLite * 1e3, LPartidaPg * 1e3, LPartidaPg / LPartidaSQLite);
  AbrirStoreConfigurado(LServidor)->Conectar()->ExecSQL("DROP SCHEMA " + LSchema + " CASCADE");
}

} // namespace

int main(int argc, char** argv) {
  const int LProcessos = argc > 1 ? std::atoi(argv[1]) : 300;
  const int LRepeticoes = argc > 2 ? std::atoi(argv[2]) : 7;
  const auto LAnterior = std::filesystem::current_path();
  const auto LPasta =
      std::filesystem::temp_directory_path() / ("vc-bench-store-" + std::to_string(getpid()));
  std::filesystem::create_directories(LPasta);
  std::filesystem::current_path(LPasta);
  {
    auto LConn = TDbConnection::OpenSQLite("DriverID=SQLite;Database=./VarentimConnect.db");
    TDatabaseMigration(*AbrirStoreConfigurado(std::string()), *LConn).ExecutarTroca();
    Fill(*LConn, LProcessos);

    std::vector<double> LDao, LRaw;
    size_t LAcoes = 0;
    for (int r = 0; r < LRepeticoes; ++r) {
      auto t0 = Clock::now();
      auto LLista = TProcessoDAO(*LConn).Select();
      LDao.push_back(Seconds(t0, Clock::now()));
      LAcoes = 0;
      for (const auto& p : *LLista)
        LAcoes += p->Acoes().size();
      t0 = Clock::now();
      RawRead((LPasta / "VarentimConnect.db").string());
      LRaw.push_back(Seconds(t0, Clock::now()));
    }
    std::printf("load %d processes / %zu actions: TProcessoDAO::Select %.1f ms, raw sqlite3 joined "
                "read %.1f ms, "
                "ratio %.2f (target <= 1.30)\n",
                LProcessos, LAcoes, vc::test::Mediana(LDao) * 1e3, vc::test::Mediana(LRaw) * 1e3,
                vc::test::Mediana(LDao) / vc::test::Mediana(LRaw));

    const std::string LStored = TEncryptUtils::Encrypt("senha do servidor");
    const std::string LChave = TSecretKeys::DatabasePassphrase(false);
    const int N = 2000;
    auto t0 = Clock::now();
    for (int i = 0; i < N; ++i)
      TEncryptUtils::Decrypt(LStored);
    const double LComArquivo = Seconds(t0, Clock::now());
    t0 = Clock::now();
    for (int i = 0; i < N; ++i)
      TEncryptUtils::Decrypt(LStored, LChave);
    const double LSemArquivo = Seconds(t0, Clock::now());
    std::printf("stored-password decode: %.1f us with the key file read per call, %.1f us with the "
                "passphrase "
                "in hand, ratio %.2f\n",
                LComArquivo / N * 1e6, LSemArquivo / N * 1e6, LComArquivo / LSemArquivo);
    MedirPostgres(LProcessos, LRepeticoes, vc::test::Mediana(LRaw));
  }
  std::filesystem::current_path(LAnterior);
  std::filesystem::remove_all(LPasta);
  return 0;
}
