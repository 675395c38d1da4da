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

TFileLock::TFileLock(const std::string& AFileName, int ASegundos) {
  FDescritor = ::open(AFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // An existing lock file in a folder this user may not write to still locks.
  if (FDescritor < 0) FDescritor = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (FDescritor < 0)
    throw Exception(Format("Não foi possível abrir o arquivo de bloqueio \"%s\": %s.",
                           AFileName.c_str(), std::strerror(errno)));
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(ASegundos);
  auto pausa = std::chrono::milliseconds(5);
  while (::flock(FDescritor, LOCK_EX | LOCK_NB) != 0) {
    const int erro = errno;
    if ((erro != EWOULDBLOCK && erro != EINTR) || std::chrono::steady_clock::now() >= limite) {
      ::close(FDescritor);
      FDescritor = -1;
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
