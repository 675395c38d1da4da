// The program on a PostgreSQL store shared by several instance folders: the setting, the
// start-up fault, the backup line, and the move of a folder's store with
// --migrar-configuracao.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "StoreBackendSupport.h"
#include "TestProcessos.h"
#include "TestProgram.h"
#include "base/uSecretKeys.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoAcaoTipos.h"
#include "store/uVManager.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

// Saves, through a session on the store AUrl ("" for the SQLite file of the current folder),
// the connection "Principal", an e-mail account, a user and the process "Vendas" with one
// action of every kind (texts, secrets and numbers away from their defaults; the log action
// writes "rodou <process>").
void Configurar(const std::string& AUrl) {
  TSession s;
  s.SetDatabaseUrl(AUrl);
  s.Load();
  auto c = std::make_unique<TConnection>();
  c->SetName("Principal");
  s.SalvarConnection(c);
  auto e = std::make_unique<TEmail>();
  e->SetHost("smtp.x");
  e->SetConta("avisos@x");
  e->SetSenha("segredo ç");
  s.SalvarEmail(e);
  auto u = std::make_unique<TUsuario>();
  u->SetNomeUsuario("ana");
  u->SetNomePessoa("Ana");
  u->SetSenha("hash");
  s.SalvarUsuario(u);
  auto p = std::make_unique<TProcesso>();
  p->SetNome("Vendas");
  p->SetIdConexao(1);
  for (const TTipoAcao& LTipo : TiposAcao()) {
    if (LTipo.Tipo == TProcessoAcaoTipo::patLog) continue;
    auto a = LTipo.Criar();
    for (const TCampoAcao& f : LTipo.Campos) {
      if (std::string_view(f.Nome) == "IdConexao" || std::string_view(f.Nome) == "IdEmail")
        f.Gravar(*a, std::int64_t{1});
      else if (f.Tipo == TCampoTipo::ctTexto || f.Tipo == TCampoTipo::ctSenha ||
               f.Tipo == TCampoTipo::ctSenhaClara)
        f.Gravar(*a, std::string(f.Nome) + " ação");
      else if (f.Tipo == TCampoTipo::ctInteiro)
        f.Gravar(*a, std::int64_t{-42});
    }
    p->Acoes().push_back(std::move(a));
  }
  s.SalvarProcesso(p);
  // A process that only logs, to be run.
  TProcessoTeste("Log").Conexao(1).Log(TAcaoLogLevel::allWarn, "rodou %PNOME%").Salvar(s);
}

// Every row of every configuration table, ordered by the key, one text per table.
std::string Linhas(TDbConnection& AConn) {
  std::string LTexto;
  for (const char* t :
       {"CONNECTION", "EMAIL", "\"user\"", "PROCESS", "PROCESSACTION", "PROCESSACTIONSQL",
        "PROCESSACTIONTRANSMIT", "PROCESSACTIONLOG", "PROCESSACTIONLOOPSTART", "PROCESSACTIONEMAIL",
        "PROCESSACTIONFOREACHSTART", "PROCESSACTIONVARIABLESET", "PROCESSACTIONHTTPREQUISITION",
        "PROCESSACTIONAUTHORIZATIONBEARER", "PROCESSACTIONPYTHONSCRIPT"})
    LTexto += std::string(t) + ": " +
              Consulta(AConn, std::string("SELECT * FROM ") + t + " ORDER BY ID") + "\n";
  return LTexto;
}

} // namespace

TEST(SharedStore, UnreachableServerStopsTheRunWithItsAddressAndWritesNothing) {
  TTempDir LPrograma, LCasa;
  const std::string LExe = InstallProgram(LPrograma.Path());
  const std::string LServidor = "127.0.0.1:" + std::to_string(PortaLivre());
  WriteFileBytes(LCasa / "VarentimConnect.ini",
                 "[CONFIGURACAO]\r\nURL=postgresql://vc:Senha!Secreta@" + LServidor + "/vc\r\n");
  const TProgramResult r = RunProgram(LExe, {"-Vendas"}, LCasa.Path().string(),
                                      {{{"VARENTIM_CONNECT_HOME", LCasa.Path().string()}}});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Stderr.find("O banco de configuração PostgreSQL em " + LServidor), std::string::npos)
      << r.Stderr;
  EXPECT_EQ(r.Stderr.find("Senha!Secreta"), std::string::npos) << r.Stderr;
  EXPECT_FALSE(fs::exists(LCasa / "VarentimConnect.db"));
  EXPECT_FALSE(fs::exists(LCasa / "Backup"));
  if (fs::exists(LCasa / "VarentimConnect.log")) {
    EXPECT_EQ(ReadFileBytes(LCasa / "VarentimConnect.log").find("Senha!Secreta"),
              std::string::npos);
  }
}

