#pragma once
// Imports the two legacy connection names of the general settings into CONNECTION.

#include "store/ubSQLiteMigrationProcess.h"

namespace vc {

class TSQLiteMigrationConnection : public TSQLiteMigrationProcess {
public:
  using TSQLiteMigrationProcess::TSQLiteMigrationProcess;
  void Execute() override;
};

} // namespace vc
