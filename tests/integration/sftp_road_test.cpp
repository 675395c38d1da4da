// The SFTP road of the transmit action against the test sshd: the program-wide client and
// lock, the port kept between transmissions, the login-pass counter, the log lines.

#include <fstream>
#include <map>
#include <thread>

#include "TestAmbiente.h"
#include "actions/uMySFTPClient.h"
#include "actions/ubTransmitirSFTP.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"
#include "sftp_support.h"

using namespace vc;
using namespace vc::test;

namespace {

// The log's lines without timestamps and line ends.
std::vector<std::string> Linhas(const TScopedLog& ALog) {
  // Each raw line yields at most one entry. A line of 19 characters or fewer is dropped rather
  // than kept empty.
  std::vector<std::string> r;
  std::istringstream in(ALog.Bytes());
  std::string l;
  while (std::getline(in, l)) {
    // Strips the CR of a CRLF line end, so the exact-string comparisons below see the same text on
    // every platform.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // Drops the fixed 19-character timestamp prefix. What remains starts at the level tag, as in
    // "[INFO]: ...".
    if (l.size() > 19) r.push_back(l.substr(19));
  }
  return r;
}

// Members are built in declaration order, so Pasta switches the current folder before the process
// and manager exist. It is destroyed last, restoring the folder after them.
struct TRoad : ::testing::Test {
  TPastaAtual Pasta; // known_hosts of the road lands here
  TProcessoExecutavel Processo;
  // Needs Processo declared above it, since it takes Processo's address during construction.
  TProcessoManager Manager{&Processo};

  void Enviar(const std::string& ANome, std::string_view ABytes, int APorta,
              const std::string& ASenha) {
    // Empty key file and passphrase make every transmission through this helper a password login.
    TransmitirSFTP(Ssh("HOST"), APorta, Ssh("USER"), ASenha, "", "", ANome, ABytes, Manager);
  }
};

} // namespace

TEST_F(TRoad, BigFileArrivesByteForByteWithProgressLines) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  const std::string local = Pasta / "grande.bin";
  // 50 MiB is 52428800 bytes, large enough to produce many progress lines.
  const std::string dados = BytesDeTeste(50u * 1024u * 1024u, 11);
  WriteFileBytes(local, dados);
  const std::string nome = NomeRemoto("grande") + ".bin";

  TScopedLog log(TLogLevel::llInfo);
  // The file goes through the stream overload, unlike the string content the other tests send.
  std::ifstream origem(local, std::ios::binary);
  TransmitirSFTP(Ssh("HOST"), SshPort(), Ssh("USER"), Ssh("PASSWORD"), "", "", nome, origem,
                 Manager);
  EXPECT_TRUE(ReadFileBytes(NoServidor(nome)) == dados);

  const auto linhas = Linhas(log);
  // Exactly one connect line means the whole 50 MiB went over a single connection.
  EXPECT_EQ(std::count(linhas.begin(), linhas.end(),
                       "[INFO]: Connected on host: " + Ssh("HOST") + ":" + Ssh("PORT")),
            1);
  std::vector<std::string> progresso;
  for (const auto& l : linhas)
    if (l.rfind("[INFO]: Sending ", 0) == 0) progresso.push_back(l);
  // 52428800 / 32767 is 1600, so at least 1600 "Sending" lines are required.
  ASSERT_GE(progresso.size(), dados.size() / 32767);
  EXPECT_EQ(progresso.back(), "[INFO]: Sending " + nome + " (100 %) Completed!");
  EXPECT_NE(std::find(progresso.begin(), progresso.end(), "[INFO]: Sending " + nome + " (50 %)"),
            progresso.end());
  int pctAnterior = -1;
  for (const auto& l : progresso) {
    auto abre = l.rfind('(');
    ASSERT_NE(abre, std::string::npos) << l;
    // For "Sending x (50 %)" the text after the last '(' is "50 %)", and stoi reads 50.
    int pct = std::stoi(l.substr(abre + 1));
    // Percentages must never go down; repeats are allowed.
    EXPECT_GE(pct, pctAnterior);
    pctAnterior = pct;
  }
}

TEST_F(TRoad, WrongPasswordFailsAfterThreePasses) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TSshdLog sshd;
  try {
    // Empty key file, so only the wrong password is offered.
    Enviar(NomeRemoto("nunca"), "x", SshPort(), "errada");
    FAIL() << "no error";
  } catch (const EProcessoAcao& e) {
    EXPECT_EQ(e.Message(), "Não foi possível conectar ao servidor SFTP, erro na autenticação.");
  }
  // Each pass tries the password, then keyboard-interactive: three of each on one
  // connection (told apart by the client's port; other tests may log in meanwhile, so the
  // log is read until such a connection shows up).
  const auto tresDeCada = [](const std::string& ALog) {
    // Maps each client port to a pair of counts: failed password tries, then failed
    // keyboard-interactive tries.
    std::map<std::string, std::pair<int, int>> porPorta;
    std::istringstream linhas(ALog);
    for (std::string l; std::getline(linhas, l);) {
      const bool senha = l.rfind("Failed password for " + Ssh("USER") + " ", 0) == 0;
      const bool teclado =
          l.rfind("Failed keyboard-interactive/pam for " + Ssh("USER") + " ", 0) == 0;
      const auto porta = l.find(" port ");
      if ((!senha && !teclado) || porta == std::string::npos) continue;
      // porta + 6 skips " port ". For "... port 51234 ssh2" the key is "51234", read up to the
      // next space.
      auto& [s, t] = porPorta[l.substr(porta + 6, l.find(' ', porta + 6) - porta - 6)];
      (senha ? s : t)++;
    }
    // Counts must be exactly (3, 3) on one port. Failures spread over several connections do not
    // count.
    return std::any_of(porPorta.begin(), porPorta.end(),
                       [](const auto& AItem) { return AItem.second == std::make_pair(3, 3); });
  };
  // EsperarAte also returns after about ten seconds without a match, so the condition is checked
  // again here to fail with the log shown.
  const std::string log = sshd.EsperarAte(tresDeCada);
  EXPECT_TRUE(tresDeCada(log)) << log;
}

