// TSFTPClient against the test sshd: every login mode, uploads, host keys, errors.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "FaultPeer.h"
#include "actions/uMySFTPClient.h"
#include "sftp_support.h"

using namespace vc;
using namespace vc::test;

namespace {

// One login mode of the parametrized test. Its services keys are read through SshPort and Ssh to
// get the port and key file, and its flags pick which credentials are set.
struct TLogin {
  const char* Nome;
  const char* Porta; // services key of the port
  bool ComSenha;     // password set
  const char* Chave; // services key of the private key file, "" for none
  bool ComFrase;     // the key's pass phrase set
};

// Host, port and user come from the services. The password is set only when ComSenha is true. When
// a key is named, the same services value becomes both the public and the private key path. Each
// test passes a known_hosts file in its own temporary folder, so keys recorded by one test do not
// reach another.
void Configurar(TSFTPClient& ACliente, const TLogin& ALogin, const std::string& AKnownHosts) {
  ACliente.SetHost(Ssh("HOST"));
  ACliente.SetPort(SshPort(ALogin.Porta));
  ACliente.SetUserName(Ssh("USER"));
  if (ALogin.ComSenha) ACliente.SetPassword(Ssh("PASSWORD"));
  if (*ALogin.Chave) {
    ACliente.SetPublicKeyPath(Ssh(ALogin.Chave));
    ACliente.SetPrivateKeyPath(Ssh(ALogin.Chave));
  }
  // The pass phrase is set independently of the key, so a mode could ask for one without a key
  // file.
  if (ALogin.ComFrase) ACliente.SetPrivKeyPassPhrase(Ssh("KEY_PASSPHRASE"));
  ACliente.SetKnownHostsFile(AKnownHosts);
}

// Connections to 127.0.0.1:APorta still waiting for the handshake (SYN_SENT).
int ConexoesPendentes(int APorta) {
  std::ifstream tcp("/proc/net/tcp");
  std::string linha;
  std::getline(tcp, linha); // heading
  char remoto[16];
  // E.g. port 2222 gives "0100007F:08AE". Only IPv4 entries are checked, since /proc/net/tcp6 is
  // not read.
  std::snprintf(remoto, sizeof remoto, "0100007F:%04X", APorta);
  int n = 0;
  while (std::getline(tcp, linha)) {
    std::istringstream campos(linha);
    std::string sl, local, rem, estado;
    campos >> sl >> local >> rem >> estado;
    // State 02 is SYN_SENT: a connection that has sent its SYN and has no answer yet.
    if (rem == remoto && estado == "02") ++n;
  }
  return n;
}

// Lets gtest print a login parameter as its name instead of raw bytes.
void PrintTo(const TLogin& ALogin, std::ostream* AOut) { *AOut << ALogin.Nome; }

class SftpLogin : public ::testing::TestWithParam<TLogin> {};

} // namespace

TEST(SftpClient, Defaults) {
  TSFTPClient c;
  EXPECT_EQ(c.Port(), 22);
  EXPECT_EQ(c.ClientBanner(), "SSH-2.0-libssh2_1.2.6");
  EXPECT_EQ(c.TimeOut(), 10);
  EXPECT_EQ(c.SockSndRcvBufLen(), 8192);
  EXPECT_FALSE(c.KeepAlive());
  EXPECT_FALSE(c.Compression());
  EXPECT_EQ(c.AuthModes(), TAuthModes{TAuthMode::amTryAll});
  EXPECT_EQ(c.IPVersion(), TIPVersion::IPvUNSPEC);
  EXPECT_EQ(c.CurrentDirectory(), ".");
  EXPECT_FALSE(c.Connected());
  c.Disconnect(); // harmless when not connected
  // SetTimeOut(3) leaves the default of 10 in place, while 300000 is taken, as the two checks
  // require.
  c.SetTimeOut(3);
  EXPECT_EQ(c.TimeOut(), 10);
  c.SetTimeOut(300000);
  EXPECT_EQ(c.TimeOut(), 300000);
}

