// Hostile and broken HTTP servers, each one this test's own (tests/services/fault_peer.py):
// a body of 1 GiB (announced, or streamed without a length), JSON nested 100,000 deep, an
// answer dripped one byte a second, bytes that are not UTF-8, a header with a bare CR, a
// redirect, a certificate for another name. Each fails its action with an error naming the
// server, nothing hangs, and the built program's memory stays under the answer limit plus
// 64 MB. Also the pauses between the attempts of a transmission.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "FaultPeer.h"
#include "NetTestSupport.h"
#include "TestProcessos.h"
#include "TestProgram.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"
#include "net_sessao_support.h"
#include "store/ubConnection.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* KLimites = "[TRANSMITIR]\r\nTIMEOUT=3000\r\n"
                                 "[HTTP]\r\nLIMITE_RESPOSTA=16777216\r\n";

std::string Endereco(const TFaultPeer& APeer, bool ATls = false) {
  return std::string(ATls ? "https" : "http") + "://127.0.0.1:" + std::to_string(APeer.Port());
}

std::unique_ptr<TProcessoAcao> Requisicao(const std::string& AUrl) {
  auto a = std::make_unique<TProcessoAcaoRequisicaoHTTP>();
  a->SetUrl(AUrl);
  a->SetTipoRequestMethod(TTipoRequestMethod::trmGET);
  return a;
}

std::unique_ptr<TProcessoAcao> Transmissao(const std::string& AUrl, std::int32_t ATentativas) {
  auto a = std::make_unique<TProcessoAcaoTransmitir>();
  a->SetTransmitirProtocolo(TTransmitirProtocolo::tfHttp);
  a->SetTransmitirConteudo(TTransmitirConteudo::ttJson);
  a->SetUrl(AUrl);
  a->SetTentarNovamente(ATentativas);
  return a;
}

// Runs AAcao as a whole process (with some JSON for a transmission); the run's error ("" on
// success) and its variables through AManager.
struct TRodada {
  TProcessoExecutavel Processo;
  TProcessoManager Manager{&Processo};
  double Segundos = 0;
  std::string Rodar(std::unique_ptr<TProcessoAcao> AAcao, TServicosExecucao AServicos) {
    Manager.SetServicos(std::move(AServicos));
    Processo.SetNome("Hostil");
    Processo.Acoes().push_back(std::move(AAcao));
    Manager.SetJson(R"({"a":1})");
    const auto inicio = Clock::now();
    Processo.Executar(Manager);
    Segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
    return Manager.ErrorMessage();
  }
};

struct TCasoHostil {
  const char* Modo;
  bool Transmitir; // the transmit action instead of the HTTP request action
  const char* Trecho;
};

class PeerHostil : public ::testing::TestWithParam<TCasoHostil> {};

// The largest peak memory of the children this test program has reaped so far, in KiB.
long PicoDosFilhosKb() {
  struct rusage uso {};
  ::getrusage(RUSAGE_CHILDREN, &uso);
  return uso.ru_maxrss;
}

} // namespace

TEST_P(PeerHostil, FailsWithAClearErrorNamingTheServerWithoutHanging) {
  const TCasoHostil& c = GetParam();
  TSessaoRede sessao(KLimites);
  TFaultPeer peer(c.Modo);
  const bool tls = std::string(c.Modo).rfind("https", 0) == 0;
  // Trusted as a CA: only the name it was made for is wrong.
  const TServicosExecucao servicos =
      tls ? ComCaBundle(sessao.Servicos(), peer.Dir() / "cert.pem") : sessao.Servicos();
  const std::string endereco = Endereco(peer, tls);
  TRodada r;
  const std::string erro = r.Rodar(c.Transmitir ? Transmissao(endereco + "/api", 0)
                                                : Requisicao(endereco + "/api?token=segredo"),
                                   servicos);
  EXPECT_NE(erro.find(endereco), std::string::npos) << erro;
  EXPECT_NE(erro.find(c.Trecho), std::string::npos) << erro;
  EXPECT_EQ(erro.find("segredo"), std::string::npos) << erro;
  EXPECT_LT(r.Segundos, 30.0) << erro;
}

INSTANTIATE_TEST_SUITE_P(
    Casos, PeerHostil,
    ::testing::Values(
        TCasoHostil{"http-1gb", false,
                    "resposta recusada: Content-Length de 1073741824 bytes passa do limite de "
                    "16777216 bytes ([HTTP] LIMITE_RESPOSTA)."},
        TCasoHostil{"http-1gb-fluxo", false,
                    "resposta cortada: passou do limite de 16777216 bytes ([HTTP] "
                    "LIMITE_RESPOSTA)."},
        TCasoHostil{"http-1gb-fluxo", true, "resposta cortada: passou do limite"},
        TCasoHostil{"http-json-fundo", false, "JSON aninhado em mais de 256 níveis"},
        TCasoHostil{"http-gotejando", false, "tempo total da requisição esgotado (3000 ms)."},
        TCasoHostil{"http-gotejando", true, "tempo de resposta esgotado (3000 ms após o envio)."},
        TCasoHostil{"http-crlf", false, "cabeçalho com CR, LF ou NUL no meio da linha."},
        TCasoHostil{"http-redirect", false, "HTTP/1.1 302 Found (http://127.0.0.1:"},
        TCasoHostil{"http-redirect", true, "redirecionamento para http://127.0.0.1:9 não seguido."},
        TCasoHostil{"https-outro-nome", false,
                    "no alternative certificate subject name matches target host name"}),
    [](const auto& AInfo) {
      std::string nome = std::string(AInfo.param.Modo) + (AInfo.param.Transmitir ? "_T" : "");
      for (char& ch : nome)
        if (ch == '-') ch = '_';
      return nome;
    });

