// The store on SQLite: the configuration is a file of the instance folder, the run history
// another file (WAL) beside it. Locks are lock files beside the database; a change is seen
// through SQLite's data_version.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/uFileLock.h"
#include "base/uIniFileReader.h"
#include "db/sqlite/uDbSQLiteArquivo.h"
#include "store/ubBackupExecutor.h"
#include "store/ubMarcaPrograma.h"
#include "store/ubStore.h"

namespace vc {

namespace {

// The database file named by an SQLite connection string; "" for an in-memory database.
std::string ArquivoDoBanco(const std::string& AConnectionString) {
  const std::string LChave = "Database=";
  size_t LPos = 0;
  while ((LPos = AConnectionString.find(LChave, LPos)) != std::string::npos) {
    if (LPos == 0 || AConnectionString[LPos - 1] == ';') break;
    LPos += LChave.size();
  }
  if (LPos == std::string::npos) return {};
  LPos += LChave.size();
  const std::string LArquivo =
      AConnectionString.substr(LPos, AConnectionString.find(';', LPos) - LPos);
  if (LArquivo.empty() || LArquivo.front() == ':' || LArquivo.rfind("file:", 0) == 0) return {};
  return LArquivo;
}

class TBloqueioArquivo : public TBloqueioStore {
public:
  explicit TBloqueioArquivo(std::unique_ptr<TFileLock> ABloqueio)
      : FBloqueio(std::move(ABloqueio)) {}

private:
  std::unique_ptr<TFileLock> FBloqueio;
};

class TBloqueioVazio : public TBloqueioStore {};

// Looks at PRAGMA data_version on a read-only connection kept open for that purpose, which
// costs one statement step per look.
class TVigiaSQLite : public TVigiaStore {
public:
  TVigiaSQLite(std::string AArquivo, std::string AConnectionString)
      : FArquivo(std::move(AArquivo)), FConnectionString(std::move(AConnectionString)) {}

  std::optional<std::string> Versao(bool /*ASaudavel*/) override {
    struct stat info {};
    if (::stat(FArquivo.c_str(), &info) != 0)
      throw EStoreAusente("Configuração inacessível: " + FArquivo);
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
    return std::to_string(versao);
  }

  void Ler(const std::function<void(TDbConnection&)>& ALer) override {
    auto conexao = TDbConnection::OpenSQLite(FConnectionString);
    ALer(*conexao);
  }

private:
  struct TFechar {
    void operator()(sqlite3* ABanco) const { sqlite3_close_v2(ABanco); }
  };
  std::string FArquivo;
  std::string FConnectionString;
  std::unique_ptr<sqlite3, TFechar> FVigia;
};

class TStoreSQLite final : public TStore {
public:
  TStoreSQLite(std::string AConnectionString, std::string AArquivoHistorico)
      : FConnectionString(std::move(AConnectionString)),
        FArquivo(ArquivoDoBanco(FConnectionString)),
        FArquivoHistorico(std::move(AArquivoHistorico)) {}

  std::string Descricao() const override { return FArquivo.empty() ? FConnectionString : FArquivo; }

  std::string Identidade() const override { return FConnectionString; }

  std::unique_ptr<TDbConnection> Conectar() const override {
    auto LConexao = TDbConnection::OpenSQLite(FConnectionString);
    LConexao->ExecSQL("PRAGMA foreign_keys = On");
    return LConexao;
  }
  // A file costs nothing to open again.
  void Guardar(std::unique_ptr<TDbConnection> /*AConexao*/) const noexcept override {}
  [[noreturn]] void FalhaDeConexao(const EDatabase& /*AErro*/) const override { throw; }
  bool Compartilhado() const override { return false; }

  // SQLite's own form; its INTEGER always holds 64 bits.
  std::string DDL(std::string_view ASqlSQLite,
                  const std::vector<std::string_view>& /*AColunas64*/) const override {
    return std::string(ASqlSQLite);
  }

  // The version is PRAGMA user_version of the file.
  void PrepararEsquema(TDbConnection& AConexao, const TEsquemaStore& AEsquema) const override {
    const std::int64_t atual = SQLiteUserVersion(AConexao);
    if (atual > AEsquema.Versao) AEsquema.MaisNovo(atual);
    if (atual == AEsquema.Versao) return;
    IniciarEscrita(AConexao);
    ConcluirTransacao(AConexao, [&] {
      // Another program may have brought it up to date while this one waited for the lock.
      const std::int64_t versao = SQLiteUserVersion(AConexao);
      if (versao == 0) AConexao.ExecSQL(AEsquema.Criar);
      for (std::int64_t v = versao; v > 0 && v < AEsquema.Versao; ++v)
        AConexao.ExecSQL(AEsquema.Passos.at(static_cast<size_t>(v - 1)));
      if (versao < AEsquema.Versao) SetSQLiteUserVersion(AConexao, AEsquema.Versao);
    });
  }

