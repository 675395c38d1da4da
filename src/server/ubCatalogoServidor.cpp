/*
 * Keeps the current TCatalogo, replaced whole when the store's watcher reports another version or
 * after a failed look. Atual and Saudavel run Verificar under FLock. Saudavel skips the lock and
 * returns the atomic health flag when the last look is recent.
 */
#include "server/ubCatalogoServidor.h"

#include "base/ubIntegrador.h"
#include "db/uDatabase.h"
#include "store/ubUsuarioDAO.h"

namespace vc {

// Linear search by exact name; the first match wins.
const TProcesso* TCatalogo::Processo(std::string_view ANome) const {
  for (const auto& p : *Processos)
    if (p->Nome() == ANome) return p.get();
  return nullptr;
}

const TUsuario* TCatalogo::Usuario(std::string_view ANomeUsuario) const {
  for (const auto& u : *Usuarios)
    if (u->NomeUsuario() == ANomeUsuario) return u.get();
  return nullptr;
}

TCatalogoServidor::TCatalogoServidor(std::shared_ptr<const TStore> AStore)
    : FStore(std::move(AStore)) {
  // Starts with empty lists, so Atual returns a usable catalog even when the first read fails.
  auto vazio = std::make_shared<TCatalogo>();
  vazio->Processos = std::make_unique<TProcessoList>();
  vazio->Usuarios = std::make_unique<TUsuarioList>();
  FAtual = std::move(vazio);
  std::lock_guard<std::mutex> g(FLock);
  Verificar();
}

TCatalogoServidor::~TCatalogoServidor() = default;

std::shared_ptr<const TCatalogo> TCatalogoServidor::Ler(TDbConnection& AConexao) {
  auto catalogo = std::make_shared<TCatalogo>();
  catalogo->Processos = TProcessoDAO(AConexao).Select();
  catalogo->Usuarios = TUsuarioDAO(AConexao).Select();
  // When the history settings cannot be read, Historico stays null and the rest of the reading is
  // kept.
  try {
    catalogo->Historico =
        std::make_shared<const TConfiguracaoHistorico>(LerConfiguracaoHistorico());
  } catch (const std::exception&) {
  }
  return catalogo;
}

// Must run under FLock. The time of the look is stored first, even if the look throws. A missing
// store keeps the watcher, while any other error drops it so the next look makes a new one. Errors
// are logged only when health turns from good to bad.
void TCatalogoServidor::Verificar() {
  FUltimaVerificacao.store(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    if (!FVigia) FVigia = FStore->Vigiar();
    const std::optional<std::string> versao = FVigia->Versao(FSaudavel);
    if (!versao) return; // looked a moment ago
    // A read is repeated after a failed look even when the version is unchanged.
    if (*versao != FVersao || !FSaudavel) {
      FVigia->Ler([this](TDbConnection& AConexao) { FAtual = Ler(AConexao); });
      FVersao = *versao;
      LogDebug("Processos e usuários lidos: " + std::to_string(FAtual->Processos->size()) +
               " processos, " + std::to_string(FAtual->Usuarios->size()) + " usuários.");
    }
    FSaudavel = true;
  } catch (const EStoreAusente& e) {
    if (FSaudavel) LogError(e.Message());
    FSaudavel = false;
  } catch (const std::exception& e) {
    if (FSaudavel) LogError("Configuração ilegível: " + ExceptionMessage(e));
    FVigia.reset();
    FSaudavel = false;
  }
}

std::shared_ptr<const TCatalogo> TCatalogoServidor::Atual() {
  std::lock_guard<std::mutex> g(FLock);
  Verificar();
  return FAtual;
}

bool TCatalogoServidor::Saudavel() {
  const std::int64_t agora = std::chrono::steady_clock::now().time_since_epoch().count();
  // A look 100 ms ago is younger than the 250 ms KIdadeSaude, so the cached answer is returned
  // without the lock.
  if (agora - FUltimaVerificacao.load() <
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(KIdadeSaude).count())
    return FSaudavel.load();
  std::lock_guard<std::mutex> g(FLock);
  Verificar();
  return FSaudavel;
}

} // namespace vc
