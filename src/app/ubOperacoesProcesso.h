#pragma once
// The commands on stored processes: list, export, import, and their latest runs. Each
// raises IntegradorException 2 for a process that does not exist and 5 for a process file
// that is refused (the reason as its message); any other failure raises as it is.

#include "app/ubOperacoesLinhaComando.h"

namespace vc {

// "--listar": id, a tab and the name of every process, one a line.
int OperacaoListar(const TContextoOperacao& AContexto);
// "--exportar NOME [ARQUIVO]": the process file of NOME, to ARQUIVO or to the output.
int OperacaoExportar(const TContextoOperacao& AContexto);
// "--importar ARQUIVO": the file ("-": the input) checked whole and saved as a new process
// under a free name in one transaction; writes the new id.
int OperacaoImportar(const TContextoOperacao& AContexto);
// "--execucoes [NOME]": the latest runs, newest first, one JSON object a line.
int OperacaoExecucoes(const TContextoOperacao& AContexto);

} // namespace vc
