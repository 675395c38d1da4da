// Peers that go away in the middle of a transfer: the SMTP server closing during DATA, the
// FTP server closing during STOR, the S3 server closing mid-PUT, sshd killed during an SFTP
// upload. Each fails its action with a message naming the peer, the run ends in failure
// (which the command-line face answers with 9), nothing hangs, and the next run, to the
// healthy server, works. The faulty servers are the test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <streambuf>

#include "FaultPeer.h"
#include "NetTestSupport.h"
#include "TestAmbiente.h"
#include "actions/ubTransmitirSFTP.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"
#include "net_sessao_support.h"
#include "sftp_support.h"

using namespace vc;
using namespace vc::test;

namespace {

// One action run as a whole process; answers the run's error message ("" on success) and
// checks that it did not take long (a peer that went away must not leave the run waiting).
std::string Rodar(std::unique_ptr<TProcessoAcao> AAcao,
                  const std::function<void(TProcessoManager&)>& APreparar = {}) {
  // The process has just this one action, so the run's outcome is the action's outcome.
  TProcessoExecutavel p;
  p.SetNome("Falha");
  p.Acoes().push_back(std::move(AAcao));
  TProcessoManager m(&p);
  m.SetServicos(vc::test::ServicosDeTeste());
  if (APreparar) APreparar(m);
  const auto inicio = std::chrono::steady_clock::now();
  p.Executar(m);
  // The 60-second bound catches a run left waiting on a peer that has gone away.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(60));
  // Checks that error code 0 and an empty error message always go together.
  EXPECT_EQ(m.ErrorCode() == 0, m.ErrorMessage().empty());
  return m.ErrorMessage();
}

std::unique_ptr<TProcessoAcaoTransmitir> AcaoFtp(int APorta, const std::string& AUsuario,
                                                 const std::string& ASenha,
                                                 const std::string& ANome) {
  auto a = std::make_unique<TProcessoAcaoTransmitir>();
  a->SetTransmitirProtocolo(TTransmitirProtocolo::tfFtp);
  a->SetTransmitirConteudo(TTransmitirConteudo::ttJson);
  a->SetUrl("127.0.0.1:" + std::to_string(APorta));
  a->SetUsuario(AUsuario);
  a->SetSenha(ASenha);
  a->SetFtpArquivo(ANome);
  return a;
}

// Builds an S3 upload of a local file. The endpoint is not set here; the test takes it from the
// [S3] section it writes to the configuration file.
std::unique_ptr<TProcessoAcaoTransmitir> AcaoS3(const std::string& AOrigem,
                                                const std::string& ANome) {
  auto a = std::make_unique<TProcessoAcaoTransmitir>();
  a->SetTransmitirProtocolo(TTransmitirProtocolo::tfAWSS3);
  a->SetTransmitirConteudo(TTransmitirConteudo::ttFile);
  a->SetFtpArquivoOrigem(AOrigem);
  a->SetUsuario(ServiceValue("S3_ACCESS_KEY"));
  a->SetSenha(ServiceValue("S3_SECRET_KEY"));
  a->SetArquivoGrupo(ServiceValue("S3_BUCKET"));
  a->SetFtpArquivo(ANome);
  return a;
}

// Bytes made on demand; once AGatilho of them have been read, AAoPassar runs (once).
class TOrigemComGatilho : public std::streambuf {
public:
  // A single 32768-byte block of 'z' is reused for every chunk, so ATotal bytes are served without
  // holding them all in memory.
  TOrigemComGatilho(size_t ATotal, size_t AGatilho, std::function<void()> AAoPassar)
      : FResta(ATotal), FGatilho(AGatilho), FAoPassar(std::move(AAoPassar)), FBloco(32768, 'z') {}

protected:
  // The trigger is checked before the next chunk is served. With 20 MiB total and a 1 MiB trigger,
  // 32 chunks of 32768 bytes make FLido 1048576. The 33rd underflow then runs the callback and
  // goes on serving.
  int_type underflow() override {
    if (FResta == 0) return traits_type::eof();
    if (FLido >= FGatilho && FAoPassar) {
      // The callback is moved out and the member set to null before the call. A moved-from
      // std::function is left in an unspecified state, and nulling it makes the callback run only
      // once.
      auto f = std::move(FAoPassar);
      FAoPassar = nullptr;
      f();
    }
    // The last chunk is shorter when ATotal is not a multiple of the block size.
    const size_t n = std::min(FResta, FBloco.size());
    FResta -= n;
    FLido += n;
    setg(FBloco.data(), FBloco.data(), FBloco.data() + n);
    // Returns the first byte of the new chunk without consuming it, as underflow requires.
    return traits_type::to_int_type(FBloco[0]);
  }

private:
  size_t FResta, FGatilho, FLido = 0;
  std::function<void()> FAoPassar;
  std::string FBloco;
};

} // namespace

