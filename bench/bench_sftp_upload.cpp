// SFTP upload speed: TSFTPClient (connect, login, 32 MB upload, disconnect) against
// OpenSSH's own sftp client doing the same upload to the same test sshd in the same run.
// Needs the test servers (tests/services/start); prints the ratio of the times.

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "actions/uMySFTPClient.h"
#include "TestServices.h"

namespace {

// Runs AFuncao AVezes times and returns the shortest wall time in seconds on the steady clock, so
// one round slowed by other load does not set the result; with AVezes 0 it returns 1e300.
template <class F> double Melhor(int AVezes, F AFuncao) {
  double melhor = 1e300;
  for (int i = 0; i < AVezes; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    AFuncao();
    melhor = std::min(melhor, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return melhor;
}

} // namespace

int main() {
  auto s = vc::test::ServiceValues();
  // An empty SSH_PORT_KEY is taken to mean the test sshd is not up, and the bench exits 0 so a
  // missing server is not reported as a failure.
  if (s["SSH_PORT_KEY"].empty()) {
    std::printf("bench_sftp_upload: skipped (test sshd not running; start tests/services/start)\n");
    return 0;
  }
  const std::size_t tamanho = 32u * 1024u * 1024u;
  const std::string local = "/tmp/vc-bench-sftp-" + std::to_string(::getpid()) + ".bin";
  {
    std::ofstream out(local, std::ios::binary);
    std::string bloco(1 << 20, '\0');
    std::uint32_t x = 1;
    // The file is built from whole 1 MiB blocks, so tamanho must be a multiple of the block size;
    // any remainder would be dropped by the integer division.
    for (std::size_t i = 0; i < tamanho / bloco.size(); ++i) {
      // Each byte is the top 8 bits of a 32-bit linear congruential state that carries over
      // between blocks, so the blocks differ; with seed 1, every run writes the same bytes.
      for (auto& c : bloco) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
      out.write(bloco.data(), static_cast<std::streamsize>(bloco.size()));
    }
  }

  // A relative remote name lands in the login's starting directory, and the cleanup below deletes
  // it through SSH_HOME.
  const std::string destino = "bench-" + std::to_string(::getpid()) + ".bin";
  const std::string comando =
      "echo 'put " + local + " " + destino + "' | sftp -q -b - -o BatchMode=yes"
      " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -i " + s["SSH_KEY_PLAIN"] +
      " -P " + s["SSH_PORT_KEY"] + " " + s["SSH_USER"] + "@" + s["SSH_HOST"] + " >/dev/null";
  // The reference includes starting sh and sftp, connecting and the key login. Our side also
  // connects and logs in each round. Any nonzero exit from system aborts with status 1.
  const double referencia = Melhor(3, [&] {
    if (std::system(comando.c_str()) != 0) {
      std::fprintf(stderr, "sftp failed\n");
      std::exit(1);
    }
  });

  // A fresh client is built each round, so connect, key login, upload and disconnect all fall
  // inside the timed span.
  const double nosso = Melhor(3, [&] {
    vc::TSFTPClient c;
    c.SetHost(s["SSH_HOST"]);
    c.SetPort(std::stoi(s["SSH_PORT_KEY"]));
    c.SetUserName(s["SSH_USER"]);
    c.SetPrivateKeyPath(s["SSH_KEY_PLAIN"]);
    c.SetIPVersion(vc::TIPVersion::IPv4);
    c.Connect(".");
    if (!c.Connected()) {
      std::fprintf(stderr, "login failed\n");
      std::exit(1);
    }
    std::ifstream in(local, std::ios::binary);
    c.Put(in, destino, true);
    c.Disconnect();
  });
  // Neither removal is checked; the remote copy is removed through the SSH_HOME path, not through
  // SFTP.
  std::remove(local.c_str());
  std::remove((s["SSH_HOME"] + "/" + destino).c_str());

  // Rates are in MiB per second: 32 MiB in 0.5 s prints 64.0 MB/s. A ratio above 1 means
  // TSFTPClient is slower, e.g. 0.6 s against 0.5 s prints 1.20.
  const double mb = static_cast<double>(tamanho) / (1024.0 * 1024.0);
  std::printf("bench_sftp_upload: 32 MB, best of 3\n");
  std::printf("  OpenSSH sftp (reference): %.3f s  %.1f MB/s\n", referencia, mb / referencia);
  std::printf("  TSFTPClient             : %.3f s  %.1f MB/s\n", nosso, mb / nosso);
  std::printf("  ratio TSFTPClient/OpenSSH time: %.2f\n", nosso / referencia);
  return 0;
}
