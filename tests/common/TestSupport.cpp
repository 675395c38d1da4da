/*
 * Reads the requirement switch and redirects the integrator log to a temporary file for an
 * object's lifetime.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <mutex>

namespace vc::test {

bool ServicesRequired() {
  const char* v = std::getenv("VC_REQUIRE_SERVICES");
  // An empty value or "0" both count as not required.
  return v && *v && std::string(v) != "0";
}

// FDir is declared before FPath, so the folder exists before the log path is built inside it.
TScopedLog::TScopedLog(TLogLevel ALevel) : FPath(FDir / "test.log"), FAnterior(GLogLevel) {
  SetLogFileName(FPath);
  GLogLevel = ALevel;
}

TScopedLog::~TScopedLog() {
  GLogLevel = FAnterior;
  SetLogFileName("");
}

std::string TScopedLog::Bytes() const {
  return std::filesystem::exists(FPath) ? ReadFileBytes(FPath) : std::string();
}

} // namespace vc::test
