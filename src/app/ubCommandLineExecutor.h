#pragma once
// The headless face: runs the stored process named by the first argument ("-NAME") and
// answers the exit code a scheduler reads.

#include <string>
#include <vector>

namespace vc {

// The arguments (program name not included) joined by single spaces.
std::string ParametrosComoTexto(const std::vector<std::string>& AArgs);
// Interprets the first argument and runs that process; every failure is raised as an
// IntegradorException (1: no hyphen, 2: no such process, 9: the run itself failed).
void ExecutarProcessoDoParametro(const std::vector<std::string>& AArgs);
// Loads the session, logs the start, runs the process; returns the exit code. A session
// that cannot be loaded is reported on stderr (and in the log) and answers 1.
int ExecutarLinhaDeComando(const std::vector<std::string>& AArgs);

} // namespace vc
