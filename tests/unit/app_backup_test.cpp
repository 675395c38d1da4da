#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "app/ubLimpezaPartida.h"
#include "app/ubUtils.h"
#include "base/uAtomicFile.h"
#include "base/uDateUtils.h"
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
using Partida = InTempDir;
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
  // A new backup folder and its copies are the owner's alone.
  EXPECT_EQ(fs::status("Backup").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(diario).permissions(), fs::perms::owner_read | fs::perms::owner_write);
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
        // The lock file the first case made is the owner's alone: the folder's owner made it.
        if (fs::exists("VarentimConnect.db.lock")) {
          ASSERT_EQ(::chown("VarentimConnect.db.lock", 65534, 65534), 0);
        }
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
  const mode_t umaskAnterior = ::umask(022);
  const std::string copia = ExecutarBackup(false);
  ::umask(umaskAnterior);
  // The copy holds the configuration's secrets: the owner's alone, whatever the umask.
  EXPECT_EQ(fs::status(copia).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  auto db = TDbConnection::OpenSQLite("DriverID=SQLite;Database=" + copia);
  auto q = db->CreateQuery("SELECT COUNT(*) FROM T");
  q->Open();
  EXPECT_EQ(q->Fields(0).AsInteger(), 256);
}

// Backups older than the days kept go, start-up and manual ones alike; nothing else in the
// folder is touched. The days come from [BACKUP] DIAS: 30 unless set, at least 1.
TEST_F(Partida, BackupsOlderThanTheDaysKeptAreRemoved) {
  fs::create_directory("Backup");
  const std::vector<std::pair<std::string, bool>> arquivos = {
      {"VarentimConnect.db.20240331", true},
      {"VarentimConnect.db.20240301", true}, // 30 days before
      {"VarentimConnect.db.20240301080000", true},
      {"VarentimConnect.db.20240229235959", false}, // 31 days before
      {"VarentimConnect.db.20230101", false},
      {"VarentimConnect.db.2023", true},
      {"VarentimConnect.db.2023010112", true},
      {"Outro.db.20230101", true},
      {"VarentimConnect.db.20230101.tmp12", true},
  };
  for (const auto& [nome, fica] : arquivos)
    WriteFileBytes("Backup/" + nome, "x");
  EXPECT_EQ(RemoverBackupsAntigos(30, EncodeDate(2024, 3, 31) + 0.75), 2);
  for (const auto& [nome, fica] : arquivos)
    EXPECT_EQ(fs::exists("Backup/" + nome), fica) << nome;

  const std::vector<std::pair<std::string, int>> dias = {{"", 30},
                                                         {"[BACKUP]\r\nDIAS=7\r\n", 7},
                                                         {"[BACKUP]\r\nDIAS=0\r\n", 1},
                                                         {"[BACKUP]\r\nDIAS=-3\r\n", 1}};
  for (const auto& [ini, esperado] : dias) {
    WriteFileBytes("VarentimConnect.ini", ini);
    EXPECT_EQ(DiasDeBackup(), esperado) << ini;
  }
}

// The start removes the temporary files that killed programs left here and in Backup, and
// leaves those being written (changed lately, or locked by a living writer) and every file
// that only looks like one. Putting a file in place removes its own stale ones too.
TEST_F(Partida, StaleTemporaryFilesAreRemoved) {
  fs::create_directory("Backup");
  const auto antigo = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  const std::vector<std::tuple<std::string, bool, bool>> arquivos = {
      // name, old, stays
      {"VarentimConnect.ini.tmp123.0", true, false},
      {"Backup/VarentimConnect.db.20240331.tmp77", true, false},
      {"Backup/VarentimConnect.db.20240331.tmp77-journal", true, false},
      {"vendas.csv.tmp5.1", false, true},
      {"notas.tmp", true, true},
      {"notas.tmp12.x", true, true},
      {".tmp1.2", true, true},
  };
  for (const auto& [nome, velho, fica] : arquivos) {
    WriteFileBytes(nome, "x");
    if (velho) fs::last_write_time(nome, antigo);
  }
  TAtomicFile vivo("vivo.ini");
  vivo.Write("sendo escrito");
  fs::last_write_time(vivo.TempName(), antigo);

  LimparPastaNaPartida();
  for (const auto& [nome, velho, fica] : arquivos)
    EXPECT_EQ(fs::exists(nome), fica) << nome;
  EXPECT_TRUE(fs::exists(vivo.TempName()));
  EXPECT_TRUE(vivo.Commit());
  EXPECT_EQ(ReadFileBytes("vivo.ini"), "sendo escrito");

  WriteFileBytes("vendas.csv.tmp9.9", "x");
  fs::last_write_time("vendas.csv.tmp9.9", antigo);
  WriteFileAtomic("vendas.csv", "a;b\r\n");
  EXPECT_FALSE(fs::exists("vendas.csv.tmp9.9"));
  EXPECT_TRUE(fs::exists("vendas.csv.tmp5.1")); // young: maybe another writer's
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
