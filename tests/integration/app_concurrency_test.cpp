// Several scheduled runs started at the same moment in one folder: one of them migrates an
// older database while the others wait, every run succeeds, the configuration stays intact,
// every run gets its rows in the run history, one key file and one backup of the day are
// made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "StoreTestSupport.h"
#include "TestProgram.h"
#include "base/uAnsi.h"
#include "base/uDateUtils.h"
#include "store/ubSQLiteMigration.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

constexpr int KRuns = 8;

// A database at version 0.15 (before the e-mail settings move into it) holding the
// processes P1..P8, each with one log action, and the settings file of that version.
void PastaAntiga(const fs::path& ACasa) {
  const fs::path anterior = fs::current_path();
  fs::current_path(ACasa);
  {
    auto db = AbrirBanco();
    TMigracaoAte(*db, "TDatabaseMigration_0_15").ExecutarTroca();
    for (int i = 1; i <= KRuns; ++i) {
      const std::string n = std::to_string(i);
      db->ExecSQL("INSERT INTO PROCESS(ID, DSNAME, FLCOMPANY, FLCONNECTION) VALUES (" + n + ", 'P" +
                  n + "', 0, 0)");
      db->ExecSQL("INSERT INTO PROCESSACTION(ID, IDPROCESS, FLTYPE, NRORDER) VALUES (" + n + ", " +
                  n + ", 3, 0)");
      db->ExecSQL("INSERT INTO PROCESSACTIONLOG(ID, FLLEVEL, DSMESSAGE) VALUES (" + n +
                  ", 3, 'rodou %PNOME%')");
    }
  }
  std::string ini =
      ReadFileBytes(std::string(VC_FIXTURES_DIR) + "/legacy/completo/VarentimConnect.ini");
  ini.replace(ini.find("LEVEL=2"), 7, "LEVEL=7");
  WriteFileBytes("VarentimConnect.ini", ini);
  fs::current_path(anterior);
}

// Starts the runs of P1..P8 together; answers their results.
std::vector<TProgramResult> RodarJuntos(const std::string& AExe, const fs::path& AOutra) {
  std::vector<TProgramResult> r(KRuns);
  std::vector<std::thread> t;
  for (int i = 0; i < KRuns; ++i)
    t.emplace_back(
        [&, i] { r[i] = RunProgram(AExe, {"-P" + std::to_string(i + 1)}, AOutra.string()); });
  for (auto& x : t)
    x.join();
  return r;
}

std::string Valor(const fs::path& ABanco, const std::string& ASql) {
  auto db = TDbConnection::OpenSQLite("DriverID=SQLite;Database=" + ABanco.string());
  return Consulta(*db, ASql);
}

} // namespace

TEST(Concurrency, RunsStartedTogetherMigrateOnceAndAllSucceed) {
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  PastaAntiga(casa.Path());
  const std::string antes = FormatDateTime("yyyymmdd", Date());

  for (const char* rodada : {"older schema", "current schema"}) {
    SCOPED_TRACE(rodada);
    const auto r = RodarJuntos(exe, outra.Path());
    int sucesso = 0;
    for (int i = 0; i < KRuns; ++i) {
      EXPECT_EQ(r[i].ExitCode, 0) << "P" << i + 1 << ": " << r[i].Stderr;
      EXPECT_FALSE(r[i].TimedOut);
      sucesso += r[i].ExitCode == 0;
    }
    std::printf("[ figures  ] %s: %d runs started together, %d succeeded\n", rodada, KRuns,
                sucesso);
    const fs::path banco = casa.Path() / "VarentimConnect.db";
    const std::string integridade = Valor(banco, "PRAGMA integrity_check");
    std::printf("[ figures  ] %s: integrity_check %s\n", rodada, integridade.c_str());
    EXPECT_EQ(integridade, "ok;");
    EXPECT_EQ(Valor(banco, "SELECT MAJOR, MINOR FROM VERSIONDATABASE"), "0,59;1,6;");
    // The e-mail settings of the settings file moved into the database exactly once.
    EXPECT_EQ(Valor(banco, "SELECT COUNT(*) FROM EMAIL"), "1;");
    EXPECT_EQ(Valor(banco, "SELECT COUNT(*) FROM PROCESS"), std::to_string(KRuns) + ";");
    // Every run has its row in the run history, each with its action.
    const int rodadas = std::string(rodada) == "older schema" ? 1 : 2;
    const fs::path historico = casa.Path() / "VarentimConnect.historico.db";
    EXPECT_EQ(Valor(historico, "SELECT COUNT(*), COUNT(DISTINCT NMPROCESSO), SUM(FLRESULTADO), "
                               "SUM(NRCODIGOSAIDA), MIN(FLORIGEM) FROM EXECUCAO"),
              std::to_string(rodadas * KRuns) + "," + std::to_string(KRuns) + ",0,0,0;");
    EXPECT_EQ(Valor(historico, "SELECT COUNT(*) FROM EXECUCAOACAO"),
              std::to_string(rodadas * KRuns) + ";");
  }
  const std::string log = AnsiToUtf8(ReadFileBytes(casa / "VarentimConnect.log"));
  for (int i = 1; i <= KRuns; ++i)
    EXPECT_NE(log.find("rodou P" + std::to_string(i) + "\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;

  // One key file (its password was encrypted with it), no temporary file left anywhere.
  EXPECT_TRUE(fs::is_regular_file(casa / "VarentimConnect.key"));
  for (const auto& e : fs::recursive_directory_iterator(casa.Path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  // One backup of the day: the database as the first run found it, before the migration.
  const std::string depois = FormatDateTime("yyyymmdd", Date());
  std::vector<fs::path> copias;
  for (const auto& e : fs::directory_iterator(casa / "Backup"))
    copias.push_back(e.path());
  ASSERT_FALSE(copias.empty());
  EXPECT_LE(copias.size(), antes == depois ? 1u : 2u);
  for (const auto& c : copias) {
    const std::string nome = c.filename().string();
    EXPECT_TRUE(nome == "VarentimConnect.db." + antes || nome == "VarentimConnect.db." + depois)
        << nome;
    EXPECT_EQ(Valor(c, "PRAGMA integrity_check"), "ok;");
  }
  std::sort(copias.begin(), copias.end());
  EXPECT_EQ(Valor(copias.front(), "SELECT MAJOR, MINOR FROM VERSIONDATABASE"), "0,15;");
}
