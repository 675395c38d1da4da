#pragma once
// Configuration-store tests work in a fresh current directory, as the program works in its
// own folder: TStoreDir makes a temporary folder current and restores the old one after.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "db/uDatabase.h"
#include "store/ubSQLiteMigration.h"
#include "store/ubStore.h"

namespace vc::test {

class TStoreDir {
public:
  TStoreDir() : FAnterior(std::filesystem::current_path()) {
    std::filesystem::current_path(FDir.Path());
  }
  ~TStoreDir() { std::filesystem::current_path(FAnterior); }
  TStoreDir(const TStoreDir&) = delete;
  TStoreDir& operator=(const TStoreDir&) = delete;
  const std::filesystem::path& Path() const { return FDir.Path(); }
  std::string operator/(const std::string& ANome) const { return FDir / ANome; }

private:
  std::filesystem::path FAnterior;
  TTempDir FDir;
};

// The configuration database of the current folder, with foreign keys enforced.
inline std::unique_ptr<TDbConnection> AbrirBanco() {
  auto LConn = TDbConnection::OpenSQLite("DriverID=SQLite;Database=./VarentimConnect.db");
  LConn->ExecSQL("PRAGMA foreign_keys = On");
  return LConn;
}

// The store of the current folder's configuration database (SQLite), for the migrations.
inline const TStore& StoreSQLite() {
  static const std::shared_ptr<TStore> LStore = AbrirStore(
      {}, "DriverID=SQLite;Database=./VarentimConnect.db", "VarentimConnect.historico.db");
  return *LStore;
}

// Every row of the result as "a,b;" ("NULL" for a null), rows one after the other.
inline std::string Consulta(TDbConnection& AConn, const std::string& ASql) {
  auto LQuery = AConn.CreateQuery(ASql);
  LQuery->Open();
  std::string LTexto;
  for (; !LQuery->Eof(); LQuery->Next()) {
    for (size_t i = 0; i < LQuery->FieldCount(); ++i)
      LTexto +=
          (i ? "," : "") + (LQuery->Fields(i).IsNull() ? "NULL" : LQuery->Fields(i).AsString());
    LTexto += ";";
  }
  return LTexto;
}

// The migration chain up to (and including) the step AUltimo, as an older program version
// left the database.
class TMigracaoAte : public TDatabaseMigration {
public:
  TMigracaoAte(TDbConnection& AConn, std::string AUltimo)
      : TDatabaseMigration(StoreSQLite(), AConn), FUltimo(std::move(AUltimo)) {}
  std::string ClassName() const override { return "TMigracaoAte"; }

protected:
  std::vector<TTroca> Cadeia() override {
    std::vector<TTroca> LParte;
    for (auto& t : TDatabaseMigration::Cadeia()) {
      LParte.push_back(t);
      if (t.ClassName == FUltimo) break;
    }
    LParte.push_back({ClassName(), nullptr});
    return LParte;
  }

private:
  std::string FUltimo;
};

} // namespace vc::test
