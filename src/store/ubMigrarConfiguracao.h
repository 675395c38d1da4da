#pragma once
// The move of an instance folder's store to a shared PostgreSQL store: every row of the
// SQLite configuration (and, when asked, of the run history) copied into an empty PostgreSQL
// database in one transaction, every id kept.

#include <cstdint>
#include <string>

#include "base/uException.h"
#include "db/uDatabase.h"
#include "store/ubStore.h"

namespace vc {

class EMigrarConfiguracao : public Exception {
public:
  using Exception::Exception;
};

struct TResultadoMigracao {
  std::int64_t Tabelas = 0;
  std::int64_t Linhas = 0;
};

// Copies the tables of AOrigem (a connection to AStoreOrigem, the instance's file at the
// current version) and, when given, the run history of AHistorico (the history file) into
// ADestino (a connection to ADestinoStore, a shared store) in one transaction: its schema is
// made when missing; a store that already holds rows in any of those tables is refused
// (EMigrarConfiguracao) and left as it was.
TResultadoMigracao CopiarStore(const TStore& AStoreOrigem, TDbConnection& AOrigem,
                               const TStore& AStoreDestino, TDbConnection& ADestino,
                               TDbConnection* AHistorico = nullptr);

} // namespace vc
