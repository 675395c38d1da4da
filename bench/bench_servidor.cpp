// The server face under wrk: GET /saude, and start-and-wait (POST ...?aguardar=1) of a
// process with one log action, at 1, 8 and 64 connections; requests per second and p50/p99
// latency. The reference is the same run from the command line in the same instance
// folder: its wall time (program start included) and the run's own duration from the
// history; the API's overhead is its p50 at 8 connections over that duration. Last, GET
// /saude at 8 connections while 1,000 slow clients each send a header byte every 2 s, from
// one address and from 250; its ratio is against the same round without them.
//
//   build/bench/bench/bench_servidor [seconds per wrk round, default 5]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "TestProcessos.h"
#include "TestProgram.h"
#include "TestServices.h"
#include "actions/ubExecutarAcoes.h"
#include "base/uEncryptUtils.h"
#include "base/ubEncryptUtils.h"
#include "engine/ubProcessoAcao.h"
#include "store/ubConnection.h"
#include "store/ubHistorico.h"
#include "store/ubSession.h"

using namespace vc;
namespace fs = std::filesystem;

namespace {

constexpr const char* KSenha = "bench";

std::string Executar(const std::string& AComando) {
  std::string saida;
  FILE* p = ::popen(AComando.c_str(), "r");
  if (!p) return saida;
  std::array<char, 4096> bloco{};
  size_t n;
  while ((n = std::fread(bloco.data(), 1, bloco.size(), p)) > 0)
    saida.append(bloco.data(), n);
  ::pclose(p);
  return saida;
}

// wrk's figure in milliseconds ("812.00us", "1.23ms", "2.01s").
double Ms(const std::string& AValor, const std::string& AUnidade) {
  const double v = std::atof(AValor.c_str());
  return AUnidade == "us" ? v / 1000 : AUnidade == "s" ? v * 1000 : v;
}

struct TRodada {
  double PorSegundo = 0, P50 = 0, P99 = 0;
  long Erros = 0;
};

TRodada Wrk(const std::string& AUrl, int AConexoes, int ASegundos, const std::string& AScript) {
  const std::string comando = "wrk --latency -t" + std::to_string(std::min(AConexoes, 2)) + " -c" +
                              std::to_string(AConexoes) + " -d" + std::to_string(ASegundos) + "s" +
                              (AScript.empty() ? "" : " -s " + AScript) + " '" + AUrl + "' 2>&1";
  const std::string s = Executar(comando);
  TRodada r;
  std::smatch m;
  if (std::regex_search(s, m, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
    r.PorSegundo = std::atof(m[1].str().c_str());
  if (std::regex_search(s, m, std::regex(R"(\s50%\s+([0-9.]+)(us|ms|s)\b)")))
    r.P50 = Ms(m[1], m[2]);
  if (std::regex_search(s, m, std::regex(R"(\s99%\s+([0-9.]+)(us|ms|s)\b)")))
    r.P99 = Ms(m[1], m[2]);
  if (std::regex_search(s, m, std::regex(R"(Non-2xx or 3xx responses:\s+(\d+))")))
    r.Erros = std::atol(m[1].str().c_str());
  if (r.PorSegundo == 0) std::fprintf(stderr, "%s\n", s.c_str());
  return r;
}

// AConexoes slow clients from AEnderecos loopback addresses (127.0.0.2 on), each sending one
// byte of a request head every 2 s until AParar.
void Lentos(int APorta, int AConexoes, int AEnderecos, const std::atomic<bool>& AParar) {
  std::vector<int> sockets;
  for (int i = 0; i < AConexoes && !AParar; ++i) {
    // Not inherited by wrk, whose event loop has room for its own descriptors only.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in origem{}, destino{};
    origem.sin_family = destino.sin_family = AF_INET;
    origem.sin_addr.s_addr = htonl(0x7f000002 + static_cast<uint32_t>(i % AEnderecos));
    destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    destino.sin_port = htons(static_cast<uint16_t>(APorta));
    if (::bind(s, reinterpret_cast<sockaddr*>(&origem), sizeof origem) == 0 &&
        ::connect(s, reinterpret_cast<sockaddr*>(&destino), sizeof destino) == 0)
      sockets.push_back(s);
    else
      ::close(s);
  }
  const std::string cabeca = "GET /saude HTTP/1.1\r\nX-Lento: " + std::string(1000, 'a');
  for (size_t posicao = 0; !AParar; ++posicao) {
    for (int s : sockets)
      (void)::send(s, cabeca.data() + posicao % cabeca.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    for (int i = 0; i < 20 && !AParar; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (int s : sockets)
    ::close(s);
}

void Configurar(const fs::path& ACasa, int APorta) {
  fs::current_path(ACasa);
  std::ofstream("VarentimConnect.ini")
      << "[LOG]\r\nLEVEL=2\r\n[SERVIDOR]\r\nPORTA=" << APorta
      << "\r\nEXECUCOES=8\r\nFILA=128\r\nCONEXOES_POR_ENDERECO=256\r\n"; // wrk's 64 and more
  // The process's connection: a SQLite file beside it (the run opens none for a log line).
  std::ofstream("DBConexoes.ini") << "[LOCAL]\nDriverID=SQLite\nDatabase=bench.db\n";
  TSession s;
  s.Load();
  auto c = std::make_unique<TConnection>();
  c->SetName("LOCAL");
  s.SalvarConnection(c);
  test::TProcessoTeste("Registro")
      .Conexao(1) // the connection just saved
      .Log(TAcaoLogLevel::allInfo, "bench")
      .Salvar(s);
  auto u = std::make_unique<TUsuario>();
  u->SetNomeUsuario("bench");
  u->SetNomePessoa("bench");
  u->SetSenha(THashUtils::SHA256(KSenha));
  u->SetAlterarSenha(true);
  s.SalvarUsuario(u);
}

} // namespace

int main(int argc, char** argv) {
  const int segundos = argc > 1 ? std::atoi(argv[1]) : 5;
  const fs::path casa =
      fs::temp_directory_path() / ("bench_servidor_" + std::to_string(::getpid()));
  fs::create_directories(casa);
  const int porta = test::PortaLivre();
  Configurar(casa, porta);
  const std::string exe = test::InstallProgram(casa.string());
  test::TProgramOptions semLimite;
  semLimite.TimeoutSeconds = 24 * 3600;

  // The reference: the same run from the command line, 30 times.
  std::vector<double> paredes;
  for (int i = 0; i < 30; ++i) {
    const test::TProgramResult r = test::RunProgram(exe, {"-Registro"}, casa.string(), semLimite);
    if (r.ExitCode != 0) std::fprintf(stderr, "run failed: %s\n", r.Stderr.c_str());
    paredes.push_back(r.Seconds * 1000);
  }
  std::vector<double> duracoes;
  for (const auto& e : THistoricoBanco().Execucoes(1, 30))
    duracoes.push_back(e.DuracaoUs / 1000.0);
  const double execucaoMs = vc::test::Mediana(duracoes);

  test::TRunningProgram servidor(exe, {"--servidor"}, casa.string(), semLimite);
  const std::string base = "http://127.0.0.1:" + std::to_string(porta);
  if (!test::AguardarPorta(servidor, porta, 10000) ||
      Executar("curl -s " + base + "/saude") != R"({"estado":"ok"})") {
    std::fprintf(stderr, "the server did not answer: %s\n", servidor.Wait().Stderr.c_str());
    return 1;
  }
  const std::string script = (casa / "aguardar.lua").string();
  std::ofstream(script) << "wrk.method = \"POST\"\nwrk.headers[\"Authorization\"] = \"Basic "
                        << Base64Encode(std::string("bench:") + KSenha) << "\"\n";

  std::printf("command line, one log action: wall %.2f ms (program start included), run %.3f ms "
              "(median of 30)\n",
              vc::test::Mediana(paredes), execucaoMs);
  std::printf("%-40s %5s %12s %10s %10s %8s\n", "request", "conns", "requests/s", "p50 ms",
              "p99 ms", "non-2xx");
  double p50Oito = 0;
  for (const auto& [nome, caminho, lua] :
       {std::tuple<std::string, std::string, std::string>{"GET /saude", "/saude", ""},
        {"POST Registro/execucoes?aguardar=1", "/api/v1/processos/Registro/execucoes?aguardar=1",
         script}}) {
    for (int conexoes : {1, 8, 64}) {
      const TRodada r = Wrk(base + caminho, conexoes, segundos, lua);
      std::printf("%-40s %5d %12.0f %10.3f %10.3f %8ld\n", nome.c_str(), conexoes, r.PorSegundo,
                  r.P50, r.P99, r.Erros);
      if (!lua.empty() && conexoes == 8) p50Oito = r.P50;
    }
  }
  std::printf("API overhead on the trivial run at 8 connections: %.3f ms at p50 (p50 %.3f ms - "
              "run %.3f ms); target <= 5 ms\n",
              p50Oito - execucaoMs, p50Oito, execucaoMs);
  const TRodada calma = Wrk(base + "/saude", 8, segundos, "");
  for (int enderecos : {1, 250}) {
    std::atomic<bool> parar{false};
    std::thread ataque(Lentos, porta, 1000, enderecos, std::cref(parar));
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the slow clients are in
    const TRodada r = Wrk(base + "/saude", 8, segundos, "");
    parar = true;
    ataque.join();
    const std::string nome = "GET /saude, 1000 slow from " + std::to_string(enderecos) + " addr";
    std::printf("%-40s %5d %12.0f %10.3f %10.3f %8ld  %.2fx the calm round's requests/s\n",
                nome.c_str(), 8, r.PorSegundo, r.P50, r.P99, r.Erros,
                calma.PorSegundo > 0 ? r.PorSegundo / calma.PorSegundo : 0.0);
  }
  std::fflush(stdout);
  servidor.Signal(SIGTERM);
  const test::TProgramResult fim = servidor.Wait();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(casa);
  return fim.ExitCode == 0 ? 0 : 1;
}