TEST(PeerGoesAway, SmtpServerClosesDuringData) {
  VC_REQUIRE_SERVICE("SMTP_PLAIN_PORT");
  TSessaoRede sessao;
  const std::int64_t conta = sessao.NovaConta("%DEST%");
  TFaultPeer falho("smtp-data");
  // A fresh action is made for each run because Rodar takes ownership of the one it is given.
  auto acao = [&] {
    auto a = std::make_unique<TProcessoAcaoEnviarEmail>();
    a->SetIdEmail(conta);
    a->SetConteudo(TEnviarEmailConteudo::eecNenhum);
    a->SetAssunto("Falha no meio");
    // A 200000-character body keeps the client in DATA long enough for the faulty peer to close
    // during it.
    a->SetMensagem(std::string(200000, 'm'));
    return a;
  };
  const std::string destino = "dest-" + Marca() + "@exemplo.test";
  auto preparar = [&](TProcessoManager& m) {
    m.SetServicos(sessao.Servicos());
    m.SetVariavel("DEST", destino);
  };

  sessao.Sessao().GetEmail(conta)->SetPorta(falho.Port());
  const std::string erro = Rodar(acao(), preparar);
  EXPECT_NE(erro.find("127.0.0.1:" + std::to_string(falho.Port())), std::string::npos) << erro;

  // The same account is pointed back at the real server, which must deliver a message now.
  sessao.Sessao().GetEmail(conta)->SetPorta(std::stoi(ServiceValue("SMTP_PLAIN_PORT")));
  EXPECT_EQ(Rodar(acao(), preparar), "");
  EXPECT_FALSE(MensagemRecebida(destino).is_null());
}

TEST(PeerGoesAway, FtpServerClosesDuringStor) {
  VC_REQUIRE_SERVICE("FTP_PORT");
  TStoreDir pasta;
  TFaultPeer falho("ftp-stor");
  const std::string nome = "falha-" + Marca() + ".json";
  auto json = [](TProcessoManager& m) {
    // The JSON wrapper around the long string adds 13 characters: {"grande":""}.
    m.SetJson("{\"grande\":\"" + std::string(3000000, 'g') + "\"}");
  };

  const std::string erro = Rodar(AcaoFtp(falho.Port(), "u", "p", nome), json);
  EXPECT_NE(erro.find("127.0.0.1:" + std::to_string(falho.Port())), std::string::npos) << erro;

  EXPECT_EQ(Rodar(AcaoFtp(std::stoi(ServiceValue("FTP_PORT")), ServiceValue("FTP_USER"),
                          ServiceValue("FTP_PASSWORD"), nome),
                  json),
            "");
  // The healthy upload must store the whole document: 3000000 'g' characters plus the 13
  // characters of the wrapper.
  EXPECT_EQ(std::filesystem::file_size(ServiceValue("FTP_ROOT") + "/" + nome), 3000000u + 13u);
}

TEST(PeerGoesAway, S3ServerClosesMidPut) {
  VC_REQUIRE_SERVICE("S3_ENDPOINT");
  TStoreDir pasta;
  TFaultPeer falho("s3-put");
  WriteFileBytes(pasta / "origem.bin", std::string(2000000, 's'));
  const std::string nome = "falha-" + Marca() + ".bin";
  const std::string endereco = "http://127.0.0.1:" + std::to_string(falho.Port());

  // The first run uses an endpoint at the faulty peer. The file is then rewritten to the real
  // endpoint, and the retry with the same object name must succeed.
  WriteFileBytes(pasta / "VarentimConnect.ini",
                 "[S3]\r\nENDPOINT=" + endereco + "\r\nREGIAO=us-east-1\r\n");
  const std::string erro = Rodar(AcaoS3(pasta / "origem.bin", nome));
  EXPECT_NE(erro.find("127.0.0.1:" + std::to_string(falho.Port())), std::string::npos) << erro;

  WriteFileBytes(pasta / "VarentimConnect.ini",
                 "[S3]\r\nENDPOINT=" + ServiceValue("S3_ENDPOINT") + "\r\nREGIAO=us-east-1\r\n");
  EXPECT_EQ(Rodar(AcaoS3(pasta / "origem.bin", nome)), "");
}

TEST(PeerGoesAway, SshdKilledDuringSftpUpload) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TPastaAtual pasta;
  TPrivateSshd sshd;
  TProcessoExecutavel p;
  // The upload goes through TransmitirSFTP directly, with the manager only supplying services.
  // That lets the source stream run the kill partway through.
  TProcessoManager m(&p);
  m.SetServicos(vc::test::ServicosDeTeste());
  const std::string nome = NomeRemoto("falha") + ".bin";
  // Serves 20 MiB and kills sshd once 1 MiB has been read, so the connection drops in the middle
  // of the upload.
  TOrigemComGatilho fonte(20u * 1024u * 1024u, 1024u * 1024u, [&] { sshd.Kill(); });
  std::istream origem(&fonte);
  const auto inicio = std::chrono::steady_clock::now();
  try {
    TransmitirSFTP(Ssh("HOST"), sshd.Port(), Ssh("USER"), Ssh("PASSWORD"), "", "", nome, origem, m);
    FAIL() << "the upload did not fail";
  } catch (const std::exception& e) {
    const std::string erro = ExceptionMessage(e);
    // The error must name the killed server's address and port.
    EXPECT_NE(erro.find("127.0.0.1:" + std::to_string(sshd.Port())), std::string::npos) << erro;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(60));

  // The program-wide client connects anew to the healthy server.
  TransmitirSFTP(Ssh("HOST"), SshPort(), Ssh("USER"), Ssh("PASSWORD"), "", "", nome, "inteiro", m);
  // The file is read back from the server's storage to check that the second upload arrived
  // complete.
  EXPECT_EQ(ReadFileBytes(NoServidor(nome)), "inteiro");
}
