/*
 * Copies an SQLite store's tables into an empty shared store in a single destination transaction,
 * and also the run history's two tables when a history connection is given. CopiarStore first
 * checks which kind each store is and takes the destination's "migracao" lock. It refuses a
 * destination that already holds rows, then builds the destination schema outside the transaction.
 * Inside the transaction it checks again that the destination is empty and copies each table row
 * by row, in the order TabelasDaOrigem gives. Ids are copied unchanged, and AjustarIdentidades
 * runs just before the commit.
 */
#include "store/ubMigrarConfiguracao.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "db/uDbSqlParser.h"
#include "store/ubHistorico.h"
#include "store/ubSQLiteMigration.h"

namespace vc {

namespace {

// Passed to Bloquear as the wait for the destination's "migracao" lock.
constexpr int KEsperaBloqueio = 120;

// Lowers byte by byte through unsigned char, so bytes above 127 never reach tolower as negative
// values.
std::string Minusculo(std::string ATexto) {
  for (char& c : ATexto)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ATexto;
}

// A table or column of the configuration, in the lower case the shared store's tables have.
std::string Citado(const std::string& ANome) { return IdentificadorSql(Minusculo(ANome)); }

// The tables to copy, parents before the tables that refer to them.
std::vector<std::string> TabelasDaOrigem(const TStore& AStore, TDbConnection& AOrigem) {
  // The version table is not copied; the destination gets its own schema from the migration run in
  // CopiarStore.
  std::vector<std::string> LTabelas;
  for (const std::string& t : AStore.Tabelas(AOrigem))
    if (Minusculo(t) != "versiondatabase") LTabelas.push_back(t);
  // A table's rank is its index here, and any unlisted table ranks 5, after all of them;
  // stable_sort keeps the unlisted ones in the order Tabelas gave. Example: user, log, connection
  // rank 2, 5, 0 and come out as connection, user, log.
  static const std::vector<std::string> KPrimeiras = {"connection", "email", "user", "process",
                                                      "processaction"};
  const auto LPosicao = [](const std::string& t) {
    const auto it = std::find(KPrimeiras.begin(), KPrimeiras.end(), Minusculo(t));
    return it - KPrimeiras.begin();
  };
  std::stable_sort(LTabelas.begin(), LTabelas.end(),
                   [&](const auto& a, const auto& b) { return LPosicao(a) < LPosicao(b); });
  return LTabelas;
}

// Refuses a destination that holds rows in any of the tables.
void ExigirVazio(const TStore& AStore, TDbConnection& ADestino,
                 const std::vector<std::string>& ATabelas) {
  // Names are lowered on both sides so the match ignores case; a table the destination lacks has
  // no rows to count and is skipped.
  std::vector<std::string> LExistentes = AStore.Tabelas(ADestino);
  for (std::string& t : LExistentes)
    t = Minusculo(t);
  for (const std::string& t : ATabelas) {
    if (std::find(LExistentes.begin(), LExistentes.end(), Minusculo(t)) == LExistentes.end())
      continue;
    // The first table that holds rows stops the check, and its count and name go into the message.
    auto LQuery = ADestino.CreateQuery("SELECT COUNT(*) FROM " + Citado(t));
    LQuery->Open();
    if (const std::int64_t LLinhas = LQuery->Fields(0).AsInteger(); LLinhas > 0)
      throw EMigrarConfiguracao(
          Format("O banco de destino já tem uma configuração (%lld linhas em %s); nada foi "
                 "copiado.",
                 static_cast<long long>(LLinhas), t.c_str()));
  }
}

// Rows are read in rowid order. Parameters are named :C0, :C1, … and bound by position, in the
// order of the source query's own columns. Example: columns Id, Name give "id", "name" and ":C0,
// :C1".
std::int64_t CopiarTabela(TDbConnection& AOrigem, TDbConnection& ADestino, const std::string& t) {
  auto LLeitura = AOrigem.CreateQuery("SELECT * FROM " + Citado(t) + " ORDER BY rowid");
  LLeitura->Open();
  std::string LColunas, LValores;
  for (size_t i = 0; i < LLeitura->FieldCount(); ++i) {
    LColunas += (i ? ", " : "") + Citado(LLeitura->Fields(i).Name());
    LValores += (i ? ", :C" : ":C") + std::to_string(i);
  }
  auto LEscrita = ADestino.CreateQuery("INSERT INTO " + Citado(t) + "(" + LColunas + ") VALUES (" +
                                       LValores + ")");
  std::int64_t LLinhas = 0;
  // Each source row binds every field and runs the INSERT once. An empty table prepares the
  // INSERT, never runs it and returns 0.
  for (; !LLeitura->Eof(); LLeitura->Next(), ++LLinhas) {
    for (size_t i = 0; i < LLeitura->FieldCount(); ++i)
      LEscrita->Params(i).SetFromField(LLeitura->Fields(i));
    LEscrita->ExecSQL();
  }
  return LLinhas;
}

} // namespace

TResultadoMigracao CopiarStore(const TStore& AStoreOrigem, TDbConnection& AOrigem,
                               const TStore& AStoreDestino, TDbConnection& ADestino,
                               TDbConnection* AHistorico) {
  // Only one direction is accepted: the destination must be shared and the source must not be.
  if (!AStoreDestino.Compartilhado() || AStoreOrigem.Compartilhado())
    throw EMigrarConfiguracao("A cópia vai de um banco SQLite para um banco PostgreSQL.");
  const std::vector<std::string> LTabelas = TabelasDaOrigem(AStoreOrigem, AOrigem);
  // No runner migrates the destination meanwhile; refused before anything is made there.
  const auto LBloqueio = AStoreDestino.Bloquear(ADestino, "migracao", KEsperaBloqueio);
  // The run history's tables, parents first.
  const std::vector<std::string> LHistorico = {"EXECUCAO", "EXECUCAOACAO"};
  // Checked before the schema step, so a destination that already holds a configuration is refused
  // before anything is created there.
  ExigirVazio(AStoreDestino, ADestino, LTabelas);
  if (AHistorico) ExigirVazio(AStoreDestino, ADestino, LHistorico);
  // Runs before StartTransaction, so the rollback below covers only the copied rows, not these
  // schema changes.
  TDatabaseMigration(AStoreDestino, ADestino, false).ExecutarTroca();
  if (AHistorico) PrepararHistorico(AStoreDestino, ADestino);

  TResultadoMigracao LResultado;
  ADestino.StartTransaction();
  try {
    // Checked again inside the transaction, right before the inserts, so the copy goes ahead only
    // on what this transaction sees as empty.
    ExigirVazio(AStoreDestino, ADestino, LTabelas);
    for (const std::string& t : LTabelas) {
      LResultado.Linhas += CopiarTabela(AOrigem, ADestino, t);
      ++LResultado.Tabelas;
    }
    if (AHistorico) {
      ExigirVazio(AStoreDestino, ADestino, LHistorico);
      for (const std::string& t : LHistorico) {
        // History rows come from AHistorico, not from the configuration connection.
        LResultado.Linhas += CopiarTabela(*AHistorico, ADestino, t);
        ++LResultado.Tabelas;
      }
    }
    // Runs after every insert, so it sees every copied id, and inside the transaction, so a
    // failure here rolls the copy back too.
    AStoreDestino.AjustarIdentidades(ADestino);
    ADestino.Commit();
  } catch (...) {
    // Any failure undoes every copied row and goes on to the caller.
    ADestino.Rollback();
    throw;
  }
  return LResultado;
}

} // namespace vc
