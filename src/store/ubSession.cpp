#include "store/ubSession.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

#include "base/uIniFileReader.h"
#include "base/uJsonProfundidade.h"
#include "base/ubIntegrador.h"
#include "db/uDbSqlParser.h"
#include "engine/ubAmbienteAcoes.h"
#include "engine/ubProcessoExecutavel.h"
#include "store/uVManager.h"
#include "store/ubConnectionDAO.h"
#include "store/ubEmailDAO.h"
#include "store/ubHistorico.h"
#include "store/ubSQLiteMigration.h"
#include "store/ubStoreConfig.h"
#include "store/ubUsuarioDAO.h"

namespace vc {

namespace {

// Seconds a program waits for another one's migration before it gives up.
constexpr int KEsperaMigracao = 120;

constexpr const char* KNenhumaConexao = "Nenhuma conexão configurada! > Configuração de BD <";

// The configured schema as one quoted identifier, for set_config: a plain name folds to
// lower case as the server folds an unquoted one ("Vendas" still means vendas), a name
// written in double quotes is taken as quoted, any other text is the name as written.
std::string SchemaComoIdentificador(std::string_view ASchema) {
  std::string nome;
  const bool simples = !ASchema.empty() && !(ASchema.front() >= '0' && ASchema.front() <= '9') &&
                       std::all_of(ASchema.begin(), ASchema.end(), [](char c) {
                         return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '_' || c == '$';
                       });
  if (simples) {
    for (char c : ASchema)
      nome += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  } else if (ASchema.size() >= 2 && ASchema.front() == '"' && ASchema.back() == '"') {
    const std::string_view dentro = ASchema.substr(1, ASchema.size() - 2);
    for (size_t i = 0; i < dentro.size(); ++i) {
      nome += dentro[i];
      if (dentro[i] == '"' && i + 1 < dentro.size() && dentro[i + 1] == '"') ++i;
    }
  } else {
    nome = ASchema;
  }
  return IdentificadorSql(nome);
}

template <typename TLista, typename T> void Remover(TLista& ALista, const T& AItem) {
  std::erase_if(ALista, [&](const auto& p) { return p.get() == &AItem; });
}

template <typename TLista>
auto PorId(const TLista& ALista, std::int64_t AId) -> decltype(ALista.front().get()) {
  for (const auto& p : ALista)
    if (p->Id() == AId) return p.get();
  return nullptr;
}

} // namespace

std::string ModulosRequestUrl(std::string_view ABaseUrl) {
  // {"funcao":3}, percent-encoded.
  return std::string(ABaseUrl) + "/portal/data/administrativo/view/modules/webservices/"
                                 "listaclientes.php?dados=%7B%22funcao%22%3A3%7D";
}

std::vector<THomologacaoRetorno> ParseModulos(std::string_view AJson) {
  nlohmann::json LJson;
  // An answer from the network: no parser walks a nesting no catalogue has.
  if (JsonExcedeProfundidade(AJson)) throw ESession("The input value is not a valid Object");
  try {
    LJson = nlohmann::json::parse(AJson);
  } catch (const nlohmann::json::exception&) {
    throw ESession("The input value is not a valid Object");
  }
  if (!LJson.is_array()) throw ESession("The input value is not a valid Object");
  std::vector<THomologacaoRetorno> LRetorno;
  for (const auto& LItem : LJson) {
    // A code that does not fit the module's identifier is refused, not wrapped round.
    const auto LCodigo = LItem.is_object() ? LItem.find("codigo") : LItem.end();
    if (LCodigo == LItem.end() || !LCodigo->is_number_integer() ||
        (LCodigo->is_number_unsigned()
             ? LCodigo->get<std::uint64_t>() > std::numeric_limits<std::int32_t>::max()
             : (LCodigo->get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
                LCodigo->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())))
      throw ESession("The input value is not a valid Object");
    THomologacaoRetorno r;
    r.FCodigo = LCodigo->get<std::int32_t>();
    if (LItem.contains("nome") && LItem["nome"].is_string())
      r.FNome = LItem["nome"].get<std::string>();
    LRetorno.push_back(std::move(r));
  }
  return LRetorno;
}

namespace {

// The session as the actions see it: connection configurations and e-mail accounts.
class TAmbienteSessao : public TAmbienteAcoes {
public:
  explicit TAmbienteSessao(TSession& ASessao) : FSessao(ASessao) {}

