#include "store/ubSQLiteMigrationFileToDatabase.h"

namespace vc {

// The legacy import is not built yet: this step imports nothing, as it does when no legacy
// configuration is present.
void TSQLiteMigrationFileToDatabase::Execute() {}

} // namespace vc