// Each mode must log in, fire OnConnected exactly once, start in the user's home, upload 100000
// bytes without overwrite and leave a file on the server equal to the data, with permission bits
// 0644.
TEST_P(SftpLogin, LogsInAndUploadsByteForByte) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  const TLogin& login = GetParam();
  TTempDir dir;
  TSFTPClient c;
  Configurar(c, login, dir / "known_hosts");
  int conectado = 0;
  c.SetOnConnected([&](TSSH2Client&) { ++conectado; });
  c.Connect(".");
  ASSERT_TRUE(c.Connected());
  EXPECT_EQ(conectado, 1);
  EXPECT_EQ(c.CurrentDirectory(), Ssh("HOME"));

  const std::string nome = NomeRemoto(login.Nome);
  const std::string dados = BytesDeTeste(100000);
  std::istringstream origem(dados);
  c.Put(origem, nome, false);
  c.Disconnect();
  EXPECT_FALSE(c.Connected());
  // NoServidor turns the remote name into a path the test reads directly, so the upload is
  // compared byte for byte.
  EXPECT_EQ(ReadFileBytes(NoServidor(nome)), dados);
  struct stat st {};
  ASSERT_EQ(::stat(NoServidor(nome).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The three key modes share the PORT_KEY server. The name generator turns each Nome into the
// test's suffix, e.g. SftpLogin.LogsInAndUploadsByteForByte/password.
INSTANTIATE_TEST_SUITE_P(
    Modos, SftpLogin,
    ::testing::Values(TLogin{"password", "PORT", true, "", false},
                      TLogin{"keyboard_interactive", "PORT_KBD", true, "", false},
                      TLogin{"key_plain", "PORT_KEY", false, "KEY_PLAIN", false},
                      TLogin{"key_protected", "PORT_KEY", false, "KEY_PROTECTED", true},
                      TLogin{"key_rsa_pem_protected", "PORT_KEY", false, "KEY_RSA_PEM", true}),
    [](const auto& AInfo) { return std::string(AInfo.param.Nome); });

// The client holds both a password and a plain key, while the private server allows only
// publickey. The server's log must show password, then keyboard-interactive, then publickey tried,
// in that order.
TEST(SftpClient, KeyOnlyServerSeesPasswordAndKeyboardInteractiveFirst) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TTempDir dir;
  // A server of the test's own: its log holds this client's passes only.
  TPrivateSshd sshd("PasswordAuthentication no\nKbdInteractiveAuthentication "
                    "no\nAuthenticationMethods publickey");
  TSFTPClient c;
  Configurar(c, {"", "PORT_KEY", true, "KEY_PLAIN", false}, dir / "known_hosts");
  c.SetPort(sshd.Port());
  c.Connect(".");
  ASSERT_TRUE(c.Connected());
  c.Disconnect();
  const std::string texto = sshd.LogWith("service ssh-connection method publickey ");
  // The trailing space makes a method name match only as a whole word in the log line.
  auto pos = [&](const std::string& AMetodo) {
    return texto.find("service ssh-connection method " + AMetodo + " ");
  };
  ASSERT_NE(pos("password"), std::string::npos) << texto;
  ASSERT_NE(pos("keyboard-interactive"), std::string::npos) << texto;
  ASSERT_NE(pos("publickey"), std::string::npos) << texto;
  EXPECT_LT(pos("password"), pos("keyboard-interactive"));
  EXPECT_LT(pos("keyboard-interactive"), pos("publickey"));
}

// The private server's log must show the client's banner version and its disconnect message with
// reason code 11. A second Disconnect must not throw.
TEST(SftpClient, SendsItsBannerAndSaysGoodbyeWithReason11) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TTempDir dir;
  TPrivateSshd sshd;
  TSFTPClient c;
  Configurar(c, {"", "PORT", true, "", false}, dir / "known_hosts");
  c.SetPort(sshd.Port());
  c.Connect(".");
  ASSERT_TRUE(c.Connected());
  c.Disconnect();
  c.Disconnect(); // twice is harmless
  const std::string adeus = ":11: SSH-2.0-libssh2_1.2.6: TSFTPClient v0.5 going to shutdown. Bye.";
  const std::string texto = sshd.LogWith(adeus);
  EXPECT_NE(texto.find("remote software version libssh2_1.2.6"), std::string::npos) << texto;
  EXPECT_NE(texto.find(adeus), std::string::npos) << texto;
}