  std::optional<TCabecalhos> CabecalhosServidorBI() override {
    const TConexaoDBConfigList& LConfigs = FSessao.ConexaoDBConfigList();
    if (LConfigs.empty()) return std::nullopt;
    const TJsonDictionary& LCustoms = LConfigs.front()->ServerAuthCustoms();
    return TCabecalhos(LCustoms.begin(), LCustoms.end());
  }

  TConfiguracaoNotificacao ConfiguracaoNotificacao(std::int64_t AIdConexao) override {
    const TConexaoDBConfig* LConfig = FSessao.GetConexaoDBConfig(AIdConexao);
    if (LConfig == nullptr)
      throw EProcessoExecutavel("Nenhuma conexão configurada! > Configuração de BD <");
    TConfiguracaoNotificacao LRetorno;
    LRetorno.Notificacao = LConfig->EmailNotificacao();
    LRetorno.IdEmail = LConfig->EmailId();
    return LRetorno;
  }

  TEmail* Email(std::int64_t AIdEmail) override { return FSessao.GetEmail(AIdEmail); }

  std::string CaBundle() override { return FSessao.CaBundle(); }

private:
  TSession& FSessao;
};

} // namespace

std::shared_ptr<TAmbienteAcoes> AmbienteDaSessao(TSession& ASessao) {
  return std::make_shared<TAmbienteSessao>(ASessao);
}

TSession::TSession()
    : FManager(std::make_unique<TVManager>()), FProcessos(std::make_unique<TProcessoList>()),
      FEmails(std::make_unique<TEmailList>()), FConnections(std::make_unique<TConnectionList>()),
      FConexaoDBConfigList(std::make_unique<TConexaoDBConfigList>()),
      FUsuarios(std::make_unique<TUsuarioList>()), FModuloList(std::make_unique<TModuloList>()),
      FUrl(UrlStoreConfigurada()) {
  EscolherStore();
  if (FManager->ConnectionDefFileName().empty()) {
    FManager->SetConnectionFile("DBConexoes.ini", "DBConexoes.dat");
    FManager->ReloadConnectionDefFile();
  }
}

TSession::~TSession() = default;

void TSession::EscolherStore() {
  FStore = AbrirStore(FUrl, FConnectionString, THistoricoBanco::ArquivoHistorico);
}

std::unique_ptr<TDbConnection> TSession::CreateStoreConnection() {
  const TStore& LStore = *Store();
  std::unique_ptr<TDbConnection> LConnection;
  try {
    LConnection = LStore.Conectar();
  } catch (const EDatabase& e) {
    LStore.FalhaDeConexao(e);
  }
  ExecuteMigrations(*LConnection);
  return LConnection;
}

namespace {
// True when the store already holds the version its last step with a body records (one
// query): a fleet's runners then start without queueing for the migration lock.
bool StoreEmDia(TDbConnection& AConnection) {
  const TPassoMigracao* LUltimo = nullptr;
  for (const TPassoMigracao& p : PassosMigracao)
    if (p.Sql != nullptr || p.Importar != nullptr) LUltimo = &p;
  if (LUltimo == nullptr) return false;
  try {
    auto LQuery =
        AConnection.CreateQuery("SELECT MAX(MINOR) FROM VERSIONDATABASE WHERE MAJOR = :MAJOR");
    LQuery->ParamByName("MAJOR").SetAsInteger(TDatabaseMigration::GetLiberacao(LUltimo->ClassName));
    LQuery->Open();
    return !LQuery->Eof() && !LQuery->Fields(0).IsNull() &&
           LQuery->Fields(0).AsInteger() >= TDatabaseMigration::GetTroca(LUltimo->ClassName);
  } catch (const EDatabase&) {
    return false; // no version table yet
  }
}
} // namespace

void TSession::ExecuteMigrations(TDbConnection& AConnection) {
  if (FGlobalMigrationExecuted) return;
  // Programs started together migrate one at a time: the first brings the database up to
  // date, the others wait for it and then find nothing left to do.
  if (!StoreEmDia(AConnection)) {
    const TStore& LStore = *Store();
    const auto LBloqueio = LStore.Bloquear(AConnection, "migracao", KEsperaMigracao);
    TDatabaseMigration(LStore, AConnection).ExecutarTroca();
  }
  FLiberacao = TDatabaseMigration::GetLiberacao(TDatabaseMigration::ParentClassName());
  FTroca = TDatabaseMigration::GetTroca(TDatabaseMigration::ParentClassName());
  FGlobalMigrationExecuted = true;
}

void TSession::ExecuteWithConnection(const std::function<void(TDbConnection&)>& ACallback) {
  std::lock_guard<std::mutex> LGuard(FCriticalSectionSQLite);
  auto LConnection = CreateStoreConnection();
  ACallback(*LConnection);
  // On a shared store the next user of a connection (a run's history) takes this one.
  Store()->Guardar(std::move(LConnection));
}

void TSession::Load() {
  ExecuteWithConnection([this](TDbConnection& AConn) {
    FProcessos = std::make_unique<TProcessoList>();
    FProcessos = TProcessoDAO(AConn).Select();
    FEmails = std::make_unique<TEmailList>();
    FEmails = TEmailDAO(AConn).Select();
    FConnections = std::make_unique<TConnectionList>();
    FConnections = TConnectionDAO(AConn).Select();
    FUsuarios = std::make_unique<TUsuarioList>();
    FUsuarios = TUsuarioDAO(AConn).Select();
  });
  ReloadConexaoDBConfig();
  // Said once a program, when the log threshold is known.
  Store()->AvisarBackup();
  // Extra trusted CAs for private servers, used by every network client of the runs from now on.
  FCaBundle = LoadIniFile(TConexaoDBConfig::ArquivoConfiguracao).ReadString("TLS", "CA_BUNDLE");
  LoadModulos();
}

void TSession::ReloadConexaoDBConfig() {
  FConexaoDBConfigList = std::make_unique<TConexaoDBConfigList>();
  for (const auto& LConnection : *FConnections) {
    auto LConfig =
        std::make_unique<TConexaoDBConfig>(*FManager, static_cast<std::int32_t>(LConnection->Id()));
    LConfig->SetNomeConexao(LConnection->Name());
    FConexaoDBConfigList->push_back(std::move(LConfig));
  }
  // The log threshold is the last connection configuration's.
  if (!FConexaoDBConfigList->empty()) GLogLevel = FConexaoDBConfigList->back()->LogLevel();
}

void TSession::SaveConexaoDBConfig() {
  for (const auto& LConfig : *FConexaoDBConfigList)
    if (!LConfig->NomeConexao().empty()) LConfig->SalvarArquivos();
  FManager->SaveConnectionDefFile();
}

TConexaoDBConfig& TSession::AdicionarConexaoDBConfig(std::unique_ptr<TConexaoDBConfig> AConfig) {
  FConexaoDBConfigList->push_back(std::move(AConfig));
  return *FConexaoDBConfigList->back();
}

void TSession::LoadModulos() {
  FModuloList->clear(); // a reload replaces the catalogue
  // The catalogue's base address is our own setting; without it (or without the network
  // layer's client) the catalogue is not fetched.
  const std::string LBase =
      LoadIniFile(TConexaoDBConfig::ArquivoConfiguracao).ReadString("MODULOS", "URL");
  if (LBase.empty() || !FBuscarModulos) return;
  for (const auto& r : ParseModulos(FBuscarModulos(ModulosRequestUrl(LBase)))) {
    auto LModulo = std::make_unique<TModulo>();
    LModulo->SetId(r.Codigo());
    LModulo->SetDescricao(r.Nome());
    FModuloList->push_back(std::move(LModulo));
  }
}

std::unique_ptr<TDbConnection> TSession::CreateConnection(std::int64_t AIdConnection) {
  const TConexaoDBConfig* LConfig = GetConexaoDBConfig(AIdConnection);
  if (LConfig == nullptr) throw ESession(KNenhumaConexao);
  auto LConexao = TDbConnection::Open(FManager->Registry(), LConfig->NomeConexao());
  if (!LConfig->Schema().empty()) {
    // A parameter, never text in the statement: the schema cannot end it or add another.
    TDbQuery LCaminho(*LConexao, "SELECT set_config('search_path', :CAMINHO, false)");
    LCaminho.ParamByName("CAMINHO").SetAsString(SchemaComoIdentificador(LConfig->Schema()));
    LCaminho.Open();
  }
  return LConexao;
}

#define VC_SALVAR(Tipo, Nome, Lista, DAO)                                                          \
  void TSession::Salvar##Nome(std::unique_ptr<Tipo>& AObjeto) {                                    \
    if (!AObjeto) return;                                                                          \
    if (AObjeto->Id() != 0) throw ESession("Salvar" #Nome ": objeto já gravado.");                 \
    ExecuteWithConnection([&](TDbConnection& AConn) { DAO(AConn).Insert(*AObjeto); });             \
    Lista->push_back(std::move(AObjeto));                                                          \
  }                                                                                                \
  void TSession::Salvar##Nome(Tipo& AObjeto) {                                                     \
    if (AObjeto.Id() == 0) throw ESession("Salvar" #Nome ": objeto novo sem dono.");               \
    ExecuteWithConnection([&](TDbConnection& AConn) { DAO(AConn).Update(AObjeto); });              \
  }                                                                                                \
  void TSession::Deletar##Nome(Tipo& AObjeto) {                                                    \
    ExecuteWithConnection([&](TDbConnection& AConn) { DAO(AConn).Delete(AObjeto.Id()); });         \
    Remover(*Lista, AObjeto);                                                                      \
  }

