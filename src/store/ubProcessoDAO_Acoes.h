#pragma once
// The process DAO's side of the action kinds' table (engine/ubProcessoAcaoTipos.h): how a
// field of each stored type is read from its aliased column and bound to its parameter.

#include <cstdint>
#include <memory>
#include <string>

#include "db/uDatabase.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoAcaoTipos.h"

namespace vc::processodao {

// Text of a kind for messages: its display name, or its number when it has none.
std::string NomeTipo(std::int64_t ATipo);
// The value of one field from its column (named AColuna in AQuery's result).
TValorCampo LerCampo(const TCampoAcao& ACampo, TDbQuery& AQuery, const std::string& AColuna);
// Binds one field's value to the parameter named after its column.
void VincularCampo(const TCampoAcao& ACampo, const TValorCampo& AValor, TDbQuery& AQuery);
// A new action of the kind with the detail fields read from the aliased columns;
// nullptr for an unknown kind.
std::unique_ptr<TProcessoAcao> CriarAcao(std::int64_t ATipo, TDbQuery& AQuery);
// Binds every detail column of the action's kind (by column name) from its fields; with
// ASoLegado only the fields the old process file carried. AOnde names the caller in the
// ENotImplemented raised when the action's class is not its kind's.
void PreencherDetalhe(const TProcessoAcao& AAcao, TDbQuery& AQuery, const char* AOnde,
                      bool ASoLegado = false);

} // namespace vc::processodao
