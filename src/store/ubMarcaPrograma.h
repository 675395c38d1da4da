#pragma once
// What tells a running program apart from any other, even after a restart of the machine or
// with its process number taken by another: the mark of the run history's rows written by a
// program that works on files ("boot-id pid start").

#include <string>

namespace vc {

// This program's mark (read once per program; a forked child reads its own).
std::string MarcaDoPrograma();
// Whether the program of AMarca still runs. A mark this program cannot read (another kind of
// system) counts as running: a run is never called interrupted without proof.
bool ProgramaVivo(const std::string& AMarca);

} // namespace vc
