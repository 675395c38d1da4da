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
  RunProgram(exe, {"-x"}, outra.Path());
  const std::string backup =
      casa / ("Backup/VarentimConnect.db." + FormatDateTime("yyyymmdd", Date()));
  EXPECT_EQ(ReadFileBytes(backup), "primeira");

  // A later start of the same day leaves the day's backup alone.
  WriteFileBytes(casa / "VarentimConnect.db", "segunda");
  RunProgram(exe, {"-x"}, outra.Path());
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
  WriteFileBytes(casa / "VarentimConnect.db", "x");
  WriteFileBytes(casa / "Backup", "a file where the folder should be");
  TProgramResult r = RunProgram(exe, {"-x"}, casa.Path());
  EXPECT_EQ(r.ExitCode, 1); // the runner's answer, not a crash
  EXPECT_EQ(ReadFileBytes(casa / "Backup"), "a file where the folder should be");
}
