// The server face against hostile clients on loopback: bodies sent before log-in, slow
// heads holding every connection, forged cross-site requests, guessing to lock a user out,
// weak TLS, ambiguous framing. The attacks run in server_ataque.py, the real program serves.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server_support.h"
#include "sql_support.h"

using namespace vc;
using namespace vc::test;
using nlohmann::json;

namespace {

json Ataque(const TServidorTeste& AServidor, std::vector<std::string> AArgs) {
  AArgs.insert(AArgs.begin(), std::string(VC_FIXTURES_DIR) + "/../integration/server_ataque.py");
  TProgramOptions opcoes;
  opcoes.TimeoutSeconds = 120;
  const TProgramResult r =
      RunProgram("/usr/bin/python3", AArgs, AServidor.Casa.Path().string(), opcoes);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  return json::parse(r.Stdout.empty() ? "{}" : r.Stdout);
}

std::string Credencial() { return std::string(KUsuarioApi) + ":" + KSenhaApi; }

} // namespace

// Bodies are read only from a caller who logged in, and all bodies together stay under the
// setting: neither 150 anonymous callers nor 150 logged-in ones each sending a megabyte less
// its last byte make the server hold the megabytes.
TEST(ServidorAtaque, HoldsNoBodyBeforeLogInAndCapsTheBodiesHeldTogether) {
  VC_REQUIRE_PG();
  struct TCaso {
    const char* Nome;
    bool Credencial;
    const char* Esperado; // the answer every client that got one must have
  };
  for (const TCaso& caso : {TCaso{"anônimos", false, "401"}, TCaso{"logados", true, "503"}}) {
    SCOPED_TRACE(caso.Nome);
    TServidorTeste servidor("CORPOS_MIB=16\r\nCONEXOES_POR_ENDERECO=1000\r\n");
    std::vector<std::string> args = {"corpos", std::to_string(servidor.Porta),
                                     std::to_string(servidor.Programa->Pid()), "150",
                                     std::to_string(1 << 20)};
    if (caso.Credencial) args.push_back(Credencial());
    const json r = Ataque(servidor, args);
    const long crescimento = r["rss_kb"].get<long>() - r["rss_antes_kb"].get<long>();
    EXPECT_LT(crescimento, 80 * 1024) << r;
    EXPECT_EQ(r["continue"], caso.Credencial ? r["continue"] : json(0)) << r;
    EXPECT_GT(r["respostas"].value(caso.Esperado, 0), caso.Credencial ? 50 : 149) << r;
  }
}

// Slow heads from one address or from many do not keep /saude from answering, and every
// slow connection is closed once its head is overdue.
TEST(ServidorAtaque, SlowHeadsNeitherBlockTheHealthCheckNorOutliveTheirDeadline) {
  struct TCaso {
    const char* Origem; // "*": each socket from an address of its own
  };
  for (const TCaso& caso : {TCaso{"127.0.0.2"}, TCaso{"*"}}) {
    SCOPED_TRACE(caso.Origem);
    TServidorTeste servidor("CONEXOES=100\r\nCABECALHO=4\r\n");
    const json r =
        Ataque(servidor, {"lento", std::to_string(servidor.Porta), "150", caso.Origem, "9"});
    EXPECT_EQ(r["saude_falhas"], 0) << r;
    EXPECT_GT(r["saude_ok"], 10) << r;
    EXPECT_EQ(r["cortadas"], r["abertas"]) << r;
  }
}

