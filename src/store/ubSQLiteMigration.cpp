/*
 * Builds the configuration database's migration chain on top of the base chain: one step per
 * PassosMigracao entry, in table order, then a final step named after this class with no body.
 * Each step runs its DDL through the store, or runs its import when it has one and legacy import
 * is on.
 */
#include "store/ubSQLiteMigration.h"

namespace vc {

TDatabaseMigration::TDatabaseMigration(const TStore& AStore, TDbConnection& AConn,
                                       bool AImportarLegado)
    : TTrocaVersaoIntegracao(AStore, AConn), FImportarLegado(AImportarLegado) {
  DefinirTabelaVersao("VERSIONDATABASE", "MAJOR", "MINOR", "");
}

std::vector<TTrocaVersaoIntegracao::TTroca> TDatabaseMigration::Cadeia() {
  std::vector<TTroca> LCadeia = TTrocaVersaoIntegracao::Cadeia();
  for (const TPassoMigracao& LPasso : PassosMigracao) {
    LCadeia.push_back({LPasso.ClassName, [this, &LPasso] {
                         if (LPasso.Sql != nullptr)
                           ExecutarComando(FStore.DDL(LPasso.Sql));
                         else if (LPasso.Importar != nullptr && FImportarLegado)
                           LPasso.Importar(FConnection);
                       }});
  }
  LCadeia.push_back({ClassName(), nullptr});
  return LCadeia;
}

} // namespace vc
