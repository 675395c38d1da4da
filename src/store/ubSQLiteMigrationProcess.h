#pragma once
// Base of the importers that three migration steps run to carry configuration kept in loose
// files by older versions into the database.

#include "db/uDatabase.h"

namespace vc {

class TSQLiteMigrationProcess {
public:
  explicit TSQLiteMigrationProcess(TDbConnection& AConnection) : FConnection(AConnection) {}
  virtual ~TSQLiteMigrationProcess() = default;
  // Runs inside the step's transaction, on the step's connection.
  virtual void Execute() = 0;

protected:
  TDbConnection& FConnection;
};

} // namespace vc
