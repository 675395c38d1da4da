#pragma once
// An exclusive lock between processes: flock on a lock file of its own (made when missing,
// for the owner alone, never removed), taken with a bounded wait and released when the
// object goes.

#include <memory>
#include <string>

namespace vc {

class TFileLock {
public:
  // Waits up to ASegundos for the lock on AFileName; raises Exception naming the file when
  // the time runs out or the file cannot be opened.
  TFileLock(const std::string& AFileName, int ASegundos);
  // The lock taken at once, or nullptr when another process holds it; raises as above when
  // the file cannot be opened or locked for another reason.
  static std::unique_ptr<TFileLock> Tentar(const std::string& AFileName);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

private:
  TFileLock() = default;
  static int Abrir(const std::string& AFileName);
  int FDescritor = -1;
};

} // namespace vc
