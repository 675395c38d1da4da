#pragma once
// The commands of the command line: an argument that begins with two hyphens names one
// ("--listar", "--importar ARQUIVO", ...); "-NAME" still runs the process NAME. One table
// lists them all, so that "--ajuda" and the dispatch never disagree.
//
// Exit codes of the commands: 0 done, 2 no such process, 5 a refused file, 1 anything
// else; a code other than 0 comes with one line "VarentimConnect: ..." on stderr.

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "execucao/ubEntradaJanelas.h"

namespace vc {

class TAmbienteExecucao;
class TSession;

// The server face sits beside this layer: the executable hands its entry in, and
// "--servidor" is one more line of the table.
using TExecutarServidor = int (*)(bool AEscutar);

// What a command is given: the arguments after its own word, the folder the program was
// started from (relative file names are taken from there, since the program works in the
// instance folder), where to write, the run environment (with its loaded session) of a
// command that uses the configuration, and the server face's entry.
struct TContextoOperacao {
  std::vector<std::string> Args;
  std::string PastaInicial;
  std::FILE* Saida = stdout;
  std::FILE* Erros = stderr;
  TAmbienteExecucao* Ambiente = nullptr;
  TExecutarServidor ExecutarServidor = nullptr;

  // AArquivo taken from the folder the program was started from.
  std::string Caminho(const std::string& AArquivo) const;
  // The session of the run environment (a command with UsaSessao only).
  TSession& Sessao() const;
};

struct TOperacaoLinhaComando {
  const char* Nome;       // "--listar"
  const char* Argumentos; // "NOME [ARQUIVO]", as --ajuda shows them
  const char* Descricao;  // one line for --ajuda
  int MinimoArgs, MaximoArgs;
  bool UsaSessao; // loads the configuration before it runs
  int (*Executar)(const TContextoOperacao& AContexto);
};

// The commands as the help window shows them, in the order --ajuda lists them (data handed
// to the windows module).
std::span<const TComandoAjuda> ComandosAjuda();

// True for an argument that names a command (two hyphens, then something).
bool EhOperacao(const std::string& AArg);

// Runs the command that AArgs[0] names with the rest of AArgs; returns the exit code. An
// unknown command or a wrong number of arguments answers 1 with the usage on stderr. A
// command that uses the configuration gets a run environment of its own, its session
// loaded, freed before this returns. AExecutarServidor: the server face's entry ("--servidor"
// without it says the build has no server face).
int ExecutarOperacao(const std::vector<std::string>& AArgs, const std::string& APastaInicial,
                     TExecutarServidor AExecutarServidor, std::FILE* ASaida = stdout,
                     std::FILE* AErros = stderr);

// Writes "VarentimConnect: " and AMensagem as one line on AErros.
void EscreverErro(std::FILE* AErros, const std::string& AMensagem);

} // namespace vc
