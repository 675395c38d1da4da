/*
 * Takes an exclusive flock on a lock file, either at once (Tentar) or by polling until a deadline
 * (the constructor). Both open the file through Abrir. The descriptor kept in FDescritor holds the
 * lock until the destructor closes it, so the lock lasts exactly as long as the object.
 */
#include "base/uFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/uException.h"

namespace vc {

int TFileLock::Abrir(const std::string& AFileName) {
  // Read-write with O_CREAT makes the file when it is missing. O_CLOEXEC keeps the descriptor, and
  // so the lock, out of programs started by exec.
  int LDescritor = ::open(AFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // An existing lock file in a folder this user may not write to still locks.
  if (LDescritor < 0) LDescritor = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (LDescritor < 0)
    throw Exception(Format("Não foi possível abrir o arquivo de bloqueio \"%s\": %s.",
                           AFileName.c_str(), std::strerror(errno)));
  return LDescritor;
}

std::unique_ptr<TFileLock> TFileLock::Tentar(const std::string& AFileName) {
  std::unique_ptr<TFileLock> LBloqueio(new TFileLock());
  LBloqueio->FDescritor = Abrir(AFileName);
  // EINTR only repeats the attempt; any error other than EWOULDBLOCK raises.
  while (::flock(LBloqueio->FDescritor, LOCK_EX | LOCK_NB) != 0) {
    const int erro = errno;
    if (erro == EWOULDBLOCK) return nullptr; // the destructor closes the file
    if (erro != EINTR)
      throw Exception(Format("Não foi possível bloquear o arquivo \"%s\": %s.", AFileName.c_str(),
                             std::strerror(erro)));
  }
  return LBloqueio;
}

TFileLock::TFileLock(const std::string& AFileName, int ASegundos) {
  FDescritor = Abrir(AFileName);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(ASegundos);
  // The pause doubles after each failed try: 5, 10, 20, 40, 80, 160 ms. It then stays at 160,
  // because doubling stops once it reaches 100 or more.
  auto pausa = std::chrono::milliseconds(5);
  while (::flock(FDescritor, LOCK_EX | LOCK_NB) != 0) {
    const int erro = errno;
    // The deadline is checked only after a failed attempt, so ASegundos of zero still tries once
    // before giving up.
    if ((erro != EWOULDBLOCK && erro != EINTR) || std::chrono::steady_clock::now() >= limite) {
      ::close(FDescritor);
      FDescritor = -1;
      // The errno of the last attempt picks the message: contention or EINTR at the deadline reads
      // as a timeout, anything else as a failure to lock.
      if (erro == EWOULDBLOCK || erro == EINTR)
        throw Exception(Format("O arquivo \"%s\" continua bloqueado por outro processo após %d s.",
                               AFileName.c_str(), ASegundos));
      throw Exception(Format("Não foi possível bloquear o arquivo \"%s\": %s.", AFileName.c_str(),
                             std::strerror(erro)));
    }
    std::this_thread::sleep_for(pausa);
    if (pausa < std::chrono::milliseconds(100)) pausa *= 2;
  }
}

TFileLock::~TFileLock() {
  if (FDescritor >= 0) ::close(FDescritor); // closing releases the lock
}

} // namespace vc
