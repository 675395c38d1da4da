#pragma once
// How each action kind maps to its detail table (internal to the process DAO).

#include <memory>
#include <string>
#include <vector>

#include "db/uDatabase.h"
#include "engine/ubProcessoAcao.h"

namespace vc::processodao {

struct TDetalheAcao {
  const char* Tabela;
  const char* Prefixo;                // alias prefix of its columns in the action query
  std::vector<const char*> Colunas;   // detail columns, ID excluded
};

// The 14 kinds in ordinal order; Tabela is nullptr for the kinds without a detail table.
const std::vector<TDetalheAcao>& Detalhes();
// Text of a kind for messages: its display name, or its number when it has none.
std::string NomeTipo(std::int64_t ATipo);
// A new action of the kind with the detail fields read from the aliased columns;
// nullptr for an unknown kind.
std::unique_ptr<TProcessoAcao> CriarAcao(std::int64_t ATipo, TDbQuery& AQuery);
// Binds every detail column of the action's kind (by column name) from its fields.
void PreencherDetalhe(const TProcessoAcao& AAcao, TDbQuery& AQuery);

} // namespace vc::processodao
