#include "TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace vc::test {

namespace {
std::map<std::string, std::string> LoadServices() {
  std::map<std::string, std::string> m;
  const char* dir = std::getenv("VC_SERVICES_DIR");
  std::string arquivo = std::string(dir && *dir ? dir : "/tmp/vc-test-services") + "/services.env";
  std::ifstream in(arquivo);
  std::string linha;
  while (std::getline(in, linha)) {
    auto eq = linha.find('=');
    if (eq == std::string::npos) continue;
    m[linha.substr(0, eq)] = linha.substr(eq + 1);
  }
  return m;
}
} // namespace

std::string ServiceValue(const std::string& AKey) {
  static const std::map<std::string, std::string> servicos = LoadServices();
  auto it = servicos.find(AKey);
  return it == servicos.end() ? std::string() : it->second;
}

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
