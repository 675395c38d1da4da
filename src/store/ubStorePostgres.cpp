// The store on PostgreSQL: a database shared by many machines, the run history its tables
// too. Schema statements come written for SQLite and are translated here; locks are advisory
// locks of a connection's session; a change is seen through a fingerprint of the tables.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "base/uIniFileReader.h"
#include "base/ubIntegrador.h"
#include "db/uDbSqlParser.h"
#include "store/ubMarcaPrograma.h"
#include "store/ubStore.h"
#include "store/ubStoreConfig.h"

namespace vc {

namespace {

// The class key of the store's advisory locks (the second key is the name's hash), so that
// they never meet the locks of other programs sharing the database.
constexpr const char* KClasseBloqueio = "74656";

bool Identificador(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

void Substituir(std::string& ATexto, std::string_view ADe, std::string_view APara) {
  for (size_t p = ATexto.find(ADe); p != std::string::npos; p = ATexto.find(ADe, p + APara.size()))
    ATexto.replace(p, ADe.size(), APara);
}

// Word by word: USER becomes "user"; INTEGER after a column whose name starts with ID, or
// one of AColunas64, becomes BIGINT.
std::string TraduzirPalavras(const std::string& ATexto,
                             const std::vector<std::string_view>& AColunas64) {
  std::string LSaida;
  std::string LAnterior;
  for (size_t i = 0; i < ATexto.size();) {
    if (!Identificador(ATexto[i])) {
      LSaida += ATexto[i++];
      continue;
    }
    size_t j = i;
    while (j < ATexto.size() && Identificador(ATexto[j]))
      ++j;
    std::string LPalavra = ATexto.substr(i, j - i);
    const bool LLargo =
        LAnterior.rfind("ID", 0) == 0 ||
        std::find(AColunas64.begin(), AColunas64.end(), LAnterior) != AColunas64.end();
    if (LPalavra == "USER")
      LSaida += "\"user\"";
    else if (LPalavra == "INTEGER" && LLargo)
      LSaida += "BIGINT";
    else
      LSaida += LPalavra;
    LAnterior = std::move(LPalavra);
    i = j;
  }
  return LSaida;
}

std::unique_ptr<TDbQuery> ConsultaBloqueio(TDbConnection& AConexao, const char* AFuncao,
                                           std::string_view ANome) {
  // The schema is part of the name: stores in two schemas of one database lock apart.
  auto LQuery = AConexao.CreateQuery(std::string("SELECT ") + AFuncao + "(" + KClasseBloqueio +
                                     ", hashtext(COALESCE(current_schema(), '') || ':' || "
                                     "CAST(:NOME AS text)))");
  LQuery->ParamByName("NOME").SetAsString(ANome);
  return LQuery;
}

bool TentarAdvisory(TDbConnection& AConexao, std::string_view ANome) {
  auto LQuery = ConsultaBloqueio(AConexao, "pg_try_advisory_lock", ANome);
  LQuery->Open();
  return LQuery->Fields(0).AsBoolean();
}

// An advisory lock of the connection's session: freed with the connection, also when the
// program is killed. AProprio: the connection that was opened for the lock alone.
class TBloqueioAdvisory : public TBloqueioStore {
public:
  TBloqueioAdvisory(TDbConnection& AConexao, std::string_view ANome,
                    std::unique_ptr<TDbConnection> AProprio = nullptr)
      : FProprio(std::move(AProprio)), FConexao(AConexao), FNome(ANome) {}
  ~TBloqueioAdvisory() override {
    try {
      ConsultaBloqueio(FConexao, "pg_advisory_unlock", FNome)->Open();
    } catch (...) {
      // A connection already lost has freed its locks with it.
    }
  }

private:
  std::unique_ptr<TDbConnection> FProprio; // closed after the unlock
  TDbConnection& FConexao;
  std::string FNome;
};

// The connection Guardar keeps, for how long, and for which store.
struct TGuardada {
  std::mutex Trava;
  std::string Url;
  std::unique_ptr<TDbConnection> Conexao;
  std::chrono::steady_clock::time_point Ate;
};
constexpr auto KGuardaConexao = std::chrono::seconds(5);

TGuardada& Guardada() {
  static TGuardada* LGuardada = new TGuardada; // never destroyed: used until the very end
  return *LGuardada;
}

std::unique_ptr<TDbConnection> TomarGuardada(const std::string& AUrl) {
  std::unique_ptr<TDbConnection> LConexao;
  {
    TGuardada& g = Guardada();
    std::lock_guard<std::mutex> LTrava(g.Trava);
    if (!g.Conexao || g.Url != AUrl) return nullptr;
    LConexao = std::move(g.Conexao);
    if (std::chrono::steady_clock::now() > g.Ate) LConexao.reset(); // idle long enough to be cut
  }
  if (!LConexao) return nullptr;
  try {
    LConexao->ExecSQL("SELECT 1"); // the server may have gone since: then a new one
    return LConexao;
  } catch (...) {
    return nullptr;
  }
}

// One text that changes whenever a row of a configuration table is inserted, updated or
// deleted: per table its row count and its newest row version. The table names come from
// the catalogue, whatever they hold, and are quoted as identifiers.
std::string ImpressaoDoStore(TDbConnection& AStore) {
  auto tabelas = AStore.CreateQuery(
      "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
      "AND table_type = 'BASE TABLE' AND table_name NOT LIKE 'execucao%' ORDER BY table_name");
  tabelas->Open();
  std::string consulta;
  for (; !tabelas->Eof(); tabelas->Next()) {
    consulta += std::string(consulta.empty() ? "" : " || ';' || ") + "(SELECT count(*) || ':' || " +
                "coalesce(max(xmin::text::bigint), 0) FROM " +
                IdentificadorSql(tabelas->Fields(0).AsString()) + ")";
  }
  tabelas.reset();
  if (consulta.empty()) return {};
  auto impressao = AStore.CreateQuery("SELECT " + consulta);
  impressao->Open();
  return impressao->Fields(0).AsString();
}

// Other machines write there too: the fingerprint is taken at most once a second, on a
// connection kept for looking and reading.
class TVigiaPostgres : public TVigiaStore {
public:
  explicit TVigiaPostgres(const TStore& AStore) : FStore(AStore) {}

  std::optional<std::string> Versao(bool ASaudavel) override {
    const auto agora = std::chrono::steady_clock::now();
    if (ASaudavel && agora < FProximaVista) return std::nullopt;
    FProximaVista = agora + std::chrono::seconds(1);
    if (!FConexao) FConexao = FStore.Conectar();
    return ImpressaoDoStore(*FConexao);
  }

  void Ler(const std::function<void(TDbConnection&)>& ALer) override {
    if (!FConexao) FConexao = FStore.Conectar();
    ALer(*FConexao);
  }

private:
  const TStore& FStore;
  std::unique_ptr<TDbConnection> FConexao;
  std::chrono::steady_clock::time_point FProximaVista{};
};

class TStorePostgres final : public TStore {
public:
  explicit TStorePostgres(std::string AUrl) : FUrl(std::move(AUrl)) {}

  std::string Descricao() const override { return "PostgreSQL em " + ServidorDaUrl(FUrl); }

  std::string Identidade() const override { return "pg " + FUrl; }

  std::unique_ptr<TDbConnection> Conectar() const override {
    if (auto LGuardada = TomarGuardada(FUrl)) return LGuardada;
    TDbDefinition LDef;
    LDef.Name = "VarentimConnectStore";
    LDef.SetParam("DriverID", "PG");
    LDef.SetParam("URL", FUrl);
    // The store's few joins are written in the order to run them: the planner's search of
    // join orders (the action kinds' tables) costs more than the query on a new server
    // process.
    LDef.SetParam("Options", "-c join_collapse_limit=1");
    return TDbConnection::Open(LDef);
  }

  void Guardar(std::unique_ptr<TDbConnection> AConexao) const noexcept override {
    if (!AConexao) return;
    try {
      if (AConexao->InTransaction()) return;
      TGuardada& g = Guardada();
      std::unique_ptr<TDbConnection> LAnterior;
      std::lock_guard<std::mutex> LTrava(g.Trava);
      LAnterior = std::move(g.Conexao); // closed after the lock is let go
      // A connection nobody took is closed at the program's end, before the library it runs
      // on is let go (handlers run in reverse order of their registration).
      static const bool LFechar = [] {
        return std::atexit([] { Guardada().Conexao.reset(); }) == 0;
      }();
      (void)LFechar;
      g.Url = FUrl;
      g.Conexao = std::move(AConexao);
      g.Ate = std::chrono::steady_clock::now() + KGuardaConexao;
    } catch (...) {
    }
  }

  [[noreturn]] void FalhaDeConexao(const EDatabase& AErro) const override {
    throw ESession(Format("O banco de configuração PostgreSQL em %s não está acessível: %s",
                          ServidorDaUrl(FUrl).c_str(), AErro.Message().c_str()));
  }

  bool Compartilhado() const override { return true; }

  // AUTOINCREMENT keys (and an INTEGER PRIMARY KEY without a reference, SQLite's row id)
  // become identity columns that also accept given ids, keys, reference columns (ID...) and
  // AColunas64 become bigint, and the table USER (a reserved word) is written "user".
  std::string DDL(std::string_view ASqlSQLite,
                  const std::vector<std::string_view>& AColunas64) const override {
    std::string LTexto(ASqlSQLite);
    constexpr std::string_view KIdentidade = "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    Substituir(LTexto, "INTEGER PRIMARY KEY AUTOINCREMENT", KIdentidade);
    Substituir(LTexto, "INTEGER PRIMARY KEY REFERENCES", "BIGINT PRIMARY KEY REFERENCES");
    Substituir(LTexto, "INTEGER PRIMARY KEY", KIdentidade);
    return TraduzirPalavras(LTexto, AColunas64);
  }

  // Made at its current version when missing; runners started together on a new store make
  // it once.
  void PrepararEsquema(TDbConnection& AConexao, const TEsquemaStore& AEsquema) const override {
    auto existe = AConexao.CreateQuery("SELECT to_regclass(:TABELA) IS NOT NULL");
    std::string LTabela = AEsquema.Tabela;
    for (char& c : LTabela)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    existe->Params(0).SetAsString(IdentificadorSql(LTabela));
    existe->Open();
    if (existe->Fields(0).AsBoolean()) return;
    existe.reset();
    AConexao.StartTransaction();
    ConcluirTransacao(AConexao, [&] {
      auto LTrava = AConexao.CreateQuery("SELECT pg_advisory_xact_lock(hashtext(:NOME))");
      LTrava->Params(0).SetAsString(std::string("VarentimConnect.") + AEsquema.Nome);
      LTrava->Open();
      LTrava.reset();
      AConexao.ExecSQL(DDL(AEsquema.Criar, AEsquema.Colunas64));
    });
  }

  std::vector<std::string> Tabelas(TDbConnection& AConexao) const override {
    return PrimeiraColuna(AConexao, "SELECT table_name FROM information_schema.tables WHERE "
                                    "table_schema = current_schema() ORDER BY table_name");
  }

  bool TabelaExiste(TDbConnection& AConexao, std::string_view ATabela,
                    std::string_view ASchema) const override {
    auto LQuery = AConexao.CreateQuery(
        "SELECT table_schema, table_name, current_schema() FROM information_schema.tables "
        "WHERE table_type = 'BASE TABLE'");
    LQuery->Open();
    for (; !LQuery->Eof(); LQuery->Next()) {
      const std::string LAtual =
          !ASchema.empty() ? std::string(ASchema) : LQuery->Fields(2).AsString();
      if (SameText(LQuery->Fields(1).AsString(), ATabela) &&
          SameText(LQuery->Fields(0).AsString(), LAtual))
        return true;
    }
    return false;
  }

  void AjustarIdentidades(TDbConnection& AConexao) const override {
    auto LColunas = AConexao.CreateQuery(
        "SELECT table_name, column_name FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND is_identity = 'YES' ORDER BY table_name");
    LColunas->Open();
    std::vector<std::pair<std::string, std::string>> LLista;
    for (; !LColunas->Eof(); LColunas->Next())
      LLista.emplace_back(LColunas->Fields(0).AsString(), LColunas->Fields(1).AsString());
    LColunas->Close();
    // Names read from the catalogue: quoted as identifiers in the statement, and handed to
    // pg_get_serial_sequence as parameters (the table as an identifier it parses, the column
    // as it is).
    for (const auto& [LTabela, LColuna] : LLista) {
      const std::string t = IdentificadorSql(LTabela);
      auto LAjuste = AConexao.CreateQuery(
          "SELECT setval(pg_get_serial_sequence(:TABELA, :COLUNA), COALESCE(MAX(" +
          IdentificadorSql(LColuna) + "), 0) + 1, false) FROM " + t);
      LAjuste->ParamByName("TABELA").SetAsString(t);
      LAjuste->ParamByName("COLUNA").SetAsString(LColuna);
      LAjuste->Open();
    }
  }

  void IniciarEscrita(TDbConnection& AConexao) const override { AConexao.StartTransaction(); }

  std::unique_ptr<TBloqueioStore> Bloquear(TDbConnection& AConexao, std::string_view ANome,
                                           int ASegundos) const override {
    const auto LLimite = std::chrono::steady_clock::now() + std::chrono::seconds(ASegundos);
    auto LPausa = std::chrono::milliseconds(5);
    while (!TentarAdvisory(AConexao, ANome)) {
      if (std::chrono::steady_clock::now() >= LLimite)
        throw Exception(Format("O bloqueio \"%.*s\" do banco de configuração continua com outro "
                               "processo após %d s.",
                               static_cast<int>(ANome.size()), ANome.data(), ASegundos));
      std::this_thread::sleep_for(LPausa);
      if (LPausa < std::chrono::milliseconds(100)) LPausa *= 2;
    }
    return std::make_unique<TBloqueioAdvisory>(AConexao, ANome);
  }

  std::unique_ptr<TBloqueioStore> TentarBloquear(TDbConnection& AConexao,
                                                 std::string_view ANome) const override {
    if (!TentarAdvisory(AConexao, ANome)) return nullptr;
    return std::make_unique<TBloqueioAdvisory>(AConexao, ANome);
  }

  std::unique_ptr<TBloqueioStore> TentarBloquearSozinho(std::string_view ANome) const override {
    auto LConexao = Conectar();
    if (!TentarAdvisory(*LConexao, ANome)) return nullptr;
    TDbConnection& LRef = *LConexao;
    return std::make_unique<TBloqueioAdvisory>(LRef, ANome, std::move(LConexao));
  }

  std::unique_ptr<TVigiaStore> Vigiar() const override {
    return std::make_unique<TVigiaPostgres>(*this);
  }

  std::unique_ptr<TDbConnection> ConectarHistorico(int /*AEsperaMs*/) const override {
    auto LConexao = Conectar();
    LConexao->SetCloseAction(TCloseAction::caRollback);
    return LConexao;
  }

  std::string ArquivoHistorico() const override { return {}; }

  // A run lives as long as the connection that writes it: its server process and when that
  // started tell it apart from any other, on any machine.
  std::function<std::string()> Marcador(TDbConnection& AConexao) const override {
    auto c = AConexao.CreateQuery("SELECT 'pg ' || pg_backend_pid() || ' ' || "
                                  "extract(epoch FROM backend_start)::text FROM "
                                  "pg_stat_get_activity(pg_backend_pid())");
    c->Open();
    std::string LMarca = c->Eof() ? std::string() : c->Fields(0).AsString();
    return [LMarca] { return LMarca; };
  }

  bool Vivo(TDbConnection& AConexao, const std::string& AMarca) const override {
    if (AMarca.rfind("pg ", 0) != 0) return ProgramaVivo(AMarca);
    std::istringstream partes(AMarca.substr(3));
    long pid = 0;
    std::string inicio;
    if (!(partes >> pid >> inicio)) return true;
    auto c = AConexao.CreateQuery("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = :PID AND "
                                  "extract(epoch FROM backend_start)::text = :INICIO");
    c->Params(0).SetAsInteger(pid);
    c->Params(1).SetAsString(inicio);
    c->Open();
    return c->Fields(0).AsInteger() > 0;
  }

  // The database's own means (pg_dump) are the backup.
  void Backup() const override {}
  void AvisarBackup() const override {
    static std::atomic<bool> LAvisado{false};
    if (!LAvisado.exchange(true))
      LogInfo("Banco de configuração no PostgreSQL em " + ServidorDaUrl(FUrl) +
              ": a cópia diária não é feita aqui; o backup é o do banco (pg_dump).");
  }

private:
  std::string FUrl;
};

} // namespace

std::shared_ptr<TStore> CriarStorePostgres(const std::string& AUrl) {
  return std::make_shared<TStorePostgres>(AUrl);
}

} // namespace vc
