/*
 * Reads the test servers' KEY=VALUE file, which ServiceValue caches once in a function-local
 * static, and computes the median of measurements.
 */
#include "TestServices.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace vc::test {

std::map<std::string, std::string> ServiceValues() {
  std::map<std::string, std::string> m;
  const char* dir = std::getenv("VC_SERVICES_DIR");
  // A missing file leaves the stream failed, so getline stops at once and the map is empty.
  std::ifstream in(std::string(dir && *dir ? dir : "/tmp/vc-test-services") + "/services.env");
  std::string linha;
  while (std::getline(in, linha)) {
    const auto eq = linha.find('=');
    // Lines are split at the first '=', so "A=b=c" maps A to "b=c"; lines without '=' are skipped.
    if (eq != std::string::npos) m[linha.substr(0, eq)] = linha.substr(eq + 1);
  }
  return m;
}

std::string ServiceValue(const std::string& AKey) {
  static const std::map<std::string, std::string> m = ServiceValues();
  const auto it = m.find(AKey);
  return it == m.end() ? std::string() : it->second;
}

double Mediana(std::vector<double> AValores) {
  if (AValores.empty()) return 0;
  std::sort(AValores.begin(), AValores.end());
  // For {4,1,3,2}, sorting gives 1,2,3,4 and index 4/2 = 2 picks 3.
  return AValores[AValores.size() / 2];
}

} // namespace vc::test
