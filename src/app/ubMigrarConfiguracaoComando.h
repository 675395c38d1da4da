#pragma once
// "--migrar-configuracao URL [--com-historico]": copies the instance folder's SQLite store
// into the empty PostgreSQL database of the libpq URI URL.

#include <string>
#include <vector>

namespace vc {

constexpr const char* KComandoMigrarConfiguracao = "--migrar-configuracao";

// Runs the command (AArgs: the whole command line after the program name); reports on stdout,
// or on stderr and in the log; returns the exit code (0, or 1 when nothing was copied).
int ExecutarMigrarConfiguracao(const std::vector<std::string>& AArgs);

} // namespace vc
