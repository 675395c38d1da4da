#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "app/ubUtils.h"
#include "base/uException.h"
#include "db/uDatabase.h"
#include "store/ubBackupExecutor.h"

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

// A real configuration database of about 256 KiB.
void CriarBanco() {
  auto db = TDbConnection::OpenSQLite("DriverID=SQLite;Database=VarentimConnect.db");
  db->ExecSQL("CREATE TABLE T(X BLOB); INSERT INTO T SELECT randomblob(1024) FROM "
              "(WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 256) "
              "SELECT I FROM N)");
}

// Runs ExecutarBackup(false) in a child process prepared by APreparar; answers the error
// message ("" when it succeeded).
std::string BackupEmFilho(const std::function<void()>& APreparar) {
  const std::string mensagem = (fs::current_path() / "mensagem").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    std::string erro;
    try {
      APreparar();
      ExecutarBackup(false);
    } catch (const std::exception& e) {
      erro = "erro: " + ExceptionMessage(e);
    }
    WriteFileBytes(mensagem, erro);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string r = ReadFileBytes(mensagem);
  fs::remove(mensagem);
  return r;
}
} // namespace

namespace {
// The local time now as strftime writes it, independent of the program's own date code.
std::string Agora(const char* AFormato) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char texto[32];
  std::strftime(texto, sizeof texto, AFormato, &tm);
  return texto;
}
} // namespace

// The daily backup is named for the day, the manual one for the second it was made: each
// read between two clock readings taken around the calls, so a run across midnight passes.
TEST_F(Backup, ManualBackupCarriesTheTimeOfDay) {
  WriteFileBytes("VarentimConnect.db", "dados");
  const std::string antes = Agora("%Y%m%d%H%M%S");
  const std::string diario = ExecutarBackup(false);
  const std::string manual = ExecutarBackup(true);
  const std::string depois = Agora("%Y%m%d%H%M%S");
  const std::string prefixo = "Backup/VarentimConnect.db.";
  ASSERT_EQ(diario.substr(0, prefixo.size()), prefixo);
  ASSERT_EQ(manual.substr(0, prefixo.size()), prefixo);
  const std::string dia = diario.substr(prefixo.size());
  const std::string horario = manual.substr(prefixo.size());
  EXPECT_EQ(dia.size(), 8u) << dia;
  EXPECT_LE(antes.substr(0, 8), dia);
  EXPECT_LE(dia, depois.substr(0, 8));
  EXPECT_EQ(horario.size(), 14u) << horario;
  EXPECT_LE(antes, horario);
  EXPECT_LE(horario, depois);
  EXPECT_EQ(ReadFileBytes(manual), "dados");
  EXPECT_EQ(ReadFileBytes(diario), "dados");
}

TEST_F(Backup, FolderThatCannotBeMadeRaises) {
  WriteFileBytes("VarentimConnect.db", "dados");
  WriteFileBytes("Backup", "");
  EXPECT_THROW(ExecutarBackup(false), Exception);
}

// A failed copy leaves nothing in the folder that a later start would keep as the day's
// backup, and the next start that can write makes the backup whole.
TEST_F(Backup, FailedCopyLeavesNoPartialFile) {
  CriarBanco();
  fs::create_directory("Backup");
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
  };
  const bool root = ::geteuid() == 0;
  const Caso casos[] = {
      {"file size limit",
       [] {
         ::signal(SIGXFSZ, SIG_IGN);
         struct rlimit limite {
           64 * 1024, 64 * 1024
         };
         ::setrlimit(RLIMIT_FSIZE, &limite);
       }},
      // Read-only for the user that runs it (root ignores permissions: run as nobody).
      {"read-only folder",
       [root] {
         if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
           throw Exception("setuid failed");
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const bool leitura = std::string(c.nome) == "read-only folder";
    if (leitura) {
      if (root) {
        ASSERT_EQ(::chown(".", 65534, 65534), 0);
        ASSERT_EQ(::chown("Backup", 65534, 65534), 0);
      }
      fs::permissions("Backup", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }
    const std::string erro = BackupEmFilho(c.preparar);
    EXPECT_NE(erro.find("erro: "), std::string::npos);
    EXPECT_NE(erro.find("Backup/VarentimConnect.db."), std::string::npos) << erro;
    EXPECT_TRUE(fs::is_empty("Backup")) << fs::directory_iterator("Backup")->path();
    fs::permissions("Backup", fs::perms::owner_all, fs::perm_options::add);
  }
  const std::string copia = ExecutarBackup(false);
  auto db = TDbConnection::OpenSQLite("DriverID=SQLite;Database=" + copia);
  auto q = db->CreateQuery("SELECT COUNT(*) FROM T");
  q->Open();
  EXPECT_EQ(q->Fields(0).AsInteger(), 256);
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
