/* Preloaded into the built program by the tests: a file system without hard links, as some
   network and foreign file systems are. link() and linkat() fail with EPERM. */
#define _GNU_SOURCE
#include <errno.h>

int link(const char* AOrigem, const char* ADestino) {
  (void)AOrigem;
  (void)ADestino;
  errno = EPERM;
  return -1;
}

int linkat(int APastaOrigem, const char* AOrigem, int APastaDestino, const char* ADestino,
           int AFlags) {
  (void)APastaOrigem;
  (void)AOrigem;
  (void)APastaDestino;
  (void)ADestino;
  (void)AFlags;
  errno = EPERM;
  return -1;
}
