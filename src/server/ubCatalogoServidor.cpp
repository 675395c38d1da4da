#include "server/ubCatalogoServidor.h"

#include <sys/stat.h>

#include "base/ubIntegrador.h"
#include "db/uDatabase.h"
#include "store/ubUsuarioDAO.h"

namespace vc {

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

TCatalogoServidor::TCatalogoServidor(std::string AArquivo) : FArquivo(std::move(AArquivo)) {
  auto vazio = std::make_shared<TCatalogo>();
  vazio->Processos = std::make_unique<TProcessoList>();
  vazio->Usuarios = std::make_unique<TUsuarioList>();
  FAtual = std::move(vazio);
  std::lock_guard<std::mutex> g(FLock);
  Verificar();
}

TCatalogoServidor::~TCatalogoServidor() = default;

std::shared_ptr<const TCatalogo> TCatalogoServidor::Ler() {
  auto conexao = TDbConnection::OpenSQLite("DriverID=SQLite;Database=" + FArquivo);
  auto catalogo = std::make_shared<TCatalogo>();
  catalogo->Processos = TProcessoDAO(*conexao).Select();
  catalogo->Usuarios = TUsuarioDAO(*conexao).Select();
  return catalogo;
}

void TCatalogoServidor::Verificar() {
  FUltimaVerificacao.store(std::chrono::steady_clock::now().time_since_epoch().count());
  struct stat info {};
  if (::stat(FArquivo.c_str(), &info) != 0) {
    if (FSaudavel) LogError("Configuração inacessível: " + FArquivo);
    FSaudavel = false;
    return;
  }
  try {
    if (!FVigia) {
      sqlite3* banco = nullptr;
      const int rc = sqlite3_open_v2(FArquivo.c_str(), &banco, SQLITE_OPEN_READONLY, nullptr);
      FVigia.reset(banco);
      if (rc != SQLITE_OK) throw Exception(sqlite3_errmsg(banco));
      sqlite3_busy_timeout(banco, 5000);
    }
    sqlite3_stmt* comando = nullptr;
    if (sqlite3_prepare_v2(FVigia.get(), "PRAGMA data_version", -1, &comando, nullptr) !=
            SQLITE_OK ||
        sqlite3_step(comando) != SQLITE_ROW) {
      sqlite3_finalize(comando);
      throw Exception(sqlite3_errmsg(FVigia.get()));
    }
    const std::int64_t versao = sqlite3_column_int64(comando, 0);
    sqlite3_finalize(comando);
    if (versao != FVersao || !FSaudavel) {
      FAtual = Ler();
      FVersao = versao;
      LogDebug("Processos e usuários lidos: " + std::to_string(FAtual->Processos->size()) +
               " processos, " + std::to_string(FAtual->Usuarios->size()) + " usuários.");
    }
    FSaudavel = true;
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
  if (agora - FUltimaVerificacao.load() <
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(KIdadeSaude).count())
    return FSaudavel.load();
  std::lock_guard<std::mutex> g(FLock);
  Verificar();
  return FSaudavel;
}

} // namespace vc
