/*
 * Implements connection definitions and their locked registry, the field-kind tests and
 * TDbConnection. TDbConnection picks a driver back end from a definition's DriverID and forwards
 * transactions and statements to it. Statement entry points hold a TEmExecucao while they run, so
 * Cancelar, under FCancelLock, reaches the driver only while something is running. SessaoDeLeitura
 * opens a second connection from the same definition on demand and copies onto it the session
 * settings the driver reports.
 */
#include "db/uDatabase.h"

#include "db/uDbDriver.h"
#include "db/uDbSqlParser.h"

#include <algorithm>
#include <cctype>

namespace vc {

// ---- definitions -----------------------------------------------------------------------

std::string TDbDefinition::Param(std::string_view AKey) const {
  // This is a linear search where the first match wins. An absent key gives "", the same as an
  // empty value; HasParam tells the two apart.
  for (const auto& [k, v] : Params)
    if (SameName(k, AKey)) return v;
  return {};
}

bool TDbDefinition::HasParam(std::string_view AKey) const {
  return std::any_of(Params.begin(), Params.end(),
                     [&](const auto& p) { return SameName(p.first, AKey); });
}

void TDbDefinition::SetParam(std::string_view AKey, std::string AValue) {
  // A replaced key keeps its position and its stored spelling: SetParam("driverid", ...) over
  // "DriverID" changes only the value.
  for (auto& [k, v] : Params)
    if (SameName(k, AKey)) {
      v = std::move(AValue);
      return;
    }
  Params.emplace_back(std::string(AKey), std::move(AValue));
}

void TDbDefinition::RemoveParam(std::string_view AKey) {
  // Every matching key is removed, not only the first.
  std::erase_if(Params, [&](const auto& p) { return SameName(p.first, AKey); });
}

void TDbDefinitionRegistry::Add(TDbDefinition ADef) {
  // Every registry method takes FLock, so definitions can change in one thread while connections
  // resolve names in another.
  std::lock_guard lock(FLock);
  for (auto& d : FDefinitions)
    if (SameName(d.Name, ADef.Name)) {
      d = std::move(ADef);
      return;
    }
  FDefinitions.push_back(std::move(ADef));
}

void TDbDefinitionRegistry::Remove(std::string_view ANome) {
  std::lock_guard lock(FLock);
  std::erase_if(FDefinitions, [&](const TDbDefinition& d) { return SameName(d.Name, ANome); });
}

void TDbDefinitionRegistry::Clear() {
  std::lock_guard lock(FLock);
  FDefinitions.clear();
}

std::optional<TDbDefinition> TDbDefinitionRegistry::Find(std::string_view ANome) const {
  std::lock_guard lock(FLock);
  for (const auto& d : FDefinitions)
    if (SameName(d.Name, ANome)) return d;
  return std::nullopt;
}

std::vector<std::string> TDbDefinitionRegistry::Names() const {
  std::lock_guard lock(FLock);
  std::vector<std::string> r;
  r.reserve(FDefinitions.size());
  for (const auto& d : FDefinitions)
    r.push_back(d.Name);
  return r;
}

// ---- kinds -----------------------------------------------------------------------------

bool IsTextKind(TFieldKind AKind) {
  return AKind == TFieldKind::fkString || AKind == TFieldKind::fkMemo ||
         AKind == TFieldKind::fkWideString || AKind == TFieldKind::fkWideMemo;
}

bool IsIntegerKind(TFieldKind AKind) {
  return AKind == TFieldKind::fkSmallint || AKind == TFieldKind::fkInteger ||
         AKind == TFieldKind::fkLargeint;
}

bool IsNumericKind(TFieldKind AKind) {
  return AKind == TFieldKind::fkFloat || AKind == TFieldKind::fkCurrency ||
         AKind == TFieldKind::fkBCD || AKind == TFieldKind::fkFMTBcd;
}

std::string ArrayRowMessage(const std::string& AMensagem, size_t ALinha) {
  // ALinha is 0-based and the message shows it 1-based, so row 0 reads "linha 1".
  return Format("%s [linha %zu do array]", AMensagem.c_str(), ALinha + 1);
}

// ---- connection ------------------------------------------------------------------------

std::int32_t TDbConnection::ArrayDMLSizeForDriver(std::string_view ADriverName) {
  // Names are compared without regard to case, so "pg" also gives 5000; any other name, ""
  // included, gives 1.
  if (SameName(ADriverName, "MSSQL")) return 1000;
  if (SameName(ADriverName, "Ora") || SameName(ADriverName, "PG")) return 5000;
  return 1;
}

TDbConnection::TDbConnection(std::unique_ptr<TDbDriverConnection> ADriver, std::string ADriverName,
                             TDbDefinition ADefinition)
    : FDriver(std::move(ADriver)), FDriverName(std::move(ADriverName)),
      FDefinition(std::move(ADefinition)) {}

TDbConnection::~TDbConnection() {
  if (!FDriver) return;
  try {
    // Only an open transaction is ended, as FCloseAction says; a failing commit or rollback is
    // swallowed below.
    if (FDriver->InTransaction()) {
      if (FCloseAction == TCloseAction::caCommit)
        FDriver->Commit();
      else
        FDriver->Rollback();
    }
  } catch (...) {
    // Closing never raises; the server ends the transaction with the session.
  }
}

std::unique_ptr<TDbConnection> TDbConnection::Open(const TDbDefinitionRegistry& ARegistry,
                                                   std::string_view ADefinitionName) {
  // Find returns a copy, so the registry's lock is already released when the connection is opened.
  std::optional<TDbDefinition> def = ARegistry.Find(ADefinitionName);
  if (!def)
    throw EDatabase(Format("Definição de conexão '%.*s' não encontrada.",
                           static_cast<int>(ADefinitionName.size()), ADefinitionName.data()));
  return Open(*def);
}

std::unique_ptr<TDbConnection> TDbConnection::Open(const TDbDefinition& ADef) {
  std::string driver = ADef.Param("DriverID");
  std::unique_ptr<TDbDriverConnection> back;
  // The driver's name in its usual spelling, whatever the definition's letter case.
  for (const char* nome : {"SQLite", "PG", "MSSQL", "Ora", "FB", "ODBC"})
    if (SameName(driver, nome)) driver = nome;
  // By now a known name such as "sqlite" has become "SQLite", and that spelling is what
  // DriverName() later returns. An unknown name passes through unchanged and reaches the
  // unknown-driver error.
  if (driver.empty() || SameName(driver, "Nenhum"))
    throw EDatabase(Format("A conexão '%s' não tem driver de banco de dados definido (DriverID "
                           "\"Nenhum\"); escolha PG, MSSQL, Ora, FB, ODBC ou SQLite.",
                           ADef.Name.c_str()));
  if (SameName(driver, "SQLite"))
    back = CreateSQLiteConnection(ADef);
  else if (SameName(driver, "PG"))
    back = CreatePgConnection(ADef);
  else if (SameName(driver, "MSSQL") || SameName(driver, "Ora") || SameName(driver, "FB") ||
           SameName(driver, "ODBC"))
    back = CreateOdbcConnection(ADef, driver);
  else
    throw EDatabase(Format("Driver de banco de dados '%s' desconhecido na conexão '%s'.",
                           driver.c_str(), ADef.Name.c_str()));
  // ADef is copied into the connection so that SessaoDeLeitura can open the same definition again.
  return std::make_unique<TDbConnection>(std::move(back), driver, ADef);
}

std::unique_ptr<TDbConnection> TDbConnection::OpenSQLite(std::string_view AConnectionString) {
  TDbDefinition def;
  // Without any '=', the whole string is taken as the path, and DriverID falls to the default
  // below.
  if (AConnectionString.find('=') == std::string_view::npos) {
    def.SetParam("Database", std::string(AConnectionString));
  } else {
    size_t pos = 0;
    // The <= lets the segment after the last ';' be read. For example, "Database=a.db; LockingMode
    // = Normal" gives two pairs with their spaces trimmed. An empty segment, or one without '=',
    // is skipped.
    while (pos <= AConnectionString.size()) {
      size_t fim = AConnectionString.find(';', pos);
      if (fim == std::string_view::npos) fim = AConnectionString.size();
      std::string_view par = AConnectionString.substr(pos, fim - pos);
      size_t igual = par.find('=');
      if (igual != std::string_view::npos) {
        // Only spaces are trimmed, not tabs.
        auto trim = [](std::string_view s) {
          while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
          while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
          return std::string(s);
        };
        def.SetParam(trim(par.substr(0, igual)), trim(par.substr(igual + 1)));
      }
      pos = fim + 1;
    }
  }
  std::string driver = def.Param("DriverID");
  // A missing DriverID defaults to SQLite; one naming any other driver is refused.
  if (driver.empty()) def.SetParam("DriverID", driver = "SQLite");
  if (!SameName(driver, "SQLite"))
    throw EDatabase(
        Format("A cadeia de conexão pede o driver '%s'; só SQLite é aceito aqui.", driver.c_str()));
  return Open(def);
}

void TDbConnection::StartTransaction() {
  // A nested transaction is refused here instead of being passed to the driver.
  if (FDriver->InTransaction()) throw EDatabase("Já existe uma transação ativa nesta conexão.");
  FDriver->StartTransaction();
}

void TDbConnection::Commit() {
  if (FDriver->InTransaction()) FDriver->Commit();
}

void TDbConnection::Rollback() {
  if (FDriver->InTransaction()) FDriver->Rollback();
}

bool TDbConnection::InTransaction() const { return FDriver->InTransaction(); }

std::int64_t TDbConnection::ExecSQL(std::string_view ASql) {
  // The mark lets Cancelar from another thread reach this statement, and its destructor clears it
  // even when the driver throws.
  TEmExecucao marca(*this);
  return FDriver->ExecSQL(ASql);
}

TDbConnection::TEmExecucao::TEmExecucao(TDbConnection& AConexao) : FConexao(AConexao) {
  std::lock_guard<std::mutex> trava(FConexao.FCancelLock);
  // A counter rather than a flag, so overlapping marks from several threads keep the connection
  // marked until the last one ends.
  ++FConexao.FEmExecucao;
}

TDbConnection::TEmExecucao::~TEmExecucao() {
  std::lock_guard<std::mutex> trava(FConexao.FCancelLock);
  --FConexao.FEmExecucao;
}

void TDbConnection::Cancelar() noexcept {
  std::lock_guard<std::mutex> trava(FCancelLock);
  // The second session is cancelled under the same lock that SessaoDeLeitura holds while swapping
  // FLeitura, so it cannot be destroyed during its Cancelar.
  if (FEmExecucao > 0) FDriver->Cancel();
  if (FLeitura) FLeitura->Cancelar();
}

TDbConnection* TDbConnection::SessaoDeLeitura() {
  std::optional<TConfiguracoesSessao> configuracoes;
  {
    TEmExecucao marca(*this);
    // Asking the driver for its settings is itself a statement, so it is marked cancellable. An
    // empty result means no reading session may be used now.
    configuracoes = FDriver->ConfiguracoesDaSessao();
  }
  if (!configuracoes) return nullptr;
  try {
    if (!FLeitura) {
      // The session is opened outside the lock, so a slow open never blocks Cancelar; only the
      // assignment is locked.
      std::unique_ptr<TDbConnection> leitura = Open(FDefinition);
      std::lock_guard<std::mutex> trava(FCancelLock);
      FLeitura = std::move(leitura);
      // A new session has no settings applied yet, so every current setting is applied below.
      FConfiguracoesLeitura.clear();
    }
    // Settings are sent only when they differ from those last applied, and AplicarConfiguracoes
    // gets both the old and the new list.
    if (*configuracoes != FConfiguracoesLeitura) {
      TEmExecucao marca(*FLeitura);
      FLeitura->FDriver->AplicarConfiguracoes(FConfiguracoesLeitura, *configuracoes);
      // The list is recorded only after the driver accepted it; after a failure, the catch drops
      // the session and the next call starts again from an empty list.
      FConfiguracoesLeitura = std::move(*configuracoes);
    }
  } catch (const EDatabase&) {
    // No second session to be had (the server's limit of sessions, a setting it refuses):
    // the caller reads on this connection.
    std::unique_ptr<TDbConnection> perdida;
    // perdida is declared before the lock_guard, so the dropped session is destroyed after the
    // lock is released and its closing never runs inside FCancelLock.
    std::lock_guard<std::mutex> trava(FCancelLock);
    perdida = std::move(FLeitura);
    return nullptr;
  }
  return FLeitura.get();
}

std::unique_ptr<TDbQuery> TDbConnection::CreateQuery(std::string ASql) {
  // The query holds a reference to this connection and must not outlive it.
  return std::make_unique<TDbQuery>(*this, std::move(ASql));
}

std::vector<std::string> TDbConnection::GetTableNames() {
  TEmExecucao marca(*this);
  return FDriver->GetTableNames();
}

// This free function upper-cases ASCII letters instead of using SameName and gives the same counts
// as the static member.
std::int32_t ArrayDMLSizeForDriver(std::string_view ADriverName) {
  std::string LDriver(ADriverName);
  for (char& c : LDriver)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (LDriver == "MSSQL") return 1000;
  if (LDriver == "ORA" || LDriver == "PG") return 5000;
  return 1;
}

std::int64_t TDbDriverConnection::LastInsertId() {
  // This is the base behaviour: a back end without its own LastInsertId makes
  // TDbConnection::LastInsertId raise EDatabase.
  throw EDatabase("Este banco não informa o último id gerado.");
}

std::int64_t TDbConnection::LastInsertId() {
  TEmExecucao marca(*this);
  return FDriver->LastInsertId();
}

std::string TDbConnection::CurrentSchema() {
  TEmExecucao marca(*this);
  return FDriver->CurrentSchema();
}

} // namespace vc