// A browser on another site cannot start a run: not with a form's content type, not with
// its Origin, and the browser is never asked to keep a Basic password.
TEST(ServidorAtaque, RefusesCrossSiteRequestsAndNonJsonBodies) {
  VC_REQUIRE_PG();
  TServidorTeste servidor;
  const std::string caminho = "/api/v1/processos/Registro/execucoes";
  const std::string mesmaOrigem = "Origin: http://127.0.0.1:" + std::to_string(servidor.Porta);
  struct TCaso {
    std::vector<std::string> Args;
    int Status;
  };
  const std::vector<TCaso> casos = {
      {{"-H", "Content-Type: text/plain", "--data-binary", "{}"}, 415},
      {{"-H", "Content-Type: application/x-www-form-urlencoded", "--data-binary", "a=1"}, 415},
      {{"-H", "Origin: https://outro.example", "-H", "Content-Type: application/json",
        "--data-binary", "{}"},
       403},
      {{"-H", "Origin: null"}, 403},
      {{"-H", "Sec-Fetch-Site: cross-site"}, 403},
      {{"-H", mesmaOrigem, "-H", "Sec-Fetch-Site: same-origin", "-H",
        "Content-Type: application/json; charset=utf-8", "--data-binary", "{}"},
       202},
      {{}, 202},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(::testing::PrintToString(caso.Args));
    const TRespostaCurl r = servidor.Pedir("POST", caminho, {}, caso.Args);
    EXPECT_EQ(r.Status, caso.Status) << r.Corpo;
  }
  // A browser's request without credentials gets no challenge its password dialog would
  // keep; a program's still does.
  const TRespostaCurl navegador =
      Curl({"-H", "Sec-Fetch-Mode: navigate", "-A", "Mozilla/5.0", servidor.Url(caminho)});
  EXPECT_EQ(navegador.Status, 401);
  EXPECT_EQ(navegador.Cabecalhos.count("www-authenticate"), 0u);
  TRespostaCurl programa = Curl({servidor.Url(caminho)});
  EXPECT_EQ(programa.Status, 401);
  EXPECT_EQ(programa.Cabecalhos["www-authenticate"].rfind("Basic", 0), 0u);
}

// Guessing a user's password from one address locks that user out of that address only;
// behind a trusted proxy the forwarded address counts, from anyone else it is ignored.
TEST(ServidorAtaque, GuessingLocksOutTheGuesserNotTheUser) {
  VC_REQUIRE_PG();
  TServidorTeste servidor("PROXIES_CONFIAVEIS=127.0.0.3\r\n");
  const std::string url = servidor.Url("/api/v1/processos");
  const auto pedir = [&](const std::string& AOrigem, const std::string& ASenha,
                         const std::string& AEncaminhado = {}) {
    std::vector<std::string> args = {"--interface", AOrigem, "-u",
                                     std::string(KUsuarioApi) + ":" + ASenha};
    if (!AEncaminhado.empty()) args.insert(args.end(), {"-H", "X-Forwarded-For: " + AEncaminhado});
    args.push_back(url);
    return Curl(args).Status;
  };
  for (int i = 0; i < 6; ++i) {
    pedir("127.0.0.2", "errada");
    pedir("127.0.0.3", "errada", "10.0.0.1");
    pedir("127.0.0.4", "errada", "10.0.0.50" + std::to_string(i)); // not a proxy: ignored
  }
  struct TCaso {
    const char* Origem;
    const char* Encaminhado;
    int Status;
  };
  for (const TCaso& caso :
       {TCaso{"127.0.0.1", "", 200}, TCaso{"127.0.0.2", "", 429},
        TCaso{"127.0.0.3", "10.0.0.2", 200}, TCaso{"127.0.0.3", "10.0.0.1", 429},
        TCaso{"127.0.0.3", "10.0.0.9, 10.0.0.1", 429}, TCaso{"127.0.0.4", "10.0.0.77", 429}}) {
    SCOPED_TRACE(std::string(caso.Origem) + " " + caso.Encaminhado);
    EXPECT_EQ(pedir(caso.Origem, KSenhaApi, caso.Encaminhado), caso.Status);
  }
}