VC_SALVAR(TProcesso, Processo, FProcessos, TProcessoDAO)
VC_SALVAR(TEmail, Email, FEmails, TEmailDAO)
VC_SALVAR(TConnection, Connection, FConnections, TConnectionDAO)
VC_SALVAR(TUsuario, Usuario, FUsuarios, TUsuarioDAO)
#undef VC_SALVAR

TProcesso* TSession::GetProcesso(std::int64_t AId) const { return PorId(*FProcessos, AId); }
TEmail* TSession::GetEmail(std::int64_t AId) const { return PorId(*FEmails, AId); }
TConnection* TSession::GetConnection(std::int64_t AId) const { return PorId(*FConnections, AId); }
TConexaoDBConfig* TSession::GetConexaoDBConfig(std::int64_t AIdConnection) const {
  const TConnection* LConnection = FConnections->GetConnection(AIdConnection);
  return LConnection == nullptr ? nullptr
                                : FConexaoDBConfigList->GetConnection(LConnection->Name());
}
TUsuario* TSession::GetUsuario(std::int64_t AId) const { return PorId(*FUsuarios, AId); }
TModulo* TSession::GetModulo(std::int64_t AId) const { return PorId(*FModuloList, AId); }

TProcesso* TSession::GetProcesso(std::string_view ANome) const {
  for (const auto& p : *FProcessos)
    if (p->Nome() == ANome) return p.get();
  return nullptr;
}

TUsuario* TSession::GetUsuario(std::string_view ANomeUsuario) const {
  for (const auto& u : *FUsuarios)
    if (u->NomeUsuario() == ANomeUsuario) return u.get();
  return nullptr;
}

} // namespace vc
