#include "store/ubSQLiteMigration.h"

namespace vc {

TDatabaseMigration::TDatabaseMigration(TDbConnection& AConn) : TTrocaVersaoIntegracao(AConn) {
  DefinirTabelaVersao("VERSIONDATABASE", "MAJOR", "MINOR", "");
}

std::vector<TTrocaVersaoIntegracao::TTroca> TDatabaseMigration::Cadeia() {
  std::vector<TTroca> LCadeia = TTrocaVersaoIntegracao::Cadeia();
  for (const TPassoMigracao& LPasso : PassosMigracao) {
    LCadeia.push_back({LPasso.ClassName, [this, &LPasso] {
                         if (LPasso.Sql != nullptr)
                           ExecutarComando(LPasso.Sql);
                         else if (LPasso.Importar != nullptr)
                           LPasso.Importar(FConnection);
                       }});
  }
  LCadeia.push_back({ClassName(), nullptr});
  return LCadeia;
}

} // namespace vc
