/*
 * Loads libssh2 on demand and fills every function pointer listed in VC_SSH2_FUNCOES. SSH2Api
 * hands out one shared instance, and VerificarSSH2Biblioteca turns a failed load into an
 * exception.
 */
#include "actions/uSSH2Api.h"

#include <mutex>

namespace vc {

TSSH2Api::TSSH2Api(std::vector<std::string> AArquivos) : FBiblioteca(std::move(AArquivos)) {}

bool TSSH2Api::Carregar() {
  // The mutex is shared by every instance, so concurrent first calls resolve the pointers once.
  static std::mutex lock;
  std::lock_guard<std::mutex> g(lock);
  if (FResolvida) return true;
  if (!FBiblioteca.TryLoad()) return false;
#define VC_SSH2_RESOLVE(f) f = FBiblioteca.Get<decltype(f)>(#f);
  VC_SSH2_FUNCOES(VC_SSH2_RESOLVE)
#undef VC_SSH2_RESOLVE
  FResolvida = true;
  return true;
}

void VerificarSSH2Biblioteca(TSSH2Api& AApi) {
  if (!AApi.Carregar()) throw EFileNotFoundException(Format("%s not found!", AApi.Nome().c_str()));
}

TSSH2Api& SSH2Api() {
  static TSSH2Api api({"libssh2.so.1", "libssh2.so"});
  return api;
}

} // namespace vc
