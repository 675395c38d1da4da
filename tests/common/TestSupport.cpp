#include "TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "actions/ubExecutarAcoes.h"

namespace vc::test {

namespace {
// Every test program runs the actions layer's bodies of the outward kinds, as the program does.
const bool GAcoesInstaladas = (InstalarAcoes(), true);
} // namespace

bool ServicesRequired() {
  const char* v = std::getenv("VC_REQUIRE_SERVICES");
  return v && *v && std::string(v) != "0";
}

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