TEST(PeerHostilUtf8, InvalidBytesBecomeReplacementCharacters) {
  TSessaoRede sessao(KLimites);
  TFaultPeer peer("http-utf8");
  TRodada r;
  EXPECT_EQ(r.Rodar(Requisicao(Endereco(peer) + "/api"), sessao.Servicos()), "");
  std::string nome, ok;
  EXPECT_TRUE(r.Manager.GetVariavel("nome", nome));
  EXPECT_EQ(nome, "a\xEF\xBF\xBD\xEF\xBF\xBD"
                  "b");
  EXPECT_TRUE(r.Manager.GetVariavel("ok", ok));
  EXPECT_EQ(ok, "1");
}

// The built program against the two servers of 1 GiB, with an answer limit of 64 MiB: it
// fails the run (exit 9) naming the server, and its peak memory stays under what the same
// program takes for a small answer plus the limit plus 64 MiB. (The kernel keeps the
// largest peak of all reaped children: the runs of 1 GiB come after the small one.)
TEST(PeerHostilPrograma, AGibibyteAnswerDoesNotFillTheMemory) {
  TTempDir casa, outra;
  const std::string exe = InstallProgram(casa.Path());
  constexpr long KLimiteKb = 64 * 1024;
  const std::vector<std::string> modos = {"http-utf8", "http-1gb", "http-1gb-fluxo"};
  std::vector<std::unique_ptr<TFaultPeer>> peers;
  {
    struct TVolta {
      std::filesystem::path Anterior = std::filesystem::current_path();
      ~TVolta() { std::filesystem::current_path(Anterior); }
    } volta;
    std::filesystem::current_path(casa.Path());
    WriteFileBytes("VarentimConnect.ini", "[LOG]\r\nLEVEL=3\r\n[HTTP]\r\nLIMITE_RESPOSTA=" +
                                              std::to_string(KLimiteKb * 1024) + "\r\n");
    WriteFileBytes("DBConexoes.ini", "[ORIGEM]\nDriverID=SQLite\nDatabase=origem.db\n");
    TSession s;
    s.Load();
    auto c = std::make_unique<TConnection>();
    c->SetName("ORIGEM");
    s.SalvarConnection(c);
    for (const auto& modo : modos) {
      peers.push_back(std::make_unique<TFaultPeer>(modo));
      TProcessoTeste(modo).Conexao(1).Acao(Requisicao(Endereco(*peers.back()) + "/api")).Salvar(s);
    }
  }
  long base = 0;
  for (size_t i = 0; i < modos.size(); ++i) {
    // Freed buffers go back at once (a sanitizer build would keep them aside).
    TProgramOptions opcoes;
    opcoes.Env = {{"ASAN_OPTIONS", "quarantine_size_mb=0"}};
    const TProgramResult r = RunProgram(exe, {"-" + modos[i]}, outra.Path(), opcoes);
    EXPECT_FALSE(r.TimedOut) << modos[i];
    const long pico = PicoDosFilhosKb();
    if (i == 0) {
      EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
      base = pico;
      continue;
    }
    EXPECT_EQ(r.ExitCode, 9) << modos[i] << r.Stderr;
    const std::string log = ReadFileBytes(casa / "VarentimConnect.log");
    EXPECT_NE(log.find(Endereco(*peers[i])), std::string::npos) << modos[i] << log;
    std::printf("pico de memória [%s]: até %ld KiB (resposta pequena: %ld KiB)\n", modos[i].c_str(),
                pico, base);
    EXPECT_LT(pico, base + KLimiteKb + 64 * 1024) << modos[i];
  }
}

// A transmission tries again after 1 s, then 2 s; a stop request cuts a pause short.
TEST(TransmitirPausas, AttemptsWaitOneThenTwoSecondsAndAStopCutsThePause) {
  TSessaoRede sessao;
  TTestHttpServer servidor;
  std::vector<Clock::time_point> momentos;
  std::mutex trava;
  servidor.On("/api", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> g(trava);
    momentos.push_back(Clock::now());
    res.status = 304; // outside 200-299, returned (not raised) by the client: tried again
  });
  const std::string base = servidor.Start();

  TRodada r;
  EXPECT_NE(r.Rodar(Transmissao(base + "/api", 2), sessao.Servicos())
                .find("Resposta HTTP do servidor: [HTTP/1.1 304"),
            std::string::npos);
  ASSERT_EQ(momentos.size(), 3u);
  EXPECT_GE(momentos[1] - momentos[0], std::chrono::milliseconds(950));
  EXPECT_GE(momentos[2] - momentos[1], std::chrono::milliseconds(1950));

  // Ten more attempts would pause for minutes; the stop during the second pause ends it.
  momentos.clear();
  TRodada parada;
  std::thread parador([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    parada.Processo.SolicitarParada();
  });
  EXPECT_EQ(parada.Rodar(Transmissao(base + "/api", 10), sessao.Servicos()),
            "Execução interrompida pelo usuário.");
  parador.join();
  EXPECT_LT(parada.Segundos, 10.0);
  EXPECT_EQ(momentos.size(), 2u);
  servidor.Stop();
}