TEST(SharedStore, FoldersOfSeveralMachinesRunTheSharedProcesses) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TStoreBackend LStore(TBackendTeste::btPostgres);
  Configurar(LStore.Url());
  const std::string LChave = LStore.Dir() / TSecretKeys::FileName;
  TTempDir LPrograma;
  const std::string LExe = InstallProgram(LPrograma.Path());
  for (int i = 0; i < 2; ++i) {
    TTempDir LCasa;
    WriteFileBytes(LCasa / "VarentimConnect.ini", "[LOG]\r\nLEVEL=7\r\n");
    const TProgramResult r = RunProgram(LExe, {"-Log"}, LCasa.Path().string(),
                                        {{{"VARENTIM_CONNECT_HOME", LCasa.Path().string()},
                                          {"VARENTIM_CONNECT_CONFIG_URL", LStore.Url()},
                                          {"VARENTIM_CONNECT_KEY_FILE", LChave}}});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    const std::string LLog = ReadFileBytes(LCasa / "VarentimConnect.log");
    EXPECT_NE(LLog.find("[WARN]: rodou Log"), std::string::npos) << LLog;
    // The log is Windows-1252: the line's ASCII end.
    EXPECT_NE(LLog.find("(pg_dump)."), std::string::npos) << LLog;
    EXPECT_FALSE(fs::exists(LCasa / "VarentimConnect.db"));
    EXPECT_FALSE(fs::exists(LCasa / "Backup"));
    EXPECT_FALSE(fs::exists(LCasa / TSecretKeys::FileName));
  }
}

TEST(SharedStore, MigrarConfiguracaoCopiesEveryRowWithItsIdsOnceOnly) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TStoreBackend LDestino(TBackendTeste::btPostgres);
  TTempDir LPrograma, LCasa;
  const std::string LExe = InstallProgram(LPrograma.Path());
  {
    const fs::path LAnterior = fs::current_path();
    fs::current_path(LCasa.Path());
    Configurar("");
    // Ids with gaps: a deleted e-mail account and connection before the kept ones.
    auto db = AbrirBanco();
    db->ExecSQL("INSERT INTO CONNECTION(ID, NAME) VALUES (7, 'Sétima')");
    db->ExecSQL("INSERT INTO EMAIL(ID, DSHOST, VLPORT, DSACCOUNT, DSUSER, DSRECIPIENT, ISTLS) "
                "VALUES (9, 'h', 25, 'c', 'u', 'd', 1)");
    fs::current_path(LAnterior);
  }
  const TProgramOptions LOpcoes{{{"VARENTIM_CONNECT_HOME", LCasa.Path().string()}}};
  TProgramResult r =
      RunProgram(LExe, {"--migrar-configuracao", LDestino.Url()}, LCasa.Path().string(), LOpcoes);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_NE(r.Stdout.find("Configuração copiada"), std::string::npos) << r.Stdout;

  auto LLite = TDbConnection::OpenSQLite((LCasa / "VarentimConnect.db"));
  auto LPg = LDestino.Abrir();
  const std::string LEsperado = Linhas(*LLite);
  EXPECT_EQ(Linhas(*LPg), LEsperado);
  EXPECT_NE(LEsperado.find("PROCESSACTIONPYTHONSCRIPT: "), std::string::npos);
  EXPECT_EQ(Consulta(*LPg, "SELECT COUNT(*) FROM PROCESSACTION"), "14;");

  // New rows continue after the copied ids.
  LPg->ExecSQL("INSERT INTO CONNECTION(NAME) VALUES ('Nova')");
  EXPECT_EQ(Consulta(*LPg, "SELECT MAX(ID) FROM CONNECTION"), "8;");
  LPg->ExecSQL("DELETE FROM CONNECTION WHERE ID = 8");

  // A second move is refused and changes nothing.
  r = RunProgram(LExe, {"--migrar-configuracao", LDestino.Url()}, LCasa.Path().string(), LOpcoes);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Stderr.find("já tem uma configuração"), std::string::npos) << r.Stderr;
  EXPECT_EQ(Linhas(*LPg), LEsperado);

  // A runner on the shared store reads the secrets with the folder's key.
  TTempDir LOutra;
  r = RunProgram(LExe, {"-Log"}, LOutra.Path().string(),
                 {{{"VARENTIM_CONNECT_HOME", LOutra.Path().string()},
                   {"VARENTIM_CONNECT_CONFIG_URL", LDestino.Url()},
                   {"VARENTIM_CONNECT_KEY_FILE", LCasa / TSecretKeys::FileName}}});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
}
