/*
 * Finds and starts the desktop face at run time. With a display present, it looks for the windows
 * module beside the executable and then in the installed folder, and opens the first file that
 * loads. It then resolves the module's entry symbol and calls it with argc, argv, the start-up
 * backup's error and the command list. Each failure along the way prints to stderr and answers 1,
 * before any toolkit code is loaded.
 */
#include "app/ubDesktopLoader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/ubOperacoesLinhaComando.h"
#include "base/uPaths.h"

namespace vc {

namespace {
// True only when the variable exists and is not empty, so a variable set to an empty value counts
// as absent.
bool Definida(const char* ANome) {
  const char* LValor = std::getenv(ANome);
  return LValor != nullptr && *LValor != '\0';
}

// Deleter that lets the unique_ptr close the dlopen handle on each early return below.
struct TFecharModulo {
  void operator()(void* AHandle) const { ::dlclose(AHandle); }
};
} // namespace

bool HaTelaDisponivel() {
  return Definida("DISPLAY") || Definida("WAYLAND_DISPLAY") || Definida("QT_QPA_PLATFORM");
}

int ExecutarDesktop(int argc, char** argv, const std::string& AErroBackup) {
  if (!HaTelaDisponivel()) {
    // The backup error is normally handed to the window, so without a display it is printed here
    // instead.
    if (!AErroBackup.empty())
      std::fprintf(stderr, "Não foi possível fazer o backup.\n%s\n", AErroBackup.c_str());
    std::fprintf(stderr,
                 "VarentimConnect: nenhuma tela disponível para abrir as janelas (DISPLAY, "
                 "WAYLAND_DISPLAY e QT_QPA_PLATFORM não definidos).\nPara executar um processo sem "
                 "janelas: VarentimConnect -NOME_DO_PROCESSO\n");
    return 1;
  }
  const std::filesystem::path LAoLado = std::filesystem::path(ExecutableDir()) / KModuloJanelas;
  const std::filesystem::path LInstalado =
      std::filesystem::path(KPastaModuloInstalado) / KModuloJanelas;
  std::unique_ptr<void, TFecharModulo> LModulo;
  std::string LErros;
  // The executable's own folder is tried first. A missing file is skipped silently, while a file
  // that exists but fails to load adds dlerror's text to LErros, printed only if neither candidate
  // loads.
  for (const auto& LCaminho : {LAoLado, LInstalado}) {
    if (!std::filesystem::exists(LCaminho)) continue;
    LModulo.reset(::dlopen(LCaminho.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (LModulo) break;
    LErros += std::string("\n") + ::dlerror();
  }
  if (!LModulo) {
    std::fprintf(stderr,
                 "VarentimConnect: módulo de janelas %s não encontrado ou não carregado "
                 "(procurado em %s e %s).%s\n",
                 KModuloJanelas, LAoLado.c_str(), LInstalado.c_str(), LErros.c_str());
    return 1;
  }
  auto LEntrada = reinterpret_cast<TDesktopMain>(::dlsym(LModulo.get(), KEntradaJanelas));
  if (LEntrada == nullptr) {
    std::fprintf(stderr, "VarentimConnect: o módulo de janelas %s não tem a entrada %s.\n",
                 KModuloJanelas, KEntradaJanelas);
    return 1;
  }
  // The module stays loaded until the process ends: the toolkit registers exit handlers.
  TEntradaJanelas LDados;
  LDados.Argc = argc;
  LDados.Argv = argv;
  LDados.ErroBackup = AErroBackup.c_str();
  LDados.Comandos = ComandosAjuda();
  const int LResultado = LEntrada(LDados);
  (void)LModulo.release();
  return LResultado;
}

} // namespace vc
