#include "base/uAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/uException.h"

namespace vc {

namespace {

std::atomic<unsigned> GSequencia{0};

// The folder of a path, for the flush of the rename ("." for a bare name).
std::string PastaDe(const std::string& ANome) {
  const size_t p = ANome.rfind('/');
  if (p == std::string::npos) return ".";
  if (p == 0) return "/";
  return ANome.substr(0, p);
}

} // namespace

TAtomicFile::TAtomicFile(std::string AFileName, mode_t AMode) : FFileName(std::move(AFileName)) {
  for (int tentativa = 0; FDescritor < 0; ++tentativa) {
    FTempName =
        FFileName + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(GSequencia++);
    FDescritor = ::open(FTempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, AMode);
    if (FDescritor < 0 && (errno != EEXIST || tentativa > 100)) Falha("criar", errno);
  }
  struct stat atual {};
  if (::stat(FFileName.c_str(), &atual) == 0 && S_ISREG(atual.st_mode))
    ::fchmod(FDescritor, atual.st_mode & 07777);
}

TAtomicFile::~TAtomicFile() { Descartar(); }

void TAtomicFile::Descartar() noexcept {
  if (FDescritor >= 0) {
    ::close(FDescritor);
    FDescritor = -1;
  }
  if (!FTempName.empty()) {
    ::unlink(FTempName.c_str());
    FTempName.clear();
  }
}

void TAtomicFile::Falha(const char* AOperacao, int AErro) {
  Descartar();
  throw Exception(Format("Não foi possível %s o arquivo \"%s\": %s.", AOperacao, FFileName.c_str(),
                         std::strerror(AErro)));
}

void TAtomicFile::Write(const char* ADados, size_t ATamanho) {
  if (FDescritor < 0)
    throw Exception(Format("O arquivo \"%s\" já foi fechado.", FFileName.c_str()));
  while (ATamanho > 0) {
    const ssize_t n = ::write(FDescritor, ADados, ATamanho);
    if (n < 0) {
      if (errno == EINTR) continue;
      Falha("gravar", errno);
    }
    ADados += n;
    ATamanho -= static_cast<size_t>(n);
  }
}

bool TAtomicFile::Commit(bool AReplace) {
  if (FDescritor < 0)
    throw Exception(Format("O arquivo \"%s\" já foi fechado.", FFileName.c_str()));
  if (::fsync(FDescritor) != 0) Falha("gravar", errno);
  const int d = FDescritor;
  FDescritor = -1;
  if (::close(d) != 0) Falha("gravar", errno);
  bool colocado = true;
  if (AReplace) {
    if (::rename(FTempName.c_str(), FFileName.c_str()) != 0) Falha("gravar", errno);
  } else if (::link(FTempName.c_str(), FFileName.c_str()) != 0) {
    if (errno != EEXIST) Falha("gravar", errno);
    colocado = false;
  }
  Descartar();
  // The rename itself reaches the disk with its folder.
  const int pasta = ::open(PastaDe(FFileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (pasta >= 0) {
    ::fsync(pasta);
    ::close(pasta);
  }
  return colocado;
}

void WriteFileAtomic(const std::string& AFileName, std::string_view ABytes, mode_t AMode) {
  TAtomicFile arquivo(AFileName, AMode);
  arquivo.Write(ABytes);
  arquivo.Commit();
}

} // namespace vc
