#include "store/ubStoreBackend.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/uFileLock.h"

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

// Word by word: USER becomes "user"; INTEGER after a column whose name starts with ID
// becomes BIGINT.
std::string TraduzirPalavras(const std::string& ATexto) {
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
    if (LPalavra == "USER")
      LSaida += "\"user\"";
    else if (LPalavra == "INTEGER" && LAnterior.rfind("ID", 0) == 0)
      LSaida += "BIGINT";
    else
      LSaida += LPalavra;
    LAnterior = std::move(LPalavra);
    i = j;
  }
  return LSaida;
}

class TBloqueioArquivo : public TBloqueioStore {
public:
  explicit TBloqueioArquivo(std::unique_ptr<TFileLock> ABloqueio)
      : FBloqueio(std::move(ABloqueio)) {}

private:
  std::unique_ptr<TFileLock> FBloqueio;
};

class TBloqueioVazio : public TBloqueioStore {};

std::unique_ptr<TDbQuery> ConsultaBloqueio(TDbConnection& AConnection, const char* AFuncao,
                                           std::string_view ANome) {
  // The schema is part of the name: stores in two schemas of one database lock apart.
  auto LQuery = AConnection.CreateQuery(std::string("SELECT ") + AFuncao + "(" + KClasseBloqueio +
                                        ", hashtext(COALESCE(current_schema(), '') || ':' || "
                                        "CAST(:NOME AS text)))");
  LQuery->ParamByName("NOME").SetAsString(ANome);
  return LQuery;
}

class TBloqueioAdvisory : public TBloqueioStore {
public:
  TBloqueioAdvisory(TDbConnection& AConnection, std::string_view ANome)
      : FConnection(AConnection), FNome(ANome) {}
  ~TBloqueioAdvisory() override {
    try {
      ConsultaBloqueio(FConnection, "pg_advisory_unlock", FNome)->Open();
    } catch (...) {
      // A connection already lost has freed its locks with it.
    }
  }

private:
  TDbConnection& FConnection;
  std::string FNome;
};

bool TentarAdvisory(TDbConnection& AConnection, std::string_view ANome) {
  auto LQuery = ConsultaBloqueio(AConnection, "pg_try_advisory_lock", ANome);
  LQuery->Open();
  return LQuery->Fields(0).AsBoolean();
}

// The connection StoreGuardarPostgres keeps, for how long, and for which store.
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

} // namespace

std::unique_ptr<TDbConnection> StoreAbrirPostgres(const std::string& AUrl) {
  if (auto LGuardada = TomarGuardada(AUrl)) return LGuardada;
  TDbDefinition LDef;
  LDef.Name = "VarentimConnectStore";
  LDef.SetParam("DriverID", "PG");
  LDef.SetParam("URL", AUrl);
  // The store's few joins are written in the order to run them: the planner's search of
  // join orders (the action kinds' tables) costs more than the query on a new server process.
  LDef.SetParam("Options", "-c join_collapse_limit=1");
  return TDbConnection::Open(LDef);
}

void StoreGuardarPostgres(const std::string& AUrl,
                          std::unique_ptr<TDbConnection> AConnection) noexcept {
  if (!AConnection || !StorePostgres(*AConnection)) return;
  try {
    if (AConnection->InTransaction()) return;
    TGuardada& g = Guardada();
    std::unique_ptr<TDbConnection> LAnterior;
    std::lock_guard<std::mutex> LTrava(g.Trava);
    LAnterior = std::move(g.Conexao); // closed after the lock is let go
    // A connection nobody took is closed at the program's end, before the library it runs on
    // is let go (handlers run in reverse order of their registration).
    static const bool LFechar = [] {
      return std::atexit([] { Guardada().Conexao.reset(); }) == 0;
    }();
    (void)LFechar;
    g.Url = AUrl;
    g.Conexao = std::move(AConnection);
    g.Ate = std::chrono::steady_clock::now() + KGuardaConexao;
  } catch (...) {
  }
}

bool StorePostgres(const TDbConnection& AConnection) { return AConnection.DriverName() == "PG"; }

