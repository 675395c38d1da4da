#include "store/ubSQLiteMigrationConnection.h"

namespace vc {

// The legacy import is not built yet: this step imports nothing, as it does when no legacy
// configuration is present.
void TSQLiteMigrationConnection::Execute() {}

} // namespace vc
