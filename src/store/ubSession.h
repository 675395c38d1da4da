#pragma once
// The loaded configuration of the program and its save, delete and get operations. Every
// database operation runs on a fresh connection to the configuration database, under one lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/uException.h"
#include "db/uDatabase.h"
#include "store/ubConexaoDBConfig.h"
#include "store/ubConnection.h"
#include "store/ubEmail.h"
#include "store/ubModulo.h"
#include "store/ubProcessoDAO.h"
#include "store/ubStore.h"
#include "store/ubUsuario.h"

namespace vc {

class TVManager;

// One module of the catalogue response.
struct THomologacaoRetorno {
  std::int32_t FCodigo = 0;
  std::string FNome;
  std::int32_t Codigo() const { return FCodigo; }
  const std::string& Nome() const { return FNome; }
};

// The module catalogue's request address for a base address.
std::string ModulosRequestUrl(std::string_view ABaseUrl);
// The catalogue response: a JSON array of {"codigo": integer, "nome": text}.
std::vector<THomologacaoRetorno> ParseModulos(std::string_view AJson);
// HTTP GET of the catalogue (the network layer's, handed in by the run environment);
// returns the response body.
using TModulosFetcher = std::function<std::string(const std::string& AUrl)>;

class TSession {
public:
  static constexpr const char* ConnectionString = "DriverID=SQLite;Database=./VarentimConnect.db";

  // The session of the current folder (the instance folder): its connection definitions
  // from the definition file, the store from the settings. Made and owned by a face's
  // entry (its run environment) or by a test.
  TSession();
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  void Initialize() {}
  // Processes, e-mail accounts, connections and users from the database, then the connection
  // configurations (which set the log threshold), then the module catalogue.
  void Load();
  void Save() {}
  void ReloadConexaoDBConfig();
  void SaveConexaoDBConfig();
  // Appends a configuration to the list (the connection settings window adds one for a new
  // connection at once; the next ReloadConexaoDBConfig rebuilds the list from the connections).
  TConexaoDBConfig& AdicionarConexaoDBConfig(std::unique_ptr<TConexaoDBConfig> AConfig);
  // A new, connected run-time connection for a named connection; the caller owns it.
  std::unique_ptr<TDbConnection> CreateConnection(std::int64_t AIdConnection);

  // New objects (id 0): inserted, then owned by the session's list (the pointer is emptied);
  // when the insert fails the caller keeps the object.
  void SalvarProcesso(std::unique_ptr<TProcesso>& AProcesso);
  void SalvarEmail(std::unique_ptr<TEmail>& AEmail);
  void SalvarConnection(std::unique_ptr<TConnection>& AConnection);
  void SalvarUsuario(std::unique_ptr<TUsuario>& AUsuario);
  // Objects of the session's lists (id not 0), edited in place: updated.
  void SalvarProcesso(TProcesso& AProcesso);
  void SalvarEmail(TEmail& AEmail);
  void SalvarConnection(TConnection& AConnection);
  void SalvarUsuario(TUsuario& AUsuario);
  // Deleted from the database, then removed from the list, which frees the object.
  void DeletarProcesso(TProcesso& AProcesso);
  void DeletarEmail(TEmail& AEmail);
  void DeletarConnection(TConnection& AConnection);
  void DeletarUsuario(TUsuario& AUsuario);

  TProcesso* GetProcesso(std::int64_t AId) const;
  TProcesso* GetProcesso(std::string_view ANome) const; // exact, case-sensitive
  TEmail* GetEmail(std::int64_t AId) const;
  TConnection* GetConnection(std::int64_t AId) const;
  // The configuration of the named connection with that identity; nullptr when the
  // connection or its configuration is missing.
  TConexaoDBConfig* GetConexaoDBConfig(std::int64_t AIdConnection) const;
  TUsuario* GetUsuario(std::int64_t AId) const;
  TUsuario* GetUsuario(std::string_view ANomeUsuario) const;
  TModulo* GetModulo(std::int64_t AId) const;

  std::int32_t Liberacao() const { return FLiberacao; }
  std::int32_t Troca() const { return FTroca; }
  const TProcessoList& Processos() const { return *FProcessos; }
  const TEmailList& Emails() const { return *FEmails; }
  const TConnectionList& Connections() const { return *FConnections; }
  const TConexaoDBConfigList& ConexaoDBConfigList() const { return *FConexaoDBConfigList; }
  const TUsuarioList& Usuarios() const { return *FUsuarios; }
  const TModuloList& Modulos() const { return *FModuloList; }
  TVManager& Manager() const { return *FManager; }
  // The extra trusted CAs of the network clients ([TLS] CA_BUNDLE of the settings file, read
  // by Load); "" for none.
  const std::string& CaBundle() const { return FCaBundle; }
  // The client of the module catalogue Load uses; none: the catalogue is not fetched.
  void SetBuscarModulos(TModulosFetcher AFetcher) { FBuscarModulos = std::move(AFetcher); }

  // The configuration database's connection string (tests point it elsewhere).
  void SetDatabaseConnectionString(std::string AConnectionString) {
    FConnectionString = std::move(AConnectionString);
    EscolherStore();
  }
  // Set at construction from VARENTIM_CONNECT_CONFIG_URL or [CONFIGURACAO] URL.
  // A libpq connection URI: the store is that PostgreSQL database, shared with other
  // machines; "" (the default): the SQLite file of the connection string.
  void SetDatabaseUrl(std::string AUrl) {
    FUrl = std::move(AUrl);
    EscolherStore();
  }
  const std::string& DatabaseUrl() const { return FUrl; }
  // The store the URL and the connection string name, chosen when they are set; handed to
  // whoever works on the store (history, locks, migrations).
  const std::shared_ptr<TStore>& Store() const { return FStore; }
  // A new connection to the store, its schema brought up to date.
  std::unique_ptr<TDbConnection> CreateStoreConnection();
  bool GlobalMigrationExecuted() const { return FGlobalMigrationExecuted; }

private:
  void EscolherStore();
  void ExecuteWithConnection(const std::function<void(TDbConnection&)>& ACallback);
  void ExecuteMigrations(TDbConnection& AConnection);
  void LoadModulos();

  std::mutex FCriticalSectionSQLite;
  bool FGlobalMigrationExecuted = false;
  std::int32_t FLiberacao = 0;
  std::int32_t FTroca = 0;
  std::unique_ptr<TVManager> FManager; // the connection definitions of this session
  std::unique_ptr<TProcessoList> FProcessos;
  std::unique_ptr<TEmailList> FEmails;
  std::unique_ptr<TConnectionList> FConnections;
  std::unique_ptr<TConexaoDBConfigList> FConexaoDBConfigList;
  std::unique_ptr<TUsuarioList> FUsuarios;
  std::unique_ptr<TModuloList> FModuloList;
  std::string FConnectionString = ConnectionString;
  std::string FUrl;
  std::shared_ptr<TStore> FStore;
  std::string FCaBundle;
  TModulosFetcher FBuscarModulos;
};

class TAmbienteAcoes;
// The session as the actions see it (connection configurations, e-mail accounts, the CA
// bundle), for a run environment; the session must outlive it.
std::shared_ptr<TAmbienteAcoes> AmbienteDaSessao(TSession& ASessao);

} // namespace vc