// TLS 1.2 and 1.3 with forward-secret AEAD suites only.
TEST(ServidorAtaque, SpeaksOnlyModernTls) {
  VC_REQUIRE_PG();
  TServidorTeste servidor({}, true);
  struct TCaso {
    std::vector<std::string> Args;
    bool Aceita;
  };
  const std::vector<TCaso> casos = {
      {{"--tlsv1.3"}, true},
      {{"--tls-max", "1.2", "--ciphers", "ECDHE-RSA-AES128-GCM-SHA256"}, true},
      {{"--tls-max", "1.2", "--ciphers", "ECDHE-RSA-CHACHA20-POLY1305"}, true},
      {{"--tls-max", "1.2", "--ciphers", "AES128-GCM-SHA256"}, false},    // RSA key exchange
      {{"--tls-max", "1.2", "--ciphers", "ECDHE-RSA-AES128-SHA"}, false}, // CBC with SHA-1
      {{"--tlsv1.1", "--tls-max", "1.1", "--ciphers", "DEFAULT@SECLEVEL=0"}, false},
      {{"--tlsv1", "--tls-max", "1.0", "--ciphers", "DEFAULT@SECLEVEL=0"}, false},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(::testing::PrintToString(caso.Args));
    std::vector<std::string> args = caso.Args;
    args.insert(args.end(), {"--cacert", ServiceValue("NET_TLS_CA"), servidor.Url("/saude")});
    EXPECT_EQ(Curl(args).Status == 200, caso.Aceita);
  }
}

// Framing a proxy may read differently is refused with one answer, and the connection closes.
// A Content-Length that is no number never reaches the server's code: libmicrohttpd 0.9.75
// refuses it itself, with a 400 whose head it writes twice (a fault of that version); the
// test holds it to its 400s and the closed connection.
TEST(ServidorAtaque, RefusesAmbiguousBodyFramingWithOneAnswer) {
  VC_REQUIRE_PG();
  TServidorTeste servidor;
  const std::string cabeca = "POST /api/v1/processos/Registro/execucoes HTTP/1.1\\r\\nHost: x\\r\\n"
                             "Content-Type: application/json\\r\\n";
  struct TCaso {
    std::string Framing;
    bool PelaBiblioteca;
  };
  const std::vector<TCaso> casos = {
      {"Content-Length: 4\\r\\nTransfer-Encoding: chunked\\r\\n\\r\\n0\\r\\n\\r\\n", false},
      {"Transfer-Encoding: chunked\\r\\nContent-Length: 4\\r\\n\\r\\n0\\r\\n\\r\\n", false},
      {"Content-Length: 2\\r\\nContent-Length: 4\\r\\n\\r\\n{}{}", false},
      {"Transfer-Encoding: gzip, chunked\\r\\n\\r\\n0\\r\\n\\r\\n", false},
      {"Content-Length: -1\\r\\n\\r\\n{}", true},
      {"Content-Length: +2\\r\\n\\r\\n{}", true},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Framing);
    const json r =
        Ataque(servidor, {"bruto", std::to_string(servidor.Porta), cabeca + caso.Framing});
    if (caso.PelaBiblioteca) {
      ASSERT_FALSE(r["status"].empty()) << r["resposta"];
      for (const json& status : r["status"])
        EXPECT_EQ(status, "400") << r["resposta"];
    } else {
      EXPECT_EQ(r["status"], json::array({"400"})) << r["resposta"];
    }
    EXPECT_NE(r["resposta"].get<std::string>().find("Connection: close"), std::string::npos);
  }
}

// Every answer tells browsers not to guess its type nor keep it.
TEST(ServidorAtaque, EveryAnswerForbidsSniffingAndCaching) {
  VC_REQUIRE_PG();
  TServidorTeste servidor;
  for (const TRespostaCurl& r :
       {Curl({servidor.Url("/saude")}), Curl({servidor.Url("/metrics")}),
        Curl({servidor.Url("/api/v1/processos")}), servidor.Pedir("GET", "/api/v1/processos"),
        servidor.Pedir("GET", "/nada")}) {
    SCOPED_TRACE(r.Status);
    EXPECT_EQ(r.Cabecalhos.at("x-content-type-options"), "nosniff");
    EXPECT_EQ(r.Cabecalhos.at("cache-control"), "no-store");
  }
}
