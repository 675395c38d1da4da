#pragma once
// What the executable hands the windows module it loads, at the module's entry
// (vc_desktop_main): the command line, the day's backup error, and the command line's
// commands as data for the help window. The module takes everything else from the one core
// in the process, the executable's.

#include <span>

namespace vc {

// One command of the command line as the help shows it.
struct TComandoAjuda {
  const char* Nome;       // "--listar"
  const char* Argumentos; // "NOME [ARQUIVO]"
  const char* Descricao;  // one line
};

struct TEntradaJanelas {
  int Argc = 0;
  char** Argv = nullptr;
  const char* ErroBackup = ""; // empty when the backup went well
  std::span<const TComandoAjuda> Comandos;
};

// Signature of the module's entry; returns the exit code.
using TDesktopMain = int (*)(const TEntradaJanelas& AEntrada);

} // namespace vc
