#include "store/ubSQLiteMigration.h"

#include "store/ubStoreBackend.h"

namespace vc {

TDatabaseMigration::TDatabaseMigration(TDbConnection& AConn, bool AImportarLegado)
    : TTrocaVersaoIntegracao(AConn), FImportarLegado(AImportarLegado) {
  DefinirTabelaVersao("VERSIONDATABASE", "MAJOR", "MINOR", "");
}

std::vector<TTrocaVersaoIntegracao::TTroca> TDatabaseMigration::Cadeia() {
  std::vector<TTroca> LCadeia = TTrocaVersaoIntegracao::Cadeia();
  for (const TPassoMigracao& LPasso : PassosMigracao) {
    LCadeia.push_back({LPasso.ClassName, [this, &LPasso] {
                         if (LPasso.Sql != nullptr)
                           ExecutarComando(StoreDDL(FConnection, LPasso.Sql));
                         else if (LPasso.Importar != nullptr && FImportarLegado)
                           LPasso.Importar(FConnection);
                       }});
  }
  LCadeia.push_back({ClassName(), nullptr});
  return LCadeia;
}

} // namespace vc