TEST(SftpClient, WrongPasswordMakesAsManyPassesAsTheHandlerAllows) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TTempDir dir;
  TSFTPClient c;
  Configurar(c, {"", "PORT", false, "", false}, dir / "known_hosts");
  c.SetPassword("errada");
  int passes = 0, conectado = 0;
  c.SetOnConnected([&](TSSH2Client&) { ++conectado; });
  // The handler sees ARetry true on every entry. It leaves it true after passes 1 and 2 and sets
  // it false on pass 3, so there are three attempts in all.
  c.SetOnAuthFailed([&](TSSH2Client&, bool& ARetry) {
    EXPECT_TRUE(ARetry);
    ARetry = ++passes < 3;
  });
  // A refused login leaves Connected false and OnConnected uncalled.
  c.Connect("."); // a refused login does not raise
  EXPECT_FALSE(c.Connected());
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(conectado, 0);

  // Without a handler one pass is all.
  c.SetOnAuthFailed(nullptr);
  c.Connect(".");
  EXPECT_FALSE(c.Connected());
}

TEST(SftpClient, OverwriteReplacesAndWithoutItFails) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TTempDir dir;
  TSFTPClient c;
  Configurar(c, {"", "PORT", true, "", false}, dir / "known_hosts");
  c.Connect(".");
  ASSERT_TRUE(c.Connected());
  const std::string nome = NomeRemoto("overwrite");
  std::istringstream longo("um conteúdo bem mais longo"), curto("curto");
  // Overwriting with a shorter content must truncate, leaving exactly "curto".
  c.Put(longo, nome, true);
  c.Put(curto, nome, true);
  EXPECT_EQ(ReadFileBytes(NoServidor(nome)), "curto");

  std::istringstream outro("outro");
  // Without overwrite, an existing name raises an ESSH2Exception whose message begins with "SFTP:
  // ", and the file keeps its content.
  try {
    c.Put(outro, nome, false);
    FAIL() << "no error";
  } catch (const ESSH2Exception& e) {
    EXPECT_EQ(e.Message().rfind("SFTP: ", 0), 0u) << e.Message();
  }
  EXPECT_EQ(ReadFileBytes(NoServidor(nome)), "curto");

  std::istringstream x("x");
  try {
    // A missing parent folder gives the SFTP no-such-file text even when overwrite is asked for.
    c.Put(x, "pasta-que-nao-existe/arquivo", true);
    FAIL() << "no error";
  } catch (const ESSH2Exception& e) {
    EXPECT_EQ(e.Message(), "SFTP: No such file");
  }
}

// An empty stream still creates the remote file, of size 0, and fires no progress event.
TEST(SftpClient, EmptyStreamMakesEmptyFileWithoutProgress) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TTempDir dir;
  TSFTPClient c;
  Configurar(c, {"", "PORT", true, "", false}, dir / "known_hosts");
  int eventos = 0;
  c.SetOnTransferProgress(
      [&](TSSH2Client&, const std::string&, std::uint64_t, std::uint64_t) { ++eventos; });
  c.Connect(".");
  ASSERT_TRUE(c.Connected());
  const std::string nome = NomeRemoto("vazio");
  std::istringstream vazio("");
  c.Put(vazio, nome, true);
  EXPECT_EQ(eventos, 0);
  EXPECT_TRUE(std::filesystem::exists(NoServidor(nome)));
  EXPECT_EQ(std::filesystem::file_size(NoServidor(nome)), 0u);
}

