#include "store/ubMarcaPrograma.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace vc {

namespace {

std::string LerLinha(const std::string& AArquivo) {
  std::ifstream in(AArquivo);
  std::string linha;
  std::getline(in, linha);
  return linha;
}

// The start time of process APid since boot (clock ticks, field 22 of /proc/PID/stat); ""
// when there is no such process.
std::string InicioDoProcesso(long APid) {
  std::ifstream in("/proc/" + std::to_string(APid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t fecha = stat.rfind(')'); // the name in parentheses may hold spaces
  if (fecha == std::string::npos) return {};
  std::istringstream campos(stat.substr(fecha + 1));
  std::string campo;
  for (int i = 3; i <= 22 && (campos >> campo); ++i)
    if (i == 22) return campo;
  return {};
}

} // namespace

std::string MarcaDoPrograma() {
  static std::mutex lock;
  static long lida = 0;
  static std::string marca;
  const long pid = ::getpid();
  std::lock_guard<std::mutex> g(lock);
  if (lida != pid) {
    marca = LerLinha("/proc/sys/kernel/random/boot_id") + " " + std::to_string(pid) + " " +
            InicioDoProcesso(pid);
    lida = pid;
  }
  return marca;
}

bool ProgramaVivo(const std::string& AMarca) {
  std::istringstream partes(AMarca);
  std::string boot, inicio;
  long pid = 0;
  if (!(partes >> boot >> pid >> inicio)) return true;
  if (boot != LerLinha("/proc/sys/kernel/random/boot_id")) return false;
  return InicioDoProcesso(pid) == inicio;
}

} // namespace vc
