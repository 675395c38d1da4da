#include "server/ubCatalogoServidor.h"

#include <sys/stat.h>

#include "base/ubIntegrador.h"
#include "db/uDatabase.h"
#include "store/ubStoreBackend.h"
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

TCatalogoServidor::TCatalogoServidor(std::string AArquivo, std::string AUrl)
    : FArquivo(std::move(AArquivo)), FUrl(std::move(AUrl)) {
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
  try {
    catalogo->Historico =
        std::make_shared<const TConfiguracaoHistorico>(LerConfiguracaoHistorico());
  } catch (const std::exception&) {
  }
  return catalogo;
}

namespace {

// One text that changes whenever a row of a configuration table is inserted, updated or
// deleted: per table its row count and its newest row version. The table names come from
// the catalogue and are quoted as identifiers.
std::string ImpressaoDoStore(TDbConnection& AStore) {
  auto tabelas = AStore.CreateQuery(
      "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
      "AND table_type = 'BASE TABLE' AND table_name NOT LIKE 'execucao%' ORDER BY table_name");
  tabelas->Open();
  std::string consulta;
  for (; !tabelas->Eof(); tabelas->Next()) {
    const std::string t = tabelas->Fields(0).AsString();
    if (t.find('"') != std::string::npos) continue;
    consulta += std::string(consulta.empty() ? "" : " || ';' || ") + "(SELECT count(*) || ':' || " +
                "coalesce(max(xmin::text::bigint), 0) FROM \"" + t + "\")";
  }
  tabelas.reset();
  if (consulta.empty()) return {};
  auto impressao = AStore.CreateQuery("SELECT " + consulta);
  impressao->Open();
  return impressao->Fields(0).AsString();
}

} // namespace

void TCatalogoServidor::VerificarPostgres() {
  const auto agora = std::chrono::steady_clock::now();
  if (FSaudavel && agora < FProximaVista) return;
  FProximaVista = agora + std::chrono::seconds(1);
  try {
    if (!FStore) FStore = StoreAbrirPostgres(FUrl);
    const std::string impressao = ImpressaoDoStore(*FStore);
    if (impressao != FImpressao || !FSaudavel) {
      FAtual = Ler(*FStore);
      FImpressao = impressao;
      LogDebug("Processos e usuários lidos: " + std::to_string(FAtual->Processos->size()) +
               " processos, " + std::to_string(FAtual->Usuarios->size()) + " usuários.");
    }
    FSaudavel = true;
  } catch (const std::exception& e) {
    if (FSaudavel) LogError("Configuração ilegível: " + ExceptionMessage(e));
    FStore.reset();
    FSaudavel = false;
  }
}

void TCatalogoServidor::Verificar() {
  FUltimaVerificacao.store(std::chrono::steady_clock::now().time_since_epoch().count());
  if (!FUrl.empty()) return VerificarPostgres();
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
      auto conexao = TDbConnection::OpenSQLite("DriverID=SQLite;Database=" + FArquivo);
      FAtual = Ler(*conexao);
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