std::string StoreDDL(const TDbConnection& AConnection, std::string_view ASqlSQLite) {
  std::string LTexto(ASqlSQLite);
  if (!StorePostgres(AConnection)) return LTexto;
  constexpr std::string_view KIdentidade = "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
  Substituir(LTexto, "INTEGER PRIMARY KEY AUTOINCREMENT", KIdentidade);
  Substituir(LTexto, "INTEGER PRIMARY KEY REFERENCES", "BIGINT PRIMARY KEY REFERENCES");
  Substituir(LTexto, "INTEGER PRIMARY KEY", KIdentidade);
  return TraduzirPalavras(LTexto);
}

std::int64_t StoreUltimoId(TDbConnection& AConnection) {
  auto LQuery = AConnection.CreateQuery(StorePostgres(AConnection) ? "SELECT lastval()"
                                                                   : "SELECT last_insert_rowid()");
  LQuery->Open();
  return LQuery->Fields(0).AsInteger();
}

void StoreAjustarIdentidades(TDbConnection& AConnection) {
  if (!StorePostgres(AConnection)) return;
  auto LColunas = AConnection.CreateQuery(
      "SELECT table_name, column_name FROM information_schema.columns "
      "WHERE table_schema = current_schema() AND is_identity = 'YES' ORDER BY table_name");
  LColunas->Open();
  std::vector<std::pair<std::string, std::string>> LLista;
  for (; !LColunas->Eof(); LColunas->Next())
    LLista.emplace_back(LColunas->Fields(0).AsString(), LColunas->Fields(1).AsString());
  LColunas->Close();
  // Names read from the catalogue, quoted as identifiers.
  for (const auto& [LTabela, LColuna] : LLista) {
    const std::string t = "\"" + LTabela + "\"", c = "\"" + LColuna + "\"";
    AConnection
        .CreateQuery("SELECT setval(pg_get_serial_sequence('" + t + "', '" + LColuna +
                     "'), COALESCE(MAX(" + c + "), 0) + 1, false) FROM " + t)
        ->Open();
  }
}

std::unique_ptr<TBloqueioStore> StoreBloquear(TDbConnection& AConnection, std::string_view ANome,
                                              const std::string& AArquivoSQLite, int ASegundos) {
  if (!StorePostgres(AConnection)) {
    if (AArquivoSQLite.empty()) return std::make_unique<TBloqueioVazio>();
    return std::make_unique<TBloqueioArquivo>(
        std::make_unique<TFileLock>(AArquivoSQLite, ASegundos));
  }
  const auto LLimite = std::chrono::steady_clock::now() + std::chrono::seconds(ASegundos);
  auto LPausa = std::chrono::milliseconds(5);
  while (!TentarAdvisory(AConnection, ANome)) {
    if (std::chrono::steady_clock::now() >= LLimite)
      throw Exception(Format("O bloqueio \"%.*s\" do banco de configuração continua com outro "
                             "processo após %d s.",
                             static_cast<int>(ANome.size()), ANome.data(), ASegundos));
    std::this_thread::sleep_for(LPausa);
    if (LPausa < std::chrono::milliseconds(100)) LPausa *= 2;
  }
  return std::make_unique<TBloqueioAdvisory>(AConnection, ANome);
}

std::unique_ptr<TBloqueioStore> StoreTentarBloquear(TDbConnection& AConnection,
                                                    std::string_view ANome,
                                                    const std::string& AArquivoSQLite) {
  if (!StorePostgres(AConnection)) {
    if (AArquivoSQLite.empty()) return std::make_unique<TBloqueioVazio>();
    auto LArquivo = TFileLock::Tentar(AArquivoSQLite);
    if (!LArquivo) return nullptr;
    return std::make_unique<TBloqueioArquivo>(std::move(LArquivo));
  }
  if (!TentarAdvisory(AConnection, ANome)) return nullptr;
  return std::make_unique<TBloqueioAdvisory>(AConnection, ANome);
}

} // namespace vc