TEST(SftpClient, PutSendsTheRestOfTheStreamInBlocksWithProgress) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TTempDir dir;
  TSFTPClient c;
  Configurar(c, {"", "PORT", true, "", false}, dir / "known_hosts");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> eventos;
  std::string arquivoDoEvento;
  c.SetOnTransferProgress([&](TSSH2Client&, const std::string& AArquivo, std::uint64_t AEnviados,
                              std::uint64_t ATotal) {
    arquivoDoEvento = AArquivo;
    eventos.emplace_back(AEnviados, ATotal);
  });
  c.Connect(".");
  ASSERT_TRUE(c.Connected());
  const std::string nome = NomeRemoto("blocos");
  const std::string dados = BytesDeTeste(3 * 32767 + 10);
  std::istringstream origem(dados);
  // The stream starts at byte 10, so only the remaining 3 × 32767 bytes are sent. Every event must
  // report a total of 98301, each step may grow by at most 32767, and the last one must reach the
  // total.
  origem.seekg(10);
  c.Put(origem, nome, true);
  EXPECT_EQ(ReadFileBytes(NoServidor(nome)), dados.substr(10));
  EXPECT_EQ(arquivoDoEvento, nome);
  // A transfer of 98301 bytes in steps of at most 32767 needs at least three events.
  ASSERT_GE(eventos.size(), 3u);
  std::uint64_t anterior = 0;
  for (auto [enviados, total] : eventos) {
    EXPECT_EQ(total, 3u * 32767u);
    EXPECT_GT(enviados, anterior);
    EXPECT_LE(enviados - anterior, 32767u);
    anterior = enviados;
  }
  EXPECT_EQ(anterior, 3u * 32767u);
}

TEST(SftpClient, HostKeyFirstSeenIsRecordedAndAChangedOneRefused) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TTempDir dir;
  const std::string knownHosts = dir / "known_hosts";
  const std::string prefixo = "[" + Ssh("HOST") + "]:" + Ssh("PORT") + " ";
  {
    TSFTPClient c;
    Configurar(c, {"", "PORT", true, "", false}, knownHosts);
    c.Connect(".");
    ASSERT_TRUE(c.Connected());
  }
  // The recorded line is the server's own public key.
  std::istringstream chaveServidor(ReadFileBytes(Ssh("HOST_KEY")));
  std::string tipo, chave;
  // The host key file starts with the key type and the base64 key. The recorded line must be
  // exactly the prefix, type, key and a newline.
  chaveServidor >> tipo >> chave;
  EXPECT_EQ(ReadFileBytes(knownHosts), prefixo + tipo + " " + chave + "\n");
  {
    TSFTPClient c; // known now: accepted, nothing added
    Configurar(c, {"", "PORT", true, "", false}, knownHosts);
    c.Connect(".");
    ASSERT_TRUE(c.Connected());
  }
  EXPECT_EQ(ReadFileBytes(knownHosts), prefixo + tipo + " " + chave + "\n");

  // Another key recorded for the host: refused before any login.
  WriteFileBytes(
      knownHosts,
      prefixo +
          "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAILLsq06z551VHSuGh/XdXSVT3jJ8499kLzvE14AV/5nN\n");
  // The recorded key differs from the one the server offers. Connect must throw the host key
  // message, naming host and port without the trailing space, and the auth-failed handler must
  // never run.
  TSFTPClient c;
  Configurar(c, {"", "PORT", true, "", false}, knownHosts);
  // A wrong password: any login pass would fail and be reported here. (The server's log is
  // shared with the tests running beside this one, so it cannot tell.)
  c.SetPassword("errada");
  int falhas = 0;
  c.SetOnAuthFailed([&](TSSH2Client&, bool& ARetry) {
    ++falhas;
    ARetry = false;
  });
  try {
    c.Connect(".");
    FAIL() << "no error";
  } catch (const ESSH2Exception& e) {
    EXPECT_EQ(e.Message(), "Host key verification failed: the key offered by " +
                               prefixo.substr(0, prefixo.size() - 1) +
                               " is not the one recorded in " + knownHosts +
                               ". Connection refused.");
  }
  EXPECT_FALSE(c.Connected());
  EXPECT_EQ(falhas, 0);
}

