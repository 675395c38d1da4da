#pragma once
// Servers of one test's own that go away in the middle of a transfer (the modes of
// tests/services/fault_peer.py, and a private sshd), so that a fault injected for one test
// never disturbs the others running at the same time.

#include <sys/types.h>

#include <string>

#include "TestSupport.h"

namespace vc::test {

class TFaultPeer {
public:
  // AMode: "smtp-data", "ftp-stor" or "s3-put". Waits until it serves.
  explicit TFaultPeer(const std::string& AMode);
  ~TFaultPeer();
  TFaultPeer(const TFaultPeer&) = delete;
  TFaultPeer& operator=(const TFaultPeer&) = delete;
  int Port() const { return FPort; }
  const TTempDir& Dir() const { return FDir; }

private:
  TTempDir FDir;
  pid_t FPid = -1;
  int FPort = 0;
};

// An sshd of its own, with the test sshd's configuration, host key and user, on a free
// port, writing a log no other test writes to. AExtra: settings added to the global part
// of the configuration. Kill() ends it and every session process it started, as a crash
// would.
class TPrivateSshd {
public:
  explicit TPrivateSshd(const std::string& AExtra = "");
  ~TPrivateSshd();
  TPrivateSshd(const TPrivateSshd&) = delete;
  TPrivateSshd& operator=(const TPrivateSshd&) = delete;
  int Port() const { return FPort; }
  std::string Log() const { return ReadFileBytes(FDir / "sshd.log"); }
  // Log() once it holds ATexto (the server writes some lines after the client is gone),
  // or after a few seconds without it.
  std::string LogWith(const std::string& ATexto) const;
  void Kill();

private:
  TTempDir FDir;
  pid_t FPid = -1;
  int FPort = 0;
};

// A port on 127.0.0.1 free at the moment of the call.
int FreePort();
// True once something accepts connections on 127.0.0.1:APort (waits up to ASegundos).
bool WaitForPort(int APort, int ASegundos);

} // namespace vc::test
