#pragma once
// One named connection's view of its definition in the registry.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/uProp.h"
#include "db/uDatabase.h"

namespace vc {

class TVManager;

enum class TDriverIDConexaoDB : std::uint8_t {
  dbNenhum,
  dbPostgreSQL,
  dbSQLServer,
  dbOracle,
  dbFireBird,
  dbSQLite
};
extern const std::array<const char*, 6> DriverIDConexaoDBTexto;
// The text of a DriverID parameter (without regard to case); unknown or empty: dbNenhum.
TDriverIDConexaoDB DriverIDFromText(std::string_view ATexto);

// Monitor option: kept in memory only.
struct TMonitorDB {
  bool FAtivo = false;
  std::string FHost;
  std::int32_t FPorta = 0;
};

class TInfraConexaoDBConfig {
public:
  virtual ~TInfraConexaoDBConfig() = default;
  TInfraConexaoDBConfig(const TInfraConexaoDBConfig&) = delete;
  TInfraConexaoDBConfig& operator=(const TInfraConexaoDBConfig&) = delete;

  std::int32_t Conexao() const { return FConexao; }
  const std::string& NomeConexao() const { return FNomeConexao; }
  // A different name binds the configuration to that definition.
  void SetNomeConexao(std::string AValor);

  TDriverIDConexaoDB DriverID() const { return FDriverID; }
  const std::string& Host() const { return FHost; }
  std::int32_t Port() const { return FPort; }
  const std::string& Database() const { return FDatabase; }
  const std::string& UserName() const { return FUserName; }
  const std::string& Password() const { return FPassword; }
  bool Pooled() const { return FPooled; }
  const std::string& Schema() const { return FSchema; }
  const std::string& SchemaPadrao() const { return FSchemaPadrao; }
  TMonitorDB& MonitorDB() { return FMonitorDB; }

  // Each setter stores the field and writes the definition's parameter at once.
  void SetDriverID(TDriverIDConexaoDB AValor);
  void SetHost(std::string AValor);
  void SetPort(std::int32_t AValor); // the parameter only for values above 0
  void SetDatabase(std::string AValor);
  void SetUserName(std::string AValor);
  void SetPassword(std::string AValor);
  void SetPooled(bool AValor);
  void SetSchema(std::string AValor); // MetaCurSchema and MetaDefSchema

  // The bound definition (a copy of its current state) and its parameters.
  TDbDefinition ConnectionDef() const;
  std::vector<std::pair<std::string, std::string>> ConnectionParams() const {
    return ConnectionDef().Params;
  }
  // Copies the definition's parameters into the fields.
  void SetConnectionParams();
  // Marks the bound definition persistent.
  virtual void SalvarArquivos();

protected:
  // Binds to definitions of AManager's registry (which must outlive it).
  TInfraConexaoDBConfig(TVManager& AManager, std::int32_t AConexaoDatabase);
  TVManager& Manager() const { return FManager; }
  // Reads the definition name and the settings, then binds. Called by the most derived
  // class's constructor (a C++ constructor cannot call its subclass's override).
  void Inicializar();
  virtual void CarregarConfiguracoes() {}
  void SetNomeConexaoLido(std::string AValor) { FNomeConexao = std::move(AValor); }

private:
  void Vincular();
  void SetParametro(std::string_view AChave, std::string AValor);

  TVManager& FManager;
  std::int32_t FConexao;
  std::string FNomeConexao;
  TDbDefinition FConnectionDef; // the bound definition when nameless; else a cached copy
  TDriverIDConexaoDB FDriverID = TDriverIDConexaoDB::dbNenhum;
  std::string FHost;
  std::int32_t FPort = 0;
  std::string FDatabase, FUserName, FPassword;
  bool FPooled = true;
  std::string FSchema, FSchemaPadrao;
  TMonitorDB FMonitorDB;
};

} // namespace vc
