#include "TestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include "actions/ubExecutarAcoes.h"

namespace vc::test {

namespace {
// Every test program runs the actions layer's bodies of the outward kinds, as the program does.
const bool GAcoesInstaladas = (InstalarAcoes(), true);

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

TTempDir::TTempDir() {
  std::random_device rd;
  for (int tentativa = 0; tentativa < 100; ++tentativa) {
    auto p = std::filesystem::temp_directory_path() /
             ("vc-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(p)) {
      FPath = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(FPath, ec);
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

std::string ReadFileBytes(const std::string& ACaminho) {
  std::ifstream in(ACaminho, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + ACaminho);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& ACaminho, const std::string& ABytes) {
  std::ofstream out(ACaminho, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + ACaminho);
  out << ABytes;
}

} // namespace vc::test
