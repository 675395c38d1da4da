#pragma once
// What every test program shares: the test servers' addresses, the integrator log in a
// file of its own, and (TestFiles.h) temporary folders and whole-file reads and writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "TestServices.h"
#include "base/ubIntegrador.h"

namespace vc::test {

// True when scripts/test started the servers, so a missing one is a failure, not a skip.
bool ServicesRequired();

// Sends the integrator log to a fresh file at the given threshold for the life of the
// object; restores the threshold and the default file afterwards.
class TScopedLog {
public:
  explicit TScopedLog(TLogLevel ALevel);
  ~TScopedLog();
  const std::string& Path() const { return FPath; }
  // The file's bytes as written (Windows-1252), "" when it does not exist.
  std::string Bytes() const;

private:
  TTempDir FDir;
  std::string FPath;
  TLogLevel FAnterior;
};

} // namespace vc::test

// Skips the test (or fails it under scripts/test) when the service key is not set.
#define VC_REQUIRE_SERVICE(key)                                                                    \
  do {                                                                                             \
    if (::vc::test::ServiceValue(key).empty()) {                                                   \
      if (::vc::test::ServicesRequired()) FAIL() << "test server missing: " << (key);              \
      GTEST_SKIP() << "test server not running (" << (key)                                         \
                   << " unset); start it with tests/services/start";                               \
    }                                                                                              \
  } while (0)
