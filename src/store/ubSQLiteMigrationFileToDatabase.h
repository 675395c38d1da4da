#pragma once
// Imports the process file "KVRIntegradorBI.prc" into PROCESS, PROCESSACTION and the detail tables
// of step 0.7.

#include "store/ubSQLiteMigrationProcess.h"

namespace vc {

class TSQLiteMigrationFileToDatabase : public TSQLiteMigrationProcess {
public:
  using TSQLiteMigrationProcess::TSQLiteMigrationProcess;
  void Execute() override;
};

} // namespace vc
