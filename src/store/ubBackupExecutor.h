#pragma once
#include <string>

namespace vc {

// Copies "VarentimConnect.db" of the current folder into "Backup/VarentimConnect.db.yyyymmdd"
// (plus "hhnnss" when AComHorario). Creates the folder; never overwrites a backup; does
// nothing without a database. The copy is SQLite's online backup into a temporary name,
// put in place at the end, so it is consistent while another program writes and a failed
// copy leaves nothing behind; programs started together make one copy. Raises Exception
// on failure. Returns the target's path.
std::string ExecutarBackup(bool AComHorario);

} // namespace vc
