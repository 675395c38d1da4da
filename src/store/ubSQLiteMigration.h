#pragma once
// The migration chain of the configuration database: steps TDatabaseMigration_0_0 to
// TDatabaseMigration_0_59 and TDatabaseMigration_1_0 to TDatabaseMigration_1_6, run by
// TDatabaseMigration.

#include <string>
#include <vector>

#include "store/uTrocaVersaoIntegracao.h"

namespace vc {

// One step of the chain. Sql: its statement; Importar: its import instead; neither: an
// empty body.
struct TPassoMigracao {
  const char* ClassName;
  const char* Sql;
  void (*Importar)(TDbConnection& AConnection);
};
extern const std::vector<TPassoMigracao> PassosMigracao;

class TDatabaseMigration : public TTrocaVersaoIntegracao {
public:
  // Uses the version table VERSIONDATABASE with the columns MAJOR and MINOR.
  // AImportarLegado false: the import steps are recorded without reading the folder's legacy
  // files (a store made to receive another store's rows).
  TDatabaseMigration(const TStore& AStore, TDbConnection& AConn, bool AImportarLegado = true);
  std::string ClassName() const override { return "TDatabaseMigration"; }
  // The last step class, parent of this one.
  static std::string ParentClassName() { return "TDatabaseMigration_1_6"; }

protected:
  std::vector<TTroca> Cadeia() override;

private:
  bool FImportarLegado;
};

} // namespace vc