  std::vector<std::string> Tabelas(TDbConnection& AConexao) const override {
    return PrimeiraColuna(AConexao, "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                    "name NOT LIKE 'sqlite%' ORDER BY name");
  }

  bool TabelaExiste(TDbConnection& AConexao, std::string_view ATabela,
                    std::string_view ASchema) const override {
    if (!ASchema.empty() && !SameText(ASchema, "main")) return false;
    auto LQuery = AConexao.CreateQuery("SELECT name FROM sqlite_master WHERE type = 'table'");
    LQuery->Open();
    for (; !LQuery->Eof(); LQuery->Next())
      if (SameText(LQuery->Fields(0).AsString(), ATabela)) return true;
    return false;
  }

  // Keys always continue after the highest id of their table.
  void AjustarIdentidades(TDbConnection& /*AConexao*/) const override {}

  void IniciarEscrita(TDbConnection& AConexao) const override {
    AConexao.ExecSQL("BEGIN IMMEDIATE");
  }

  std::unique_ptr<TBloqueioStore> Bloquear(TDbConnection& /*AConexao*/, std::string_view ANome,
                                           int ASegundos) const override {
    const std::string LArquivo = ArquivoBloqueio(ANome);
    if (LArquivo.empty()) return std::make_unique<TBloqueioVazio>();
    return std::make_unique<TBloqueioArquivo>(std::make_unique<TFileLock>(LArquivo, ASegundos));
  }

  std::unique_ptr<TBloqueioStore> TentarBloquear(TDbConnection& /*AConexao*/,
                                                 std::string_view ANome) const override {
    return TentarBloquearSozinho(ANome);
  }

  // A lock file is freed by the system when the program ends, however it ends.
  std::unique_ptr<TBloqueioStore> TentarBloquearSozinho(std::string_view ANome) const override {
    const std::string LArquivo = ArquivoBloqueio(ANome);
    if (LArquivo.empty()) return std::make_unique<TBloqueioVazio>();
    auto LBloqueio = TFileLock::Tentar(LArquivo);
    if (!LBloqueio) return nullptr;
    return std::make_unique<TBloqueioArquivo>(std::move(LBloqueio));
  }

  std::unique_ptr<TVigiaStore> Vigiar() const override {
    return std::make_unique<TVigiaSQLite>(FArquivo, FConnectionString);
  }

  std::unique_ptr<TDbConnection> ConectarHistorico(int AEsperaMs) const override {
    const std::string& LArquivo = FArquivoHistorico;
    // A new file is made for the owner alone (SQLite would make it 0644); its -wal and -shm
    // files take its mode.
    if (LArquivo != ":memory:" && LArquivo.rfind("file:", 0) != 0) {
      const int d = ::open(LArquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (d >= 0) ::close(d);
    }
    TDbDefinition def;
    def.SetParam("DriverID", "SQLite");
    def.SetParam("Database", LArquivo);
    def.SetParam("BusyTimeout", std::to_string(AEsperaMs));
    def.SetParam("ForeignKeys", "On");
    def.SetParam("JournalMode", "WAL");
    def.SetParam("Synchronous", "NORMAL");
    // Closing leaves the log to the next writer's automatic checkpoint: a checkpoint (and its
    // file syncs) at the end of every run would cost more than the run's own rows.
    def.SetParam("CheckpointOnClose", "False");
    // Its owner uses it from one thread at a time (the program's shared history takes turns
    // on its own lock): the library's lock per call is pure cost on every row.
    def.SetParam("Serializar", "False");
    auto LBanco = TDbConnection::Open(def);
    LBanco->SetCloseAction(TCloseAction::caRollback);
    // The next program to open the file reads the whole log again to rebuild its index (the
    // last one to close takes the index with it), so the log is kept short: it goes into the
    // file once it holds KPaginasLog pages, at the cost of two file syncs every few runs
    // instead of reading megabytes at every start.
    constexpr int KPaginasLog = 256;
    LBanco->ExecSQL("PRAGMA wal_autocheckpoint = " + std::to_string(KPaginasLog));
    return LBanco;
  }

  std::string ArquivoHistorico() const override { return FArquivoHistorico; }

  // A run lives as long as the program that writes it.
  std::function<std::string()> Marcador(TDbConnection& /*AConexao*/) const override {
    return [] { return MarcaDoPrograma(); };
  }

  bool Vivo(TDbConnection& /*AConexao*/, const std::string& AMarca) const override {
    // A server connection's mark (a history copied from a shared store): no proof either way.
    if (AMarca.rfind("pg ", 0) == 0) return true;
    return ProgramaVivo(AMarca);
  }

  void Backup() const override { ExecutarBackup(false); }
  void AvisarBackup() const override {}

private:
  // The lock file of a named lock: the database's own beside it ("" in memory: no lock); an
  // exclusive run's in the instance folder.
  std::string ArquivoBloqueio(std::string_view ANome) const {
    constexpr std::string_view KExecucao = "execucao.";
    if (ANome.substr(0, KExecucao.size()) == KExecucao)
      return "VarentimConnect.exclusiva." + std::string(ANome.substr(KExecucao.size())) + ".lock";
    if (FArquivo.empty()) return {};
    if (ANome == "migracao") return FArquivo + ".lock";
    return FArquivo + "." + std::string(ANome) + ".lock";
  }

  std::string FConnectionString;
  std::string FArquivo;
  std::string FArquivoHistorico;
};

} // namespace

std::shared_ptr<TStore> CriarStoreSQLite(const std::string& AConnectionString,
                                         const std::string& AArquivoHistorico) {
  return std::make_shared<TStoreSQLite>(AConnectionString, AArquivoHistorico);
}

} // namespace vc