TEST_F(TRoad, PortIsKeptForALaterTransmissionWithoutOne) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TScopedLog log(TLogLevel::llInfo);
  const std::string a = NomeRemoto("porta-a"), b = NomeRemoto("porta-b");
  // Only this first transmission names the port.
  Enviar(a, "primeiro", SshPort(), Ssh("PASSWORD"));
  // Port 0 leaves the port to be taken from the earlier transmission.
  Enviar(b, "segundo", 0, Ssh("PASSWORD"));
  EXPECT_EQ(ReadFileBytes(NoServidor(a)), "primeiro");
  EXPECT_EQ(ReadFileBytes(NoServidor(b)), "segundo");
  const auto linhas = Linhas(log);
  // Both connect lines must show the configured port, so the second transmission reached the same
  // port without being given it.
  EXPECT_EQ(std::count(linhas.begin(), linhas.end(),
                       "[INFO]: Connected on host: " + Ssh("HOST") + ":" + Ssh("PORT")),
            2);
}

TEST_F(TRoad, KeyFileLoginOverwritesAndEmptyContentMakesEmptyFile) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  const std::string nome = NomeRemoto("chave");
  // Empty password with a protected key file and its passphrase, on the key-login port. This first
  // upload is made before the log is captured.
  TransmitirSFTP(Ssh("HOST"), SshPort("PORT_KEY"), Ssh("USER"), "", Ssh("KEY_PROTECTED"),
                 Ssh("KEY_PASSPHRASE"), nome, "conteúdo antigo", Manager);
  TScopedLog log(TLogLevel::llInfo);
  // Empty content over an existing file: the file must be truncated, not left holding the old
  // bytes.
  TransmitirSFTP(Ssh("HOST"), SshPort("PORT_KEY"), Ssh("USER"), "", Ssh("KEY_PROTECTED"),
                 Ssh("KEY_PASSPHRASE"), nome, "", Manager);
  EXPECT_EQ(ReadFileBytes(NoServidor(nome)), "");
  // Empty content produces no progress lines at all, not even a completed one.
  for (const auto& l : Linhas(log))
    EXPECT_EQ(l.find("Sending"), std::string::npos) << l;
}

TEST_F(TRoad, ChangedHostKeyIsRefused) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  // known_hosts keys a non-default port as "[host]:port", matching the text the error message
  // quotes.
  const std::string entrada = "[" + Ssh("HOST") + "]:" + Ssh("PORT");
  WriteFileBytes(
      Pasta / SFTPKnownHostsFile,
      entrada +
          " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAILLsq06z551VHSuGh/XdXSVT3jJ8499kLzvE14AV/5nN\n");
  const std::string nome = NomeRemoto("recusado");
  try {
    // The transmission must stop at host-key verification. The check after the catch shows no
    // remote file was created.
    Enviar(nome, "x", SshPort(), Ssh("PASSWORD"));
    FAIL() << "no error";
  } catch (const ESSH2Exception& e) {
    EXPECT_EQ(e.Message(), "Host key verification failed: the key offered by " + entrada +
                               " is not the one recorded in known_hosts. Connection refused.");
  }
  EXPECT_FALSE(std::filesystem::exists(NoServidor(nome)));
}

TEST_F(TRoad, TransmissionsFromSeveralThreadsTakeTurns) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  const std::string a = NomeRemoto("fio-a"), b = NomeRemoto("fio-b");
  const std::string da = BytesDeTeste(300000, 1), db = BytesDeTeste(300000, 2);
  // A second process and manager on another thread model an independent caller. It gets its own
  // services through SetServicos.
  TProcessoExecutavel outro;
  TProcessoManager outroManager(&outro);
  outroManager.SetServicos(vc::test::ServicosDeTeste());
  std::thread t([&] {
    TransmitirSFTP(Ssh("HOST"), SshPort(), Ssh("USER"), Ssh("PASSWORD"), "", "", b, db,
                   outroManager);
  });
  // Runs on this thread while the other thread transmits. Each file must still arrive byte for
  // byte.
  Enviar(a, da, SshPort(), Ssh("PASSWORD"));
  t.join();
  EXPECT_TRUE(ReadFileBytes(NoServidor(a)) == da);
  EXPECT_TRUE(ReadFileBytes(NoServidor(b)) == db);
}
