#pragma once
// The headless face: runs the stored process named by the first argument ("-NAME") and
// answers the exit code a scheduler reads.

#include <string>
#include <vector>

namespace vc {

class TAmbienteExecucao;

// The arguments (program name not included) joined by single spaces.
std::string ParametrosComoTexto(const std::vector<std::string>& AArgs);
// Interprets the first argument and runs that process of AAmbiente's (loaded) session with
// its services; false when the run ended in failure
// (the executor has logged why; AErro, when given, gets the run's first error). A process
// that cannot be found or run at all is raised as an IntegradorException (1: no hyphen,
// 2: no such process, 9: it could not be run).
bool ExecutarProcessoDoParametro(TAmbienteExecucao& AAmbiente,
                                 const std::vector<std::string>& AArgs,
                                 std::string* AErro = nullptr);
// Builds the run environment of the instance folder, loads its session, logs the start, runs the
// process; returns the exit code (9 for a run that ended in failure, the code of the
// IntegradorException otherwise). A session that cannot be loaded answers 1. Whatever the log
// threshold, a code other than 0 comes with one line on stderr, "VarentimConnect: " and the code's
// message (the run's own error for 9), and a second one when no named connection exists at all. (A
// first argument with two hyphens is a command, which the entry hands to ubOperacoesLinhaComando
// instead.)
int ExecutarLinhaDeComando(const std::vector<std::string>& AArgs);

} // namespace vc
