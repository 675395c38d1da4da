/*
 * Runs a version-migration chain against one connection. Step names encode a major and a minor
 * number ("X_12_3" gives 12 and 3). DeveExecutarTroca compares them with the minor number recorded
 * for that major one in the version table, and RegistrarTroca records each step that runs. Each
 * step gets its own write transaction from the store and is committed before the next starts, so a
 * failure rolls back only that step. The SQL for the version table is built from templates by
 * FormatarComando, whose names DefinirTabelaVersao may replace.
 */
#include "store/uTrocaVersaoIntegracao.h"

#include <charconv>
#include <optional>

#include "base/uIniFileReader.h"

namespace vc {

TTrocaVersaoIntegracao::TTrocaVersaoIntegracao(const TStore& AStore, TDbConnection& AConnection)
    : FStore(AStore), FConnection(AConnection), FTabelaVersao("versaointegracao"),
      FTabelaVersaoLiberacao("nrliberacaoatual"), FTabelaVersaoTroca("nrultimatroca") {}

namespace {
// from_chars accepts a leading minus, so "-3" gives -3. Empty text, letters or trailing characters
// such as "3a" give -1.
int NumeroDe(std::string_view ATexto) {
  int LValor = 0;
  auto [p, ec] = std::from_chars(ATexto.data(), ATexto.data() + ATexto.size(), LValor);
  if (ATexto.empty() || ec != std::errc() || p != ATexto.data() + ATexto.size()) return -1;
  return LValor;
}
} // namespace

int TTrocaVersaoIntegracao::GetLiberacao(std::string_view AClassName) {
  const size_t LPrimeiro = AClassName.find('_');
  if (LPrimeiro == std::string_view::npos) return -1;
  const size_t LSegundo = AClassName.find('_', LPrimeiro + 1);
  if (LSegundo == std::string_view::npos) return -1;
  return NumeroDe(AClassName.substr(LPrimeiro + 1, LSegundo - LPrimeiro - 1));
}

int TTrocaVersaoIntegracao::GetTroca(std::string_view AClassName) {
  const size_t LPrimeiro = AClassName.find('_');
  if (LPrimeiro == std::string_view::npos) return -1;
  const size_t LSegundo = AClassName.find('_', LPrimeiro + 1);
  if (LSegundo == std::string_view::npos) return -1;
  // Everything after the second underscore is the minor number, so "X_1_2_3" yields -1 because
  // "2_3" is not a number.
  return NumeroDe(AClassName.substr(LSegundo + 1));
}

std::vector<TTrocaVersaoIntegracao::TTroca> TTrocaVersaoIntegracao::Cadeia() {
  // The qualified call skips virtual dispatch, so this entry always runs the base's empty body,
  // even when a subclass overrides Execute.
  return {{"TTrocaVersaoIntegracao", [this] { TTrocaVersaoIntegracao::Execute(); }}};
}

void TTrocaVersaoIntegracao::ExecutarTroca() {
  const std::vector<TTroca> LCadeia = Cadeia();
  // A subclass that overrides ClassName must also override Cadeia so the chain ends with its own
  // name; otherwise the run is refused before any step.
  if (LCadeia.empty() || LCadeia.back().ClassName != ClassName())
    throw ETrocaVersao(Format("%s is invalid class!", ClassName().c_str()));
  for (size_t i = 0; i + 1 < LCadeia.size(); ++i) {
    const TTroca& LTroca = LCadeia[i];
    try {
      // A step takes the write lock at its start: a deferred transaction that reads first
      // and writes later would fail at once when another program holds a read lock.
      FStore.IniciarEscrita(FConnection);
      if (LTroca.Execute) {
        const int LLiberacao = GetLiberacao(LTroca.ClassName), LNumero = GetTroca(LTroca.ClassName);
        // Example: with minor 3 recorded for major 5, a step named "X_5_4" runs and is recorded.
        // "X_5_3" is skipped, but its transaction is still committed.
        if (DeveExecutarTroca(LLiberacao, LNumero)) {
          LTroca.Execute();
          RegistrarTroca(LLiberacao, LNumero);
        }
      }
      FConnection.Commit();
    } catch (const std::exception& e) {
      try {
        // Errors from the rollback are swallowed so that the step's original error reaches the
        // caller.
        if (FConnection.InTransaction()) FConnection.Rollback();
      } catch (...) {
      }
      throw ETrocaVersao(
          Format("%s - Troca: %s", ExceptionMessage(e).c_str(), LTroca.ClassName.c_str()));
    }
  }
}

void TTrocaVersaoIntegracao::ExecutarComando(std::string_view AComando) {
  // Inside an open transaction the command joins it and is committed or rolled back with it.
  // Otherwise it gets a write transaction of its own.
  if (FConnection.InTransaction()) {
    FConnection.ExecSQL(AComando);
    return;
  }
  FStore.IniciarEscrita(FConnection);
  try {
    FConnection.ExecSQL(AComando);
    FConnection.Commit();
  } catch (...) {
    FConnection.Rollback();
    throw;
  }
}

// The list of tables of every scope; a name matches alone or with its schema in front
// (TabelaSchema when set, else the connection's current one).
bool TTrocaVersaoIntegracao::TabelaVersaoExiste() {
  return FStore.TabelaExiste(FConnection, FTabelaVersao, FTabelaSchema);
}

std::optional<std::int64_t> TTrocaVersaoIntegracao::TrocaRegistrada(int ALiberacao,
                                                                    const char* ATemplate) {
  auto LQuery = FConnection.CreateQuery(FormatarComando(ATemplate));
  LQuery->ParamByName("nrliberacaoatual").SetAsInteger(ALiberacao);
  LQuery->Open();
  if (LQuery->Eof()) return std::nullopt;
  const TDbField& LCampo = LQuery->Fields(0);
  // A NULL in the row counts as minor 0. No row returns nullopt, which lets RegistrarTroca choose
  // INSERT over UPDATE.
  return LCampo.IsNull() ? 0 : LCampo.AsInteger();
}

bool TTrocaVersaoIntegracao::DeveExecutarTroca(int ALiberacao, int ATroca) {
  // A name without numbers never runs.
  if (ALiberacao == -1 && ATroca == -1) return false;
  // The 0_0 step runs only while the version table is missing; once the table exists, that step is
  // always skipped.
  if (ALiberacao == 0 && ATroca == 0) return !TabelaVersaoExiste();
  const auto LAtual =
      TrocaRegistrada(ALiberacao, "SELECT %2:s   FROM %3:s%0:s  WHERE %1:s = :nrliberacaoatual ");
  // A missing row counts as 0, so the first step with minor 1 or above under a major number runs.
  return LAtual.value_or(0) < ATroca;
}

void TTrocaVersaoIntegracao::RegistrarTroca(int ALiberacao, int ATroca) {
  const auto LAtual =
      TrocaRegistrada(ALiberacao, "SELECT %2:s FROM %3:s%0:s WHERE %1:s = :nrliberacaoatual");
  std::unique_ptr<TDbQuery> LQuery;
  // No row means INSERT, and a lower recorded minor means UPDATE. An equal or higher one is left
  // as is, so the recorded number never goes down.
  if (!LAtual) {
    LQuery = FConnection.CreateQuery(FormatarComando(
        "INSERT INTO %3:s%0:s(%1:s, %2:s)      VALUES (:nrliberacaoatual, :nrultimatroca)"));
  } else if (*LAtual < ATroca) {
    LQuery = FConnection.CreateQuery(FormatarComando(
        "UPDATE %3:s%0:s    SET %2:s = :nrultimatroca  WHERE %1:s = :nrliberacaoatual"));
  } else {
    return;
  }
  LQuery->ParamByName("nrliberacaoatual").SetAsInteger(ALiberacao);
  LQuery->ParamByName("nrultimatroca").SetAsInteger(ATroca);
  LQuery->ExecSQL();
}

std::string TTrocaVersaoIntegracao::FormatarComando(std::string_view ATemplate) const {
  const std::string LSchema = FTabelaSchema.empty() ? std::string() : FTabelaSchema + ".";
  const std::string* LValores[] = {&FTabelaVersao, &FTabelaVersaoLiberacao, &FTabelaVersaoTroca,
                                   &LSchema};
  std::string LTexto;
  for (size_t i = 0; i < ATemplate.size(); ++i) {
    // Only the four forms %0:s to %3:s are replaced, and any other % is copied. With the default
    // names and no schema, "SELECT %2:s FROM %3:s%0:s" becomes "SELECT nrultimatroca FROM
    // versaointegracao".
    if (ATemplate[i] == '%' && i + 3 < ATemplate.size() && ATemplate[i + 1] >= '0' &&
        ATemplate[i + 1] <= '3' && ATemplate[i + 2] == ':' && ATemplate[i + 3] == 's') {
      LTexto += *LValores[ATemplate[i + 1] - '0'];
      i += 3;
    } else {
      LTexto += ATemplate[i];
    }
  }
  return LTexto;
}

void TTrocaVersaoIntegracao::DefinirTabelaVersao(std::string ATabela, std::string ALiberacao,
                                                 std::string ATroca, std::string ASchema) {
  FTabelaVersao = std::move(ATabela);
  FTabelaVersaoLiberacao = std::move(ALiberacao);
  FTabelaVersaoTroca = std::move(ATroca);
  // An empty schema drops the prefix, leaving bare table names in every command.
  FTabelaSchema = std::move(ASchema);
}

} // namespace vc
