#pragma once
// "--migrar-configuracao URL [--com-historico]": copies the instance folder's SQLite store
// (and, asked for, its run history) into the empty PostgreSQL database of the libpq URI URL.

#include "app/ubOperacoesLinhaComando.h"

namespace vc {

// One line of the command table: prints what was copied; throws when nothing was.
int OperacaoMigrarConfiguracao(const TContextoOperacao& AContexto);

} // namespace vc
