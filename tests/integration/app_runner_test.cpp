// The headless face end to end: the built program runs stored processes from another
// working folder, as a scheduler starts it.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestProcessos.h"
#include "TestProgram.h"
#include "TestSupport.h"
#include "base/uAnsi.h"
#include "db/uDatabase.h"
#include "engine/ubProcessoAcao.h"
#include "store/ubConnection.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

// Stores a named connection and the processes "Vendas" (a log line), "Lote" (marked to
// run in one transaction) and "Quebra" (a log line, then a query on a connection that has
// no definition) in the folder's configuration, with the given log level.
void Configurar(const std::string& APasta, int ALevel) {
  ConfigureProgramFolder(APasta, ALevel, {}, [&](TSession& s) {
    auto conexao = std::make_unique<TConnection>();
    conexao->SetName("Principal");
    s.SalvarConnection(conexao);
    for (const std::string nome : {"Vendas", "Lote", "Quebra"}) {
      TProcessoTeste p(nome);
      p.Conexao(1).Transacao(nome == "Lote").Log(TAcaoLogLevel::allWarn, "rodou %PNOME%");
      if (nome == "Quebra") p.Sql(1, TExecutarSqlTipo::estUpdate, "SELECT 1");
      p.Salvar(s);
    }
  });
}

std::string Ansi(const std::string& AUtf8) { return Utf8ToAnsi(AUtf8); }

} // namespace

TEST(CommandLine, FirstRunInAnEmptyFolderCreatesTheDatabase) {
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  TProgramResult r = RunProgram(exe, {"-Nada"}, outra.Path());
  EXPECT_EQ(r.ExitCode, 2) << r.Stderr;
  EXPECT_TRUE(fs::is_directory(casa / "Backup"));
  auto db = TDbConnection::OpenSQLite(casa / "VarentimConnect.db");
  auto q = db->CreateQuery("SELECT MAJOR, MINOR FROM VERSIONDATABASE ORDER BY ID DESC LIMIT 1");
  q->Open();
  ASSERT_FALSE(q->Eof());
  EXPECT_EQ(q->Fields(0).AsInteger(), 1);
  EXPECT_EQ(q->Fields(1).AsInteger(), 6);
}

TEST(CommandLine, ExitCodesAndLogLines) {
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  Configurar(casa.Path().string(), 7);
  struct Caso {
    std::vector<std::string> args;
    int codigo;
    std::vector<std::string> linhas; // in the log, in this order
  };
  const Caso casos[] = {
      {{"-Vendas"}, 0, {"[INFO]: Iniciando: -Vendas\r\n", "[WARN]: rodou Vendas\r\n"}},
      {{"-Vendas", "extra", "2024"},
       0,
       {"[INFO]: Iniciando: -Vendas extra 2024\r\n", "[WARN]: rodou Vendas\r\n"}},
      {{"-vendas"}, 2, {"[ERROR]: Parâmetro de execução inválido.\r\n"}},
      {{"-"}, 2, {"[ERROR]: Parâmetro de execução inválido.\r\n"}},
      {{"Vendas"},
       1,
       {"[INFO]: Iniciando: Vendas\r\n", "[ERROR]: Parâmetro de execução sem hífen.\r\n"}},
      {{"-Lote"}, 9, {"[ERROR]: Executar em transação não implementado!\r\n"}},
      // A run that fails in an action: the executor's ERROR line, and 9 for the scheduler.
      {{"-Quebra"}, 9, {"[INFO]: Iniciando: -Quebra\r\n", "[WARN]: rodou Quebra\r\n", "[ERROR]: "}},
  };
  for (const auto& c : casos) {
    fs::remove(casa / "VarentimConnect.log");
    TProgramResult r = RunProgram(exe, c.args, outra.Path());
    EXPECT_EQ(r.ExitCode, c.codigo) << c.args[0] << " " << r.Stderr;
    const std::string log = ReadFileBytes(casa / "VarentimConnect.log");
    size_t pos = 0;
    for (const auto& linha : c.linhas) {
      size_t achou = log.find(Ansi(linha), pos);
      EXPECT_NE(achou, std::string::npos) << c.args[0] << ": " << linha << " in\n" << log;
      if (achou != std::string::npos) pos = achou;
    }
  }
  EXPECT_FALSE(fs::exists(outra / "VarentimConnect.log"));
}

// A run whose actions reach no server maps none of the libraries only some actions need
// (the loader lists what it loads when LD_DEBUG asks it to): they are loaded when an
// action first calls them.
TEST(CommandLine, OneActionRunLoadsNoNetworkOrDatabaseClientLibrary) {
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  Configurar(casa.Path().string(), 7);
  TProgramOptions opcoes;
  opcoes.Env = {{"LD_DEBUG", "libs"}};
  const TProgramResult r = RunProgram(exe, {"-Vendas"}, outra.Path(), opcoes);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  ASSERT_NE(r.Stderr.find("libsqlite3.so"), std::string::npos) << r.Stderr; // the list is there
  for (const char* biblioteca :
       {"libcurl.so", "libpq.so", "libodbc.so", "libmicrohttpd.so", "libcrypto.so", "libssh2.so"})
    EXPECT_EQ(r.Stderr.find(biblioteca), std::string::npos) << biblioteca << " loaded";
}

TEST(CommandLine, LevelZeroWritesNothingAndKeepsTheCodes) {
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  Configurar(casa.Path().string(), 0);
  EXPECT_EQ(RunProgram(exe, {"-Vendas"}, outra.Path()).ExitCode, 0);
  EXPECT_EQ(RunProgram(exe, {"-vendas"}, outra.Path()).ExitCode, 2);
  EXPECT_EQ(RunProgram(exe, {"Vendas"}, outra.Path()).ExitCode, 1);
  EXPECT_EQ(RunProgram(exe, {"-Lote"}, outra.Path()).ExitCode, 9);
  EXPECT_EQ(RunProgram(exe, {"-Quebra"}, outra.Path()).ExitCode, 9);
  EXPECT_FALSE(fs::exists(casa / "VarentimConnect.log"));
}

TEST(CommandLine, DamagedDatabaseFailsClearlyAndIsKept) {
  // Garbage of a page and more, and a file too short for a database header (which the
  // SQLite library would otherwise take for an empty database and overwrite).
  for (const std::string& lixo : {std::string(4096, '\x5a'), std::string("x")}) {
    TTempDir casa, outra;
    const std::string exe = InstallProgram(casa.Path());
    WriteFileBytes(casa / "VarentimConnect.db", lixo);
    TProgramResult r = RunProgram(exe, {"-Vendas"}, outra.Path());
    EXPECT_EQ(r.ExitCode, 1) << lixo.size();
    EXPECT_FALSE(r.Stderr.empty());
    EXPECT_EQ(ReadFileBytes(casa / "VarentimConnect.db"), lixo);
    // The day's backup was made before anything opened the file.
    bool backup = false;
    for (const auto& e : fs::directory_iterator(casa / "Backup"))
      backup = ReadFileBytes(e.path()) == lixo;
    EXPECT_TRUE(backup);
  }
}
