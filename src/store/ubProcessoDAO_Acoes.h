#pragma once
// The process DAO's side of the field tables (engine/ubProcessoAcaoTipos.h for the action
// kinds, engine/ubProcessoCampos.h for the process): how a field of each stored type is read
// from its column and bound to its parameter.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/uDatabase.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoAcaoTipos.h"

namespace vc::processodao {

// Text of a kind for messages: its display name, or its number when it has none.
std::string NomeTipo(std::int64_t ATipo);
// The value of one field from its column at the query's current row.
TValorCampo LerCampo(const TCampoDescricao& ACampo, const TDbField& AColuna);
// Binds one field's value to the parameter named after its column.
void VincularCampo(const TCampoDescricao& ACampo, const TValorCampo& AValor, TDbQuery& AQuery);
// The aliased detail columns of every kind in an open action query, found once for all its
// rows.
class TColunasAcao {
public:
  explicit TColunasAcao(TDbQuery& AQuery);
  // A new action of the kind with the detail fields read at the query's current row;
  // nullptr for an unknown kind.
  std::unique_ptr<TProcessoAcao> CriarAcao(std::int64_t ATipo) const;

private:
  TDbQuery& FQuery;
  // By kind ordinal, in the order of the kind's fields; nullptr for a column the result
  // lacks (reading it raises the query's error for a missing field).
  std::vector<std::vector<const TDbField*>> FColunas;
};
// Binds every detail column of the action's kind (by column name) from its fields; with
// ASoLegado only the fields the old process file carried. AOnde names the caller in the
// ENotImplemented raised when the action's class is not its kind's.
void PreencherDetalhe(const TProcessoAcao& AAcao, TDbQuery& AQuery, const char* AOnde,
                      bool ASoLegado = false);

} // namespace vc::processodao
