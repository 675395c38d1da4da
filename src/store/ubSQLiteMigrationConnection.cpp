#include "store/ubSQLiteMigrationConnection.h"

#include "store/uVManager.h"
#include "store/ubConexaoDBConfig.h"
#include "store/ubConnectionDAO.h"

namespace vc {

// Legacy connection 0 first, then 1: on the new CONNECTION table they become ids 1 and 2.
void TSQLiteMigrationConnection::Execute() {
  TVManager LManager; // the definition file's, as a session loads them
  for (const std::int32_t LNumero : {0, 1}) {
    const TConexaoDBConfig LConfig(LManager, LNumero);
    if (LConfig.NomeConexao().empty()) continue;
    TConnection LConnection;
    LConnection.SetName(LConfig.NomeConexao());
    TConnectionDAO(FConnection).Insert(LConnection);
  }
}

} // namespace vc
