#pragma once
#include <string>

namespace vc {

// Copies "VarentimConnect.db" of the current folder into "Backup/VarentimConnect.db.yyyymmdd"
// (plus "hhnnss" when AComHorario). Creates the folder; never overwrites a backup; does
// nothing without a database. Raises Exception on failure. Returns the target's path.
std::string ExecutarBackup(bool AComHorario);

} // namespace vc
