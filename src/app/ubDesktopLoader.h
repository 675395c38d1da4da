#pragma once
// Hands the desktop face over to the windows module, which is loaded only here: the
// executable itself links no toolkit, so the headless face never needs a display.

#include <string>

#include "execucao/ubEntradaJanelas.h"

namespace vc {

// File name of the windows module and the symbol it exports.
constexpr const char* KModuloJanelas = "VarentimConnect-ui.so";
constexpr const char* KEntradaJanelas = "vc_desktop_main";
// Installed library folder searched after the executable's own folder.
constexpr const char* KPastaModuloInstalado = "/usr/lib/varentim-connect";

// True when a display is there to open windows on (DISPLAY, WAYLAND_DISPLAY, or a platform
// chosen through QT_QPA_PLATFORM).
bool HaTelaDisponivel();

// Runs the desktop face: without a display, or without the module, a message on stderr and
// exit code 1; otherwise the module's result.
int ExecutarDesktop(int argc, char** argv, const std::string& AErroBackup);

} // namespace vc
