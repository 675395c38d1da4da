/*
 * Builds the server under test and the curl client that drives it. ConfigurarInstancia writes the
 * instance's ini files and saves its connection, processes and users through a TSession while the
 * working directory is the instance folder. TServidorTeste then installs the program there, starts
 * it with --servidor and waits until its port listens and /saude answers. Pedir adds the API
 * user's credentials, the URL, an optional JSON body in a file and, for HTTPS, the CA, then hands
 * everything to Curl. Curl runs curl in a temporary folder and parses the status, body and headers
 * it wrote there.
 */
#include "server_support.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "TestProcessos.h"
#include "base/uAnsi.h"
#include "base/uDateUtils.h"
#include "base/ubEncryptUtils.h"
#include "engine/ubProcessoAcao.h"
#include "sql_support.h"
#include "store/ubConnection.h"
#include "store/ubSession.h"

namespace fs = std::filesystem;

namespace vc::test {

// curl writes the body and the raw headers into files in a temporary folder, and prints only the
// status code through -w, so stdout parses straight to the status. When there is no answer curl
// prints 000, which atoi turns into 0.
TRespostaCurl Curl(const std::vector<std::string>& AArgs) {
  TTempDir pasta;
  std::vector<std::string> args = {
      "-s", "-S", "-o", pasta / "corpo", "-D", pasta / "cabecalhos", "-w", "%{http_code}"};
  args.insert(args.end(), AArgs.begin(), AArgs.end());
  const TProgramResult r = RunProgram("/usr/bin/curl", args, pasta.Path().string());
  TRespostaCurl resposta;
  resposta.Status = std::atoi(r.Stdout.c_str());
  resposta.Erro = r.Stderr;
  // A missing body file leaves Corpo empty, as when curl failed before any answer.
  if (fs::exists(pasta / "corpo")) resposta.Corpo = ReadFileBytes(pasta / "corpo");
  if (fs::exists(pasta / "cabecalhos")) {
    std::istringstream linhas(ReadFileBytes(pasta / "cabecalhos"));
    std::string linha;
    // Lines without a colon, such as the status line and the blank line at the end, are skipped. A
    // later header with the same name replaces an earlier one in the map.
    while (std::getline(linhas, linha)) {
      // Header lines end in CRLF and getline keeps the CR, which would otherwise end up in the
      // stored value.
      if (!linha.empty() && linha.back() == '\r') linha.pop_back();
      const size_t p = linha.find(':');
      if (p == std::string::npos) continue;
      std::string nome = linha.substr(0, p);
      // Names are lower-cased, so lookups such as Cabecalhos["location"] match whatever case the
      // server sent.
      for (char& c : nome)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The value starts at the first non-space after the colon, e.g. "Location: /x" stores "/x".
      resposta.Cabecalhos[nome] = linha.substr(linha.find_first_not_of(' ', p + 1));
    }
  }
  return resposta;
}

namespace {

// A process on connection 1, described by its name.
TProcessoTeste Processo(const std::string& ANome) {
  TProcessoTeste LProcesso(ANome);
  LProcesso.Descricao("Processo " + ANome).Conexao(1);
  return LProcesso;
}

} // namespace

// Counts the active backends of the test database whose query text begins with pg_sleep(30). Valor
// gives the count as text, so anything other than "0" means the statement is running.
bool DormindoNoServidor() {
  return Valor(IdPg, "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                     "AND state = 'active' AND query LIKE 'SELECT pg_sleep(30)%'") != "0";
}

void ConfigurarInstancia(const fs::path& ACasa, const std::string& AIni) {
  Valor(IdPg, "SELECT 1"); // makes the test database on first use
  // The session and the ini files work relative to the current directory. The instance folder
  // becomes that directory for the setup, and the previous one is restored at the end.
  const fs::path anterior = fs::current_path();
  fs::current_path(ACasa);
  WriteFileBytes("VarentimConnect.ini", AIni);
  // The connection ORIGEM points at the test PostgreSQL from the service values and at the
  // database named by BancoOrigem.
  WriteFileBytes("DBConexoes.ini", "[ORIGEM]\nDriverID=PG\nServer=" + ServiceValue("PG_HOST") +
                                       "\nPort=" + ServiceValue("PG_PORT") +
                                       "\nUser_Name=" + ServiceValue("PG_USER") +
                                       "\nDatabase=" + BancoOrigem() + "\n");
  {
    // The block ends the session's lifetime before the working directory is switched back.
    TSession s;
    s.Load();
    auto c = std::make_unique<TConnection>();
    // The saved connection takes the same name as the ini section written above.
    c->SetName("ORIGEM");
    s.SalvarConnection(c);

    using E = TExecutarSqlTipo;
    Processo("Registro").Log(TAcaoLogLevel::allInfo, "registro pela API").Salvar(s);
    Processo("Relatório Json")
        .RetornarJSON()
        .VariaveisApi({"DATA"})
        .Sql(1, E::estSelectJSON,
             "SELECT json_build_array(json_build_object('data', '%DATA%', 'n', 2), 'ç')::text")
        .Salvar(s);
    // Longo opens a transaction, inserts a row and then sleeps 30 s, so it stays running until it
    // is stopped. The table servidor_parada must already exist when it runs.
    Processo("Longo")
        .Acao<TProcessoAcaoIniciarTransacao>()
        .Sql(1, E::estUpdate, "INSERT INTO servidor_parada (id) VALUES (1)")
        .Sql(1, E::estUpdate, "SELECT pg_sleep(30)")
        .Acao<TProcessoAcaoComitarTransacao>()
        .Salvar(s);
    Processo("Cinco").Sql(1, E::estUpdate, "SELECT pg_sleep(5)").Salvar(s);
    Processo("Falha").Sql(1, E::estUpdate, "SELECT * FROM tabela_que_nao_existe").Salvar(s);

    // Both users get the SHA-256 of KSenhaApi and the change-password flag. Only vencido gets a
    // validity of yesterday.
    for (const char* nome : {"api", "vencido"}) {
      auto u = std::make_unique<TUsuario>();
      u->SetNomeUsuario(nome);
      u->SetNomePessoa(nome);
      u->SetSenha(THashUtils::SHA256(KSenhaApi));
      u->SetAlterarSenha(true);
      if (std::string(nome) == "vencido") u->SetValidade(IncDay(Date(), -1));
      s.SalvarUsuario(u);
    }
  }
  fs::current_path(anterior);
}

TServidorTeste::TServidorTeste(const std::string& AExtra, bool AHttps,
                               const TProgramOptions& AOpcoes)
    : Https(AHttps) {
  // The port is picked before the ini is built because it goes into [SERVIDOR] PORTA.
  Porta = PortaLivre();
  std::string ini = "[LOG]\r\nLEVEL=7\r\n[SERVIDOR]\r\nPORTA=" + std::to_string(Porta) + "\r\n";
  if (AHttps)
    ini += "CERTIFICADO=" + ServiceValue("NET_TLS_CERT") +
           "\r\nCHAVE=" + ServiceValue("NET_TLS_KEY") + "\r\n";
  // AExtra comes right after the [SERVIDOR] keys and, with HTTPS, the certificate lines, so its
  // keys land in that section.
  ini += AExtra;
  ConfigurarInstancia(Casa.Path(), ini);
  const std::string exe = InstallProgram(Casa.Path().string());
  Programa = std::make_unique<TRunningProgram>(exe, std::vector<std::string>{"--servidor"},
                                               Casa.Path().string(), AOpcoes);
  // Listening means the configuration is loaded; /saude says it can still be read.
  if (AguardarPorta(*Programa, Porta, 10000)) {
    // Up to 20 tries, 50 ms apart (about one second), for as long as the process is alive.
    // --cacert is passed even when the server speaks plain HTTP.
    for (int i = 0; i < 20 && Programa->Running(); ++i) {
      if (Curl({"--cacert", ServiceValue("NET_TLS_CA"), Url("/saude")}).Status == 200) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Reaching this point means the port never opened, the process exited, or /saude never returned
  // 200. The program's stderr and the instance log go into the exception.
  const TProgramResult r = Programa->Wait();
  throw std::runtime_error("o servidor não respondeu: " + r.Stderr + Log());
}

std::string TServidorTeste::Url(const std::string& ACaminho) const {
  return std::string(Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(Porta) + ACaminho;
}

TRespostaCurl TServidorTeste::Pedir(const std::string& AMetodo, const std::string& ACaminho,
                                    const std::string& ACorpo,
                                    std::vector<std::string> AArgs) const {
  // curl's -u splits user from password at the first colon, so KSenhaApi, which itself holds a
  // colon, arrives whole.
  AArgs.insert(AArgs.end(),
               {"-X", AMetodo, "-u", std::string(KUsuarioApi) + ":" + KSenhaApi, Url(ACaminho)});
  // The body goes through a file: a command line holds no megabyte.
  TTempDir pasta;
  // An empty body sends neither data nor a Content-Type header.
  if (!ACorpo.empty()) {
    WriteFileBytes(pasta / "corpo.json", ACorpo);
    // --data-binary with @file sends the file's bytes unchanged. The file lives in pasta until
    // Pedir returns, which is after Curl has finished.
    AArgs.insert(AArgs.end(), {"-H", "Content-Type: application/json", "--data-binary",
                               "@" + (pasta / "corpo.json")});
  }
  if (Https) AArgs.insert(AArgs.end(), {"--cacert", ServiceValue("NET_TLS_CA")});
  return Curl(AArgs);
}

std::string TServidorTeste::Log() const {
  const fs::path log = Casa.Path() / "VarentimConnect.log";
  // The log is converted from ANSI to UTF-8. An instance that has not written a log gives an empty
  // string.
  return fs::exists(log) ? AnsiToUtf8(ReadFileBytes(log.string())) : std::string();
}

} // namespace vc::test
