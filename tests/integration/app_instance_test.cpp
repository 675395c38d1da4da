// The instance folder chosen by VARENTIM_CONNECT_HOME, through the built program: where
// the files land, the folder made for the operator, and a folder that cannot be used.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "TestProcessos.h"
#include "TestProgram.h"
#include "TestSupport.h"
#include "engine/ubProcessoAcao.h"
#include "store/ubConnection.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

// Sets the variable for the programs this test starts; unset again afterwards.
struct TScopedHome {
  explicit TScopedHome(const std::string& AValor) {
    ::setenv("VARENTIM_CONNECT_HOME", AValor.c_str(), 1);
  }
  ~TScopedHome() { ::unsetenv("VARENTIM_CONNECT_HOME"); }
};

unsigned Modo(const fs::path& APasta) {
  struct stat st {};
  return ::stat(APasta.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Stores a named connection and the process "Vendas" (one WARN log line) in APasta, with
// every log level written.
void Configurar(const fs::path& APasta) {
  ConfigureProgramFolder(APasta, 7, {}, [&](TSession& s) {
    auto conexao = std::make_unique<TConnection>();
    conexao->SetName("Principal");
    s.SalvarConnection(conexao);
    TProcessoTeste("Vendas").Conexao(1).Log(TAcaoLogLevel::allWarn, "rodou %PNOME%").Salvar(s);
  });
}

} // namespace

TEST(InstanceFolder, MissingFolderIsMadePrivateAndHoldsEverything) {
  // An absolute path and one taken from the caller's working folder, both with parents
  // that do not exist yet.
  for (const bool relativa : {false, true}) {
    TTempDir programa, outra;
    const std::string exe = InstallProgram(programa.Path());
    const fs::path casa = outra.Path() / "dados" / "casa";
    TScopedHome home(relativa ? std::string("dados/casa/") : casa.string());
    TProgramResult r = RunProgram(exe, {"-Nada"}, outra.Path());
    EXPECT_EQ(r.ExitCode, 2) << r.Stderr; // no process "Nada" in a new configuration
    EXPECT_EQ(Modo(casa), 0700u);
    EXPECT_EQ(Modo(casa.parent_path()), 0700u);
    EXPECT_TRUE(fs::is_regular_file(casa / "VarentimConnect.db"));
    EXPECT_TRUE(fs::is_directory(casa / "Backup"));
    // Nothing beside the executable.
    EXPECT_EQ(std::distance(fs::directory_iterator(programa.Path()), fs::directory_iterator()), 1);
  }
}

TEST(InstanceFolder, StoredProcessRunsFromTheFolderAndLogsThere) {
  TTempDir programa, casa, outra;
  const std::string exe = InstallProgram(programa.Path());
  ::chmod(casa.Path().c_str(), 0750); // an existing folder keeps its mode
  Configurar(casa.Path());
  TScopedHome home(casa.Path().string());
  TProgramResult r = RunProgram(exe, {"-Vendas"}, outra.Path());
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  const std::string log = ReadFileBytes(casa / "VarentimConnect.log");
  EXPECT_NE(log.find("[INFO]: Iniciando: -Vendas\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[WARN]: rodou Vendas\r\n"), std::string::npos) << log;
  EXPECT_TRUE(fs::is_directory(casa / "Backup"));
  EXPECT_EQ(Modo(casa.Path()), 0750u);
  EXPECT_FALSE(fs::exists(programa / "VarentimConnect.log"));
  EXPECT_FALSE(fs::exists(programa / "Backup"));
  EXPECT_FALSE(fs::exists(outra / "VarentimConnect.log"));
}

TEST(InstanceFolder, EmptyVariableKeepsThePortableLayout) {
  TTempDir programa, outra;
  const std::string exe = InstallProgram(programa.Path());
  Configurar(programa.Path());
  TScopedHome home("");
  EXPECT_EQ(RunProgram(exe, {"-Vendas"}, outra.Path()).ExitCode, 0);
  EXPECT_NE(ReadFileBytes(programa / "VarentimConnect.log").find("rodou Vendas"),
            std::string::npos);
  EXPECT_TRUE(fs::is_directory(programa / "Backup"));
  EXPECT_TRUE(fs::is_empty(outra.Path()));
}

TEST(InstanceFolder, FolderThatCannotBeUsedStopsWithAMessage) {
  TTempDir programa, outra;
  const std::string exe = InstallProgram(programa.Path());
  WriteFileBytes(outra / "arquivo", "not a folder");
  const std::string casos[] = {
      outra / "arquivo",        // a file where the folder should be
      outra / "arquivo/casa",   // a parent that is a file
      "/proc/varentim-connect", // a file system that refuses new folders
  };
  for (const auto& caminho : casos) {
    TScopedHome home(caminho);
    TProgramResult r = RunProgram(exe, {"-Vendas"}, outra.Path());
    EXPECT_EQ(r.ExitCode, 1) << caminho;
    EXPECT_NE(r.Stderr.find("VARENTIM_CONNECT_HOME"), std::string::npos) << r.Stderr;
    EXPECT_NE(r.Stderr.find(caminho), std::string::npos) << r.Stderr;
    EXPECT_EQ(ReadFileBytes(outra / "arquivo"), "not a folder");
    EXPECT_EQ(std::distance(fs::directory_iterator(programa.Path()), fs::directory_iterator()), 1);
  }
}
