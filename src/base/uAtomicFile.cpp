/*
 * Replaces files whole. TAtomicFile creates an exclusive temporary file beside the target, locks
 * it without blocking, and Write appends to it. Commit flushes and closes it, then either renames
 * it over the target or, through PlaceWithoutReplacing, links or copies it into place only if the
 * target is absent. Commit then sweeps stale temporaries of the same name and flushes the folder.
 * The lock held while writing is what RemoveStaleTemporaryFiles tests to tell a living writer from
 * a dead one, and the temporary-name pattern is what IsTemporaryName recognises.
 */
#include "base/uAtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/uException.h"

namespace vc {

namespace {

// Shared by every TAtomicFile in the process; with the pid it keeps temporary names apart, and
// being atomic stops two constructors from drawing the same number.
std::atomic<unsigned> GSequencia{0};

// The folder of a path, for the flush of the rename ("." for a bare name).
std::string PastaDe(const std::string& ANome) {
  // "a/b.txt" gives "a", "/b.txt" gives "/", and "b.txt" gives ".".
  const size_t p = ANome.rfind('/');
  if (p == std::string::npos) return ".";
  if (p == 0) return "/";
  return ANome.substr(0, p);
}

std::string_view NomeSemPasta(std::string_view ANome) {
  const size_t p = ANome.rfind('/');
  return p == std::string_view::npos ? ANome : ANome.substr(p + 1);
}

bool SoDigitos(std::string_view ATexto) {
  if (ATexto.empty()) return false;
  for (char c : ATexto)
    if (c < '0' || c > '9') return false;
  return true;
}

// Whether link() is missing on this file system (EOPNOTSUPP is also ENOTSUP), rather than
// refused for a reason that a copy would meet too.
bool SemLink(int AErro) { return AErro == EPERM || AErro == EOPNOTSUPP || AErro == ENOSYS; }

void FecharSemErro(int ADescritor) {
  if (ADescritor >= 0) ::close(ADescritor);
}

[[noreturn]] void FalhaColocar(const std::string& AFileName, int AErro) {
  throw Exception(Format("Não foi possível gravar o arquivo \"%s\": %s.", AFileName.c_str(),
                         std::strerror(AErro)));
}

// AFileName made with O_EXCL and filled with ATemp's bytes; false when it already exists.
bool CopiarExclusivo(const std::string& ATemp, const std::string& AFileName) {
  const int origem = ::open(ATemp.c_str(), O_RDONLY | O_CLOEXEC);
  if (origem < 0) FalhaColocar(AFileName, errno);
  struct stat info {};
  if (::fstat(origem, &info) != 0) {
    const int erro = errno;
    FecharSemErro(origem);
    FalhaColocar(AFileName, erro);
  }
  // The copy takes ATemp's permission bits.
  const int destino =
      ::open(AFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
  if (destino < 0) {
    const int erro = errno;
    FecharSemErro(origem);
    // EEXIST means another writer placed the file first, so the answer is false, as link would
    // have given.
    if (erro == EEXIST) return false;
    FalhaColocar(AFileName, erro);
  }
  int erro = 0;
  char bloco[65536];
  for (;;) {
    const ssize_t lidos = ::read(origem, bloco, sizeof bloco);
    if (lidos < 0 && errno == EINTR) continue;
    if (lidos <= 0) {
      if (lidos < 0) erro = errno;
      break;
    }
    // write may take fewer bytes than asked; the loop resumes at feitos until the block is out or
    // an error is set.
    for (ssize_t feitos = 0; feitos < lidos && erro == 0;) {
      const ssize_t n = ::write(destino, bloco + feitos, static_cast<size_t>(lidos - feitos));
      if (n < 0 && errno != EINTR) erro = errno;
      if (n > 0) feitos += n;
    }
    if (erro != 0) break;
  }
  // The data is flushed before close so that a failure to reach the disk is reported; only the
  // first error is kept.
  if (erro == 0 && ::fsync(destino) != 0) erro = errno;
  if (::close(destino) != 0 && erro == 0) erro = errno;
  FecharSemErro(origem);
  if (erro != 0) {
    // Ours, and not whole: nobody may take it for the real one.
    ::unlink(AFileName.c_str());
    FalhaColocar(AFileName, erro);
  }
  return true;
}

} // namespace

TAtomicFile::TAtomicFile(std::string AFileName, mode_t AMode) : FFileName(std::move(AFileName)) {
  // Each try draws a new sequence number. Falha throws on any error other than EEXIST, or after
  // more than 100 names are already taken.
  for (int tentativa = 0; FDescritor < 0; ++tentativa) {
    FTempName =
        FFileName + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(GSequencia++);
    FDescritor = ::open(FTempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, AMode);
    if (FDescritor < 0 && (errno != EEXIST || tentativa > 100)) Falha("criar", errno);
  }
  // Held until the file is put in place: the sweep of stale files leaves a locked one.
  (void)::flock(FDescritor, LOCK_EX | LOCK_NB);
  struct stat atual {};
  // Only an existing regular target passes on its permission bits; otherwise the AMode given to
  // open stays.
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
  // The descriptor is cleared before close, so that a failing close, through Falha and Descartar,
  // does not close it a second time.
  const int d = FDescritor;
  FDescritor = -1;
  if (::close(d) != 0) Falha("gravar", errno);
  bool colocado = true;
  if (AReplace) {
    if (::rename(FTempName.c_str(), FFileName.c_str()) != 0) Falha("gravar", errno);
  } else {
    // Removes the temporary file when PlaceWithoutReplacing throws. After a successful link the
    // temporary name is a second name of the placed file, and Descartar below unlinks it.
    try {
      colocado = PlaceWithoutReplacing(FTempName, FFileName);
    } catch (...) {
      Descartar();
      throw;
    }
  }
  // Only the unlink remains to be done here, since the descriptor is already -1; after a rename
  // the temporary name no longer exists.
  Descartar();
  // What a killed writer of the same file left behind.
  RemoveStaleTemporaryFiles(PastaDe(FFileName), 60, NomeSemPasta(FFileName));
  // The rename itself reaches the disk with its folder.
  const int pasta = ::open(PastaDe(FFileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (pasta >= 0) {
    ::fsync(pasta);
    ::close(pasta);
  }
  return colocado;
}

bool PlaceWithoutReplacing(const std::string& ATemp, const std::string& AFileName) {
  if (::link(ATemp.c_str(), AFileName.c_str()) == 0) return true;
  const int erro = errno;
  // The existing file belongs to someone else and is kept; the caller learns that nothing was
  // placed.
  if (erro == EEXIST) return false;
  if (!SemLink(erro)) FalhaColocar(AFileName, erro);
  return CopiarExclusivo(ATemp, AFileName);
}

bool IsTemporaryName(std::string_view ANome) {
  // "data.db.tmp123-journal" is checked as "data.db.tmp123".
  if (ANome.size() > 8 && ANome.substr(ANome.size() - 8) == "-journal") ANome.remove_suffix(8);
  const size_t p = ANome.rfind(".tmp");
  // A name that begins with ".tmp" has no base name and is refused.
  if (p == std::string_view::npos || p == 0) return false;
  std::string_view resto = ANome.substr(p + 4);
  const size_t ponto = resto.find('.');
  // "cfg.ini.tmp4711.3" leaves "4711.3", both parts digits, so true; "cfg.ini.tmp4711" is accepted
  // too, "cfg.ini.tmpx" is not.
  if (ponto == std::string_view::npos) return SoDigitos(resto);
  return SoDigitos(resto.substr(0, ponto)) && SoDigitos(resto.substr(ponto + 1));
}

int RemoveStaleTemporaryFiles(const std::string& APasta, int AIdadeSegundos,
                              std::string_view APrefixo) {
  DIR* pasta = ::opendir(APasta.c_str());
  if (!pasta) return 0;
  // A file last changed before now minus AIdadeSegundos counts as stale; with the default 60, one
  // untouched for a minute.
  const std::time_t limite = std::time(nullptr) - AIdadeSegundos;
  int removidos = 0;
  while (const dirent* e = ::readdir(pasta)) {
    const std::string_view nome = e->d_name;
    // With a prefix, the name must be the prefix, then ".tmp", then at least one more character.
    if (!APrefixo.empty() &&
        (nome.size() <= APrefixo.size() + 4 || nome.substr(0, APrefixo.size()) != APrefixo ||
         nome.substr(APrefixo.size(), 4) != ".tmp"))
      continue;
    if (!IsTemporaryName(nome)) continue;
    // With O_NOFOLLOW a symbolic link fails to open and is skipped, so it is never removed.
    const int d = ::openat(::dirfd(pasta), e->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (d < 0) continue;
    struct stat info {};
    // A writer that still holds its lock is alive, however old its file.
    if (::fstat(d, &info) == 0 && S_ISREG(info.st_mode) && info.st_mtime < limite &&
        ::flock(d, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(::dirfd(pasta), e->d_name, 0) == 0)
      ++removidos;
    ::close(d);
  }
  ::closedir(pasta);
  return removidos;
}

void WriteFileAtomic(const std::string& AFileName, std::string_view ABytes, mode_t AMode) {
  TAtomicFile arquivo(AFileName, AMode);
  arquivo.Write(ABytes);
  arquivo.Commit();
}

} // namespace vc
