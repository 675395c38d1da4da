// The desktop face's entry: without a display or without the windows module the program
// says so on stderr and ends with 1, after the day's backup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "TestProgram.h"
#include "TestSupport.h"
#include "base/uDateUtils.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

// Sets or removes environment variables for the life of the object.
class TAmbiente {
public:
  void Set(const char* ANome, const char* AValor) {
    if (!FAnteriores.count(ANome)) {
      const char* v = std::getenv(ANome);
      FAnteriores[ANome] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    if (AValor)
      ::setenv(ANome, AValor, 1);
    else
      ::unsetenv(ANome);
  }
  ~TAmbiente() {
    for (const auto& [n, v] : FAnteriores) {
      if (v)
        ::setenv(n.c_str(), v->c_str(), 1);
      else
        ::unsetenv(n.c_str());
    }
  }

private:
  std::map<std::string, std::optional<std::string>> FAnteriores;
};

} // namespace

TEST(DesktopEntry, WithoutADisplayItSaysSoAfterTheBackup) {
  TTempDir casa;
  const std::string exe = InstallProgram(casa.Path());
  WriteFileBytes(casa / "VarentimConnect.db", "banco");
  TAmbiente LAmbiente;
  for (const char* n : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    LAmbiente.Set(n, nullptr);
  // The day before and after the run: a run across midnight names the backup for either.
  const std::string antes = FormatDateTime("yyyymmdd", Date());
  TProgramResult r = RunProgram(exe, {}, casa.Path());
  const std::string depois = FormatDateTime("yyyymmdd", Date());
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Stderr.find("nenhuma tela disponível"), std::string::npos) << r.Stderr;
  EXPECT_NE(r.Stderr.find("DISPLAY"), std::string::npos);
  const std::string backup = casa / ("Backup/VarentimConnect.db." + antes);
  const std::string backupDepois = casa / ("Backup/VarentimConnect.db." + depois);
  EXPECT_EQ(ReadFileBytes(fs::exists(backup) ? backup : backupDepois), "banco");
}

TEST(DesktopEntry, WithoutTheModuleItNamesTheFile) {
  TTempDir casa;
  const std::string exe = InstallProgram(casa.Path()); // the program alone, no module beside it
  if (fs::exists("/usr/lib/varentim-connect/VarentimConnect-ui.so"))
    GTEST_SKIP() << "module installed";
  TAmbiente LAmbiente;
  LAmbiente.Set("QT_QPA_PLATFORM", "offscreen");
  // The day before and after the run: a run across midnight names the backup for either.
  const std::string antes = FormatDateTime("yyyymmdd", Date());
  TProgramResult r = RunProgram(exe, {}, casa.Path());
  const std::string depois = FormatDateTime("yyyymmdd", Date());
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Stderr.find("VarentimConnect-ui.so"), std::string::npos) << r.Stderr;
  EXPECT_NE(r.Stderr.find((casa.Path() / "VarentimConnect-ui.so").string()), std::string::npos)
      << r.Stderr;
}