TEST(SftpClient, RequestedModesTheServerDoesNotOfferRaise) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TTempDir dir;
  TSFTPClient c;
  // The PORT_KEY server offers neither of the modes asked for here, so Connect throws before any
  // login.
  Configurar(c, {"", "PORT_KEY", true, "", false}, dir / "known_hosts");
  c.SetAuthModes({TAuthMode::amPassword, TAuthMode::amKeyboardInteractive});
  try {
    c.Connect(".");
    FAIL() << "no error";
  } catch (const ESSH2Exception& e) {
    EXPECT_EQ(e.Message(), "Server does not support requested auth mode(s)");
  }
  EXPECT_FALSE(c.Connected());

  // A listed mode is used alone.
  Configurar(c, {"", "PORT_KEY", false, "KEY_PLAIN", false}, dir / "known_hosts");
  c.SetAuthModes({TAuthMode::amPassword, TAuthMode::amPublicKey});
  c.Connect(".");
  EXPECT_TRUE(c.Connected());
}

TEST(SftpClient, ConnectionRefusedRaisesTheSystemText) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TSFTPClient c;
  c.SetHost("127.0.0.1");
  c.SetPort(SshPort() + 3); // nothing listens there
  c.SetIPVersion(TIPVersion::IPv4);
  try {
    c.Connect(".");
    FAIL() << "no error";
  } catch (const ESSH2Exception& e) {
    EXPECT_EQ(e.Message(), "Connection refused");
  }
  EXPECT_FALSE(c.Connected());
}

TEST(SftpClient, CancelStopsAConnectThatHangs) {
  // A listener that never accepts and whose queue is full: the next connect hangs.
  int ouvinte = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(ouvinte, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address has port 0, so the kernel picks a port. getsockname then reads the chosen
  // port back.
  ASSERT_EQ(::bind(ouvinte, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  // A backlog of 0 with no accept call lets the queue fill after very few connections.
  ASSERT_EQ(::listen(ouvinte, 0), 0);
  socklen_t tamanho = sizeof endereco;
  ASSERT_EQ(::getsockname(ouvinte, reinterpret_cast<sockaddr*>(&endereco), &tamanho), 0);
  std::vector<int> fila;
  for (int i = 0; i < 3; ++i) {
    // These sockets are non-blocking, so each connect returns at once and its result is not
    // checked.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    fila.push_back(s);
  }

  TSFTPClient c;
  c.SetHost("127.0.0.1");
  c.SetPort(ntohs(endereco.sin_port));
  // Cancels once the client's connect is under way: one more half-open connection to the
  // listener than the queue already had.
  const int porta = ntohs(endereco.sin_port);
  // antes counts the SYN_SENT entries already present, so the canceller waits for one more: the
  // client's own connect. It polls every 5 ms for at most about 5 s and then cancels anyway.
  const int antes = ConexoesPendentes(porta);
  std::thread cancela([&] {
    for (int i = 0; i < 1000 && ConexoesPendentes(porta) <= antes; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    c.Cancel();
  });
  // Connect must return without throwing once Cancel comes from the other thread, leaving Canceled
  // set and Connected false.
  c.Connect(".");
  cancela.join();
  EXPECT_FALSE(c.Connected());
  EXPECT_TRUE(c.Canceled());
  for (int s : fila)
    ::close(s);
  ::close(ouvinte);
}

// The handler cancels on its first progress event. So exactly one event fires, and the server file
// holds a non-empty prefix of the data no longer than one 32767-byte block.
TEST(SftpClient, CancelDuringPutStopsTheUpload) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TTempDir dir;
  TSFTPClient c;
  Configurar(c, {"", "PORT", true, "", false}, dir / "known_hosts");
  int eventos = 0;
  c.SetOnTransferProgress(
      [&](TSSH2Client& ASender, const std::string&, std::uint64_t, std::uint64_t) {
        ++eventos;
        ASender.Cancel();
      });
  c.Connect(".");
  ASSERT_TRUE(c.Connected());
  const std::string nome = NomeRemoto("cancelado");
  const std::string dados = BytesDeTeste(10 * 32767);
  std::istringstream origem(dados);
  // Put returns without throwing after the cancellation, leaving a partial file on the server.
  c.Put(origem, nome, true);
  EXPECT_EQ(eventos, 1);
  const std::string chegou = ReadFileBytes(NoServidor(nome));
  EXPECT_GT(chegou.size(), 0u);
  EXPECT_LE(chegou.size(), 32767u);
  EXPECT_EQ(chegou, dados.substr(0, chegou.size()));
}
