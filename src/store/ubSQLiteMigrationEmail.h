#pragma once
// Imports the notification e-mail account of the general settings into EMAIL.

#include "store/ubSQLiteMigrationProcess.h"

namespace vc {

class TSQLiteMigrationEmail : public TSQLiteMigrationProcess {
public:
  using TSQLiteMigrationProcess::TSQLiteMigrationProcess;
  void Execute() override;
};

} // namespace vc
