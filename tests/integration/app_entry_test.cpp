#include <gtest/gtest.h>

#include <filesystem>

#include "TestProgram.h"
#include "TestSupport.h"
#include "base/uDateUtils.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

TEST(Entry, RunsInItsOwnFolderAndBacksUpOncePerDay) {
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  // First start ever: no database, no backup, but the folder exists.
  TProgramResult r = RunProgram(exe, {"-x"}, outra.Path());
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_TRUE(fs::is_directory(casa / "Backup"));
  EXPECT_TRUE(fs::is_empty(casa / "Backup"));
  EXPECT_FALSE(fs::exists(outra / "Backup"));

  WriteFileBytes(casa / "VarentimConnect.db", "primeira");
  const std::string dia = FormatDateTime("yyyymmdd", Date());
  RunProgram(exe, {"-x"}, outra.Path());
  // Midnight may fall between the starts: then each day has its own backup.
  if (FormatDateTime("yyyymmdd", Date()) != dia) GTEST_SKIP() << "the day changed during the test";
  const std::string backup = casa / ("Backup/VarentimConnect.db." + dia);
  EXPECT_EQ(ReadFileBytes(backup), "primeira");
  WriteFileBytes(casa / "VarentimConnect.db", "segunda");
  RunProgram(exe, {"-x"}, outra.Path());
  if (FormatDateTime("yyyymmdd", Date()) != dia) GTEST_SKIP() << "the day changed during the test";
  EXPECT_EQ(ReadFileBytes(backup), "primeira");
}

TEST(Entry, CarriesOverFilesOfOlderVersions) {
  TTempDir casa;
  const std::string exe = InstallProgram(casa.Path());
  WriteFileBytes(casa / "KVRIntegradorBI.ini", "ini antigo");
  WriteFileBytes(casa / "KVRIntegradorBI.db", "db antigo");
  WriteFileBytes(casa / "VarentimConnect.db", "db novo");
  RunProgram(exe, {"-x"}, casa.Path());
  EXPECT_EQ(ReadFileBytes(casa / "VarentimConnect.ini"), "ini antigo");
  EXPECT_FALSE(fs::exists(casa / "KVRIntegradorBI.ini"));
  // Both databases present: nothing moves.
  EXPECT_EQ(ReadFileBytes(casa / "KVRIntegradorBI.db"), "db antigo");
  EXPECT_EQ(ReadFileBytes(casa / "VarentimConnect.db"), "db novo");
}

TEST(Entry, UnwritableFolderDoesNotStopTheRun) {
  TTempDir casa;
  const std::string exe = InstallProgram(casa.Path());
  WriteFileBytes(casa / "Backup", "a file where the folder should be");
  TProgramResult r = RunProgram(exe, {"-x"}, casa.Path());
  EXPECT_EQ(r.ExitCode, 2) << r.Stderr; // the runner's answer: no process "x"
  EXPECT_EQ(ReadFileBytes(casa / "Backup"), "a file where the folder should be");
}

// Everything the program makes is its user's only; an instance folder others can read gets
// one WARN line naming it at every start.
TEST(Entry, PrivateFilesAndAWarningForAnOpenFolder) {
  TTempDir programa, casa;
  const std::string exe = InstallProgram(programa.Path());
  for (const bool aberta : {true, false}) {
    fs::remove_all(casa / "inst");
    fs::create_directory(casa / "inst");
    fs::permissions(casa / "inst", aberta ? fs::perms(0755) : fs::perms(0700));
    const std::string inst = casa / "inst";
    TProgramOptions opcoes;
    opcoes.Env = {{"VARENTIM_CONNECT_HOME", inst}};
    TProgramResult r = RunProgram(exe, {"-x"}, casa.Path(), opcoes);
    EXPECT_EQ(r.ExitCode, 2) << r.Stderr;
    const std::string arquivoLog = casa / "inst/VarentimConnect.log";
    const std::string log = fs::exists(arquivoLog) ? ReadFileBytes(arquivoLog) : std::string();
    // The log is in the ANSI code page: the line is found by its plain-ASCII part.
    const std::string aviso = "\"" + inst + "\" pode ser acessada";
    size_t vezes = 0;
    for (size_t p = log.find(aviso); p != std::string::npos; p = log.find(aviso, p + 1))
      ++vezes;
    EXPECT_EQ(vezes, aberta ? 1u : 0u) << log;
    size_t arquivos = 0;
    for (const auto& e : fs::recursive_directory_iterator(inst)) {
      const auto modo = static_cast<unsigned>(e.status().permissions()) & 0777;
      EXPECT_EQ(modo & 077, 0u) << e.path() << " " << std::oct << modo;
      arquivos += e.is_regular_file() ? 1 : 0;
    }
    EXPECT_GE(arquivos, 2u); // the database and the log at least
  }
}
