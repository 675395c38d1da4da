/*
 * Keeps one connection's settings (driver, host, port, database, credentials, pooling, schema) in
 * fields that mirror a definition in the manager's registry. Inicializar or SetNomeConexao binds
 * by name: an existing definition is copied, otherwise a new one is built from
 * KDefinicaoParametrosIniciais and added to the registry when it has a name. SetConnectionParams
 * fills the fields from the definition's parameters. Each setter writes its field and the matching
 * parameter back through SetParametro. A nameless configuration keeps its definition only in
 * FConnectionDef and never touches the registry.
 */
#include "store/uInfraConexaoDBConfig.h"

#include <charconv>

#include "base/uIniFileReader.h"
#include "store/uVManager.h"

namespace vc {

const std::array<const char*, 6> DriverIDConexaoDBTexto = {"Nenhum", "PG", "MSSQL",
                                                           "Ora",    "FB", "SQLite"};

// Starts at index 1, so the text at index 0 is never matched and ends in the default. The array
// follows the enum's order, so "pg" in any case gives dbPostgreSQL.
TDriverIDConexaoDB DriverIDFromText(std::string_view ATexto) {
  for (size_t i = 1; i < DriverIDConexaoDBTexto.size(); ++i)
    if (SameText(ATexto, DriverIDConexaoDBTexto[i])) return static_cast<TDriverIDConexaoDB>(i);
  return TDriverIDConexaoDB::dbNenhum;
}

TInfraConexaoDBConfig::TInfraConexaoDBConfig(TVManager& AManager, std::int32_t AConexaoDatabase)
    : FManager(AManager), FConexao(AConexaoDatabase) {}

void TInfraConexaoDBConfig::Inicializar() {
  // CarregarConfiguracoes may set the name through SetNomeConexaoLido, which does not bind, so
  // binding has to come after it.
  CarregarConfiguracoes();
  Vincular();
}

void TInfraConexaoDBConfig::SetNomeConexao(std::string AValor) {
  // An unchanged name keeps the current binding and the fields as they are.
  if (AValor == FNomeConexao) return;
  FNomeConexao = std::move(AValor);
  Vincular();
}

void TInfraConexaoDBConfig::Vincular() {
  TDbDefinitionRegistry& LRegistry = FManager.Registry();
  std::optional<TDbDefinition> LExistente;
  // An empty name never looks in the registry and is never added to it.
  if (!FNomeConexao.empty()) LExistente = LRegistry.Find(FNomeConexao);
  if (LExistente) {
    FConnectionDef = std::move(*LExistente);
  } else {
    FConnectionDef = TDbDefinition{};
    FConnectionDef.Name = FNomeConexao;
    FConnectionDef.Params = KDefinicaoParametrosIniciais;
    if (!FNomeConexao.empty()) LRegistry.Add(FConnectionDef);
  }
  SetConnectionParams();
  // MetaCurSchema is read only from a definition that already existed; a newly made one starts
  // with FSchemaPadrao.
  FSchema = LExistente ? FConnectionDef.Param("MetaCurSchema") : FSchemaPadrao;
}

TDbDefinition TInfraConexaoDBConfig::ConnectionDef() const {
  // A named configuration returns the registry's current copy, so changes made there show up.
  // FConnectionDef is the fallback when the name is not registered.
  if (!FNomeConexao.empty())
    if (auto LDef = FManager.Registry().Find(FNomeConexao)) return *LDef;
  return FConnectionDef;
}

void TInfraConexaoDBConfig::SetConnectionParams() {
  const TDbDefinition LDef = ConnectionDef();
  FDriverID = DriverIDFromText(LDef.Param("DriverID"));
  FDatabase = LDef.Param("Database");
  FUserName = LDef.Param("User_Name");
  FPassword = LDef.Param("Password");
  FHost = LDef.Param("Server");
  const std::string LPorta = LDef.Param("Port");
  std::int32_t LValor = 0;
  // The port text must be an integer with nothing after it: "5432" gives 5432, while "", "54x" or
  // an out-of-range number give 0.
  auto [p, ec] = std::from_chars(LPorta.data(), LPorta.data() + LPorta.size(), LValor);
  FPort = (ec == std::errc() && p == LPorta.data() + LPorta.size()) ? LValor : 0;
  const std::string LPooled = LDef.Param("Pooled");
  // True when the parameter is missing or empty, or is "True" in any case; "False" or any other
  // text gives false.
  FPooled = LPooled.empty() || SameText(LPooled, "True");
}

void TInfraConexaoDBConfig::SetParametro(std::string_view AChave, std::string AValor) {
  if (!FNomeConexao.empty()) {
    TDbDefinitionRegistry& LRegistry = FManager.Registry();
    // Starts from the registry's current definition so parameters set there since binding are
    // kept, then stores it again and refreshes the cached copy.
    TDbDefinition LDef = LRegistry.Find(FNomeConexao).value_or(FConnectionDef);
    LDef.SetParam(AChave, std::move(AValor));
    LRegistry.Add(LDef);
    FConnectionDef = std::move(LDef);
  } else {
    FConnectionDef.SetParam(AChave, std::move(AValor));
  }
}

void TInfraConexaoDBConfig::SetDriverID(TDriverIDConexaoDB AValor) {
  FDriverID = AValor;
  SetParametro("DriverID", DriverIDConexaoDBTexto[static_cast<size_t>(AValor)]);
}

void TInfraConexaoDBConfig::SetHost(std::string AValor) {
  FHost = AValor;
  SetParametro("Server", std::move(AValor));
}

void TInfraConexaoDBConfig::SetPort(std::int32_t AValor) {
  FPort = AValor;
  // Zero or a negative value changes only the field. The stored Port parameter stays, so a later
  // SetConnectionParams brings the old port back.
  if (AValor > 0) SetParametro("Port", std::to_string(AValor));
}

void TInfraConexaoDBConfig::SetDatabase(std::string AValor) {
  FDatabase = AValor;
  SetParametro("Database", std::move(AValor));
}

void TInfraConexaoDBConfig::SetUserName(std::string AValor) {
  FUserName = AValor;
  SetParametro("User_Name", std::move(AValor));
}

void TInfraConexaoDBConfig::SetPassword(std::string AValor) {
  FPassword = AValor;
  SetParametro("Password", std::move(AValor));
}

void TInfraConexaoDBConfig::SetPooled(bool AValor) {
  FPooled = AValor;
  SetParametro("Pooled", AValor ? "True" : "False");
}

void TInfraConexaoDBConfig::SetSchema(std::string AValor) {
  FSchema = AValor;
  SetParametro("MetaCurSchema", AValor);
  // Both schema parameters get the same value; Vincular reads MetaCurSchema back.
  SetParametro("MetaDefSchema", std::move(AValor));
}

void TInfraConexaoDBConfig::SalvarArquivos() {
  // Nameless configurations have nothing in the registry to mark. The manager's
  // SaveConnectionDefFile writes only marked definitions.
  if (!FNomeConexao.empty()) FManager.SetPersistent(FNomeConexao, true);
}

} // namespace vc
