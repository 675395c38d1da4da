#pragma once
// What the start tidies in the instance folder before anything else runs: the temporary
// files that killed programs left (ours only, and only those nobody writes any more) and
// the backups older than the days kept.

#include "base/uDateUtils.h"

namespace vc {

// [BACKUP] DIAS of "VarentimConnect.ini": days a backup is kept; default 30, at least 1.
int DiasDeBackup();

// Removes the backups in "Backup" (start-up and manual ones, "VarentimConnect.db." and the
// date, with or without the time) whose date is more than ADias days before AAgora's.
// Answers how many went; a file that cannot be removed is left.
int RemoverBackupsAntigos(int ADias, TDateTime AAgora);

// Both of the above and the sweep of stale temporary files of the current folder and of
// "Backup"; never raises.
void LimparPastaNaPartida() noexcept;

} // namespace vc
