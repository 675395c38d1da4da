#pragma once
// "Exportar" and "Importar" of the process list: a process to a JSON file and back, through
// the file dialogs; faults are shown in an error box.

#include <cstdint>

class QWidget;

namespace vc {
class TProcesso;
class TSession;
} // namespace vc

namespace vc::ui {

// Asks for the file (offering the process's name with ".json") and writes the process to
// it; false when cancelled or failed (the error shown).
bool ExportarProcessoArquivo(QWidget* AParent, TSession& ASessao, const TProcesso& AProcesso);
// Asks for a file and imports the process in it into ASessao; the new process's
// identity, 0 when cancelled or refused (the reason shown, nothing saved).
std::int64_t ImportarProcessoArquivo(QWidget* AParent, TSession& ASessao);

} // namespace vc::ui
