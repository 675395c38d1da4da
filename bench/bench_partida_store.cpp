// The start of a one-action run on the shared store against the same start on the SQLite
// file: two instance folders with the process "Inicio" (one log line), one on its SQLite
// file, one on a PostgreSQL store (a database of its own on the test server), and the built
// VarentimConnect started on each in turn (A B A B), medians of the rounds (BENCH_ROUNDS,
// 21). Target: the shared store's start <= 2x the SQLite start.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestProcessos.h"
#include "TestProgram.h"
#include "db/uDatabase.h"
#include "engine/ubProcessoAcao.h"
#include "store/ubConnection.h"
#include "store/ubSession.h"
#include "TestServices.h"

using namespace vc;
using vc::test::RunProgram;
using vc::test::TProgramResult;
namespace fs = std::filesystem;

namespace {

// Runs the program in ACasa (VARENTIM_CONNECT_HOME) with AUrl as the store ("" for the
// file); the seconds it took. Dies when the run fails.
double Rodar(const std::string& AExe, const fs::path& ACasa, const std::string& AUrl) {
  // An empty value removes the variable from the program's environment.
  const TProgramResult r = RunProgram(
      AExe, {"-Inicio"}, ACasa.string(),
      {{{"VARENTIM_CONNECT_HOME", ACasa.string()}, {"VARENTIM_CONNECT_CONFIG_URL", AUrl}}});
  if (r.ExitCode != 0) {
    std::fprintf(stderr, "the run in %s failed (%d): %s\n", ACasa.c_str(), r.ExitCode,
                 r.Stderr.c_str());
    std::exit(1);
  }
  return r.Seconds;
}

// The folder's store (AUrl, or its SQLite file) with the connection and the process.
void Configurar(const fs::path& ACasa, const std::string& AUrl) {
  const fs::path anterior = fs::current_path();
  fs::current_path(ACasa);
  std::ofstream("VarentimConnect.ini") << "[LOG]\r\nLEVEL=4\r\n";
  {
    TSession s;
    if (!AUrl.empty()) s.SetDatabaseUrl(AUrl);
    s.Load();
    auto c = std::make_unique<TConnection>();
    c->SetName("Principal");
    s.SalvarConnection(c);
    vc::test::TProcessoTeste("Inicio").Conexao(1).Log(TAcaoLogLevel::allInfo, "início").Salvar(s);
  }
  fs::current_path(anterior);
}

} // namespace

int main() {
  const auto servicos = vc::test::ServiceValues();
  if (servicos.count("PG_PORT") == 0) {
    std::fprintf(stderr, "the test servers are not running (tests/services/start)\n");
    return 1;
  }
  const std::string servidor = "postgresql://" + servicos.at("PG_USER") + "@" +
                               servicos.at("PG_HOST") + ":" + servicos.at("PG_PORT") + "/";
  const std::string banco = "vc_bench_partida";
  {
    auto admin = TDbConnection::Open([&] {
      TDbDefinition d;
      d.SetParam("DriverID", "PG");
      d.SetParam("URL", servidor + "postgres");
      return d;
    }());
    admin->ExecSQL("DROP DATABASE IF EXISTS " + banco);
    admin->ExecSQL("CREATE DATABASE " + banco);
  }
  const std::string url = servidor + banco;
  const fs::path raiz =
      fs::temp_directory_path() / ("vc-bench-partida-" + std::to_string(::getpid()));
  const fs::path lite = raiz / "sqlite", pg = raiz / "postgres";
  fs::create_directories(lite);
  fs::create_directories(pg);
  Configurar(lite, {});
  Configurar(pg, url);

  const char* rodadas = std::getenv("BENCH_ROUNDS");
  const int n = rodadas ? std::max(1, std::atoi(rodadas)) : 21;
  std::vector<double> tLite, tPg;
  Rodar(VC_APP_PATH, lite, {}); // warm both once
  Rodar(VC_APP_PATH, pg, url);
  for (int i = 0; i < n; ++i) {
    tLite.push_back(Rodar(VC_APP_PATH, lite, {}));
    tPg.push_back(Rodar(VC_APP_PATH, pg, url));
  }
  const double a = vc::test::Mediana(tLite), b = vc::test::Mediana(tPg);
  std::printf("start of a one-action run, medians of %d alternated runs\n", n);
  std::printf("  SQLite file:       %7.1f ms\n", a * 1e3);
  std::printf("  PostgreSQL store:  %7.1f ms\n", b * 1e3);
  std::printf("  ratio              %7.2fx  (target <= 2.00x)\n", b / a);
  fs::remove_all(raiz);
  return 0;
}
