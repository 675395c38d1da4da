#pragma once
// Reading a log that a shared test server writes for every test at once.

#include <string>
#include <vector>

namespace vc::test {

// The lines of ATexto that hold one of AMarcas: one test's lines of a shared server's log,
// whatever other tests write to it at the same time.
inline std::string LinhasCom(const std::string& ATexto, const std::vector<std::string>& AMarcas) {
  std::string r;
  size_t inicio = 0;
  while (inicio < ATexto.size()) {
    size_t fim = ATexto.find('\n', inicio);
    if (fim == std::string::npos) fim = ATexto.size();
    const std::string linha = ATexto.substr(inicio, fim - inicio);
    for (const auto& m : AMarcas)
      if (linha.find(m) != std::string::npos) {
        r += linha + "\n";
        break;
      }
    inicio = fim + 1;
  }
  return r;
}

} // namespace vc::test
