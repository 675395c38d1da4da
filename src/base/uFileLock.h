#pragma once
// An exclusive lock between processes: flock on a lock file of its own (made when missing,
// for the owner alone, never removed), taken with a bounded wait and released when the
// object goes.

#include <string>

namespace vc {

class TFileLock {
public:
  // Waits up to ASegundos for the lock on AFileName; raises Exception naming the file when
  // the time runs out or the file cannot be opened.
  TFileLock(const std::string& AFileName, int ASegundos);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

private:
  int FDescritor = -1;
};

} // namespace vc
