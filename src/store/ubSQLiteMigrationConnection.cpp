#include "store/ubSQLiteMigrationConnection.h"

#include "store/ubConexaoDBConfig.h"
#include "store/ubConnectionDAO.h"

namespace vc {

// Legacy connection 0 first, then 1: on the new CONNECTION table they become ids 1 and 2.
void TSQLiteMigrationConnection::Execute() {
  for (const std::int32_t LNumero : {0, 1}) {
    const TConexaoDBConfig LConfig(LNumero);
    if (LConfig.NomeConexao().empty()) continue;
    TConnection LConnection;
    LConnection.SetName(LConfig.NomeConexao());
    TConnectionDAO(FConnection).Insert(LConnection);
  }
}

} // namespace vc
