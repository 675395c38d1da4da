#pragma once
// Version-migration framework: an ordered chain of numbered steps ("trocas"), each run at most
// once per database and recorded in a version table, each in its own transaction.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uException.h"
#include "db/uDatabase.h"
#include "store/ubStore.h"

namespace vc {

class ETrocaVersao : public Exception {
public:
  using Exception::Exception;
};

class TTrocaVersaoIntegracao {
public:
  // Keeps the connection without owning it; sets the default version-table names.
  // AStore: the store AConnection is a connection to (its transactions and catalogue).
  TTrocaVersaoIntegracao(const TStore& AStore, TDbConnection& AConnection);
  virtual ~TTrocaVersaoIntegracao() = default;

  // Runs every pending step of the object's chain, in order.
  void ExecutarTroca();
  // The framework's own body: empty.
  virtual void Execute() {}

  // Numbers encoded in a step name "<prefix>_<major>_<minor>"; -1 when absent or not a number.
  static int GetLiberacao(std::string_view AClassName);
  static int GetTroca(std::string_view AClassName);

  virtual std::string ClassName() const { return "TTrocaVersaoIntegracao"; }

  const std::string& TabelaVersao() const { return FTabelaVersao; }
  const std::string& TabelaVersaoLiberacao() const { return FTabelaVersaoLiberacao; }
  const std::string& TabelaVersaoTroca() const { return FTabelaVersaoTroca; }
  const std::string& TabelaSchema() const { return FTabelaSchema; }

protected:
  // One class of the chain: its name and its own body (empty when it declares none).
  struct TTroca {
    std::string ClassName;
    std::function<void()> Execute;
  };
  // The chain from the root down to the object's own class.
  virtual std::vector<TTroca> Cadeia();

  void ExecutarComando(std::string_view AComando);
  bool DeveExecutarTroca(int ALiberacao, int ATroca);
  void RegistrarTroca(int ALiberacao, int ATroca);
  // %0:s table, %1:s major column, %2:s minor column, %3:s schema + "." (or nothing).
  std::string FormatarComando(std::string_view ATemplate) const;
  void DefinirTabelaVersao(std::string ATabela, std::string ALiberacao, std::string ATroca,
                           std::string ASchema);

  const TStore& FStore;
  TDbConnection& FConnection;

private:
  bool TabelaVersaoExiste();
  // The minor number recorded for the major one: no row and NULL read as 0; nullopt: no row.
  std::optional<std::int64_t> TrocaRegistrada(int ALiberacao, const char* ATemplate);

  std::string FTabelaVersao, FTabelaVersaoLiberacao, FTabelaVersaoTroca, FTabelaSchema;
};

} // namespace vc
