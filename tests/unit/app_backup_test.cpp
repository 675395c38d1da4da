#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "app/ubBackupExecutor.h"
#include "app/ubUtils.h"
#include "base/uException.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {
// Runs the test body inside a fresh current folder.
class InTempDir : public ::testing::Test {
protected:
  void SetUp() override {
    FAnterior = fs::current_path();
    fs::current_path(FDir.Path());
  }
  void TearDown() override { fs::current_path(FAnterior); }
  TTempDir FDir;
  fs::path FAnterior;
};
using Backup = InTempDir;
using RenameOldFile = InTempDir;
} // namespace

TEST_F(Backup, ManualBackupCarriesTheTimeOfDay) {
  WriteFileBytes("VarentimConnect.db", "dados");
  const std::string diario = ExecutarBackup(false);
  const std::string manual = ExecutarBackup(true);
  EXPECT_EQ(fs::path(diario).filename().string().size(), std::string("VarentimConnect.db.20240131").size());
  EXPECT_EQ(fs::path(manual).filename().string().size(), std::string("VarentimConnect.db.20240131153045").size());
  EXPECT_EQ(manual.substr(0, diario.size()), diario);
  EXPECT_EQ(ReadFileBytes(manual), "dados");
  EXPECT_EQ(ReadFileBytes(diario), "dados");
}

TEST_F(Backup, FolderThatCannotBeMadeRaises) {
  WriteFileBytes("VarentimConnect.db", "dados");
  WriteFileBytes("Backup", "");
  EXPECT_THROW(ExecutarBackup(false), Exception);
}

TEST_F(RenameOldFile, MovesOnlyWhenTheNewNameIsFree) {
  TUtils::RenameOldFile("a", "b"); // neither exists
  EXPECT_FALSE(fs::exists("b"));
  WriteFileBytes("a", "1");
  TUtils::RenameOldFile("a", "b");
  EXPECT_EQ(ReadFileBytes("b"), "1");
  EXPECT_FALSE(fs::exists("a"));
  WriteFileBytes("a", "2");
  TUtils::RenameOldFile("a", "b");
  EXPECT_EQ(ReadFileBytes("a"), "2");
  EXPECT_EQ(ReadFileBytes("b"), "1");
}
