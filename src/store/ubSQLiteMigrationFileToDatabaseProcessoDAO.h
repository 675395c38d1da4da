#pragma once
// Writes processes as the database had them when the process file was imported: only the
// columns that exist right after TDatabaseMigration_0_6, none that a later step adds.

#include "engine/ubProcesso.h"
#include "store/ubDAO.h"

namespace vc {

class TSQLMigrationFileToDatabaseProcessoDAO : public TDAO {
public:
  using TDAO::TDAO;
  // One transaction (nested in the caller's when one is open): the process row, then every
  // action with its detail row, in list order. Ids are written back into the objects.
  void Insert(TProcesso& AProcesso);

private:
  void InsertProcessoAcao(std::int64_t AIdProcesso, TProcessoAcao& AAcao);
};

} // namespace vc
