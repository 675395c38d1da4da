#pragma once
// The server face under test: the built program serving an instance folder of its own
// (processes on the test PostgreSQL, two API users) on a free port, and curl as the client.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestProgram.h"
#include "TestSupport.h"

namespace vc::test {

constexpr const char* KUsuarioApi = "api";
constexpr const char* KSenhaApi = "S3nha:com dois-pontos";

struct TRespostaCurl {
  int Status = 0; // 0: no answer
  std::string Corpo;
  std::map<std::string, std::string> Cabecalhos; // names in lower case
  std::string Erro;                              // curl's stderr
};
// curl with AArgs (the URL among them); the status, headers and body of the answer.
TRespostaCurl Curl(const std::vector<std::string>& AArgs);

// The instance: connection 1 on the test PostgreSQL; the processes "Registro" (one log
// line), "Relatório Json" (Retornar JSON, a Select JSON of %DATA%, DATA accepted from the
// API), "Longo" (a row
// inserted into servidor_parada, then pg_sleep(30), in one transaction), "Cinco"
// (pg_sleep(5)) and "Falha" (a select of a missing table); the users "api" and "vencido"
// (validity yesterday), both with KSenhaApi.
void ConfigurarInstancia(const std::filesystem::path& ACasa, const std::string& AIni);

// True once ACondicao holds, polled every 50 ms for up to ASegundos.
template <typename F> bool Esperar(F ACondicao, int ASegundos = 20) {
  for (int i = 0; i < ASegundos * 20; ++i) {
    if (ACondicao()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
// True while the test PostgreSQL runs a "SELECT pg_sleep(30)" (the process "Longo").
bool DormindoNoServidor();

class TServidorTeste {
public:
  // Starts the server with [SERVIDOR] PORTA set and AExtra appended to the section (and
  // AOpcoes for the program); waits until /saude answers.
  explicit TServidorTeste(const std::string& AExtra = {}, bool AHttps = false,
                          const TProgramOptions& AOpcoes = {});
  std::string Url(const std::string& ACaminho) const;
  // A request with the API user's credentials; AArgs are extra curl arguments.
  TRespostaCurl Pedir(const std::string& AMetodo, const std::string& ACaminho,
                      const std::string& ACorpo = {}, std::vector<std::string> AArgs = {}) const;
  std::string Log() const;

  TTempDir Casa;
  int Porta = 0;
  bool Https = false;
  std::unique_ptr<TRunningProgram> Programa;
};

} // namespace vc::test
