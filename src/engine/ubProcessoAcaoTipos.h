#pragma once
// One descriptor per action kind: its names, display text, detail table, fields and the
// function that runs it. The process DAO, the legacy process-file reader, the
// file-to-database migration, the editors and the run loop over this table; nothing else
// lists the kinds' fields or runs a kind.
//
// Adding a field to a kind:
//   1. give the class in ubProcessoAcao.h its VC_PROP accessor pair and F field;
//   2. add one VC_CAMPO line to the kind's list in ubProcessoAcaoTipos.cpp (name, column of
//      the detail table, stored type; legacy flag and enumerator names when they apply);
//   3. add the column to the detail table in a new migration step (store).
// The DAO then reads and writes it, and whoever iterates Campos (an editor, an export)
// sees it by name.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ubAcoesExternas.h"
#include "engine/ubCampos.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoEnums.h"

namespace vc {

using TCampoAcao = TCampo<TProcessoAcao>;

struct TTipoAcao {
  TProcessoAcaoTipo Tipo;
  const char* Nome;    // enumerator name, "patExecutarSQL"
  const char* Classe;  // class name, "TProcessoAcaoExecutarSQL"
  const char* Texto;   // display text, "Executar SQL"
  const char* Tabela;  // detail table; nullptr for the kinds without one
  const char* Prefixo; // alias prefix of the detail columns in the process DAO's query
  std::unique_ptr<TProcessoAcao> (*Criar)();    // a new action of this class
  bool (*Pertence)(const TProcessoAcao& AAcao); // whether AAcao is of this class
  // Runs an action of this kind: the engine's body for the kinds that touch only the run
  // context (CorposControle), ExecutarCorpoExterno for the actions layer's.
  TExecutarAcao Executar;
  std::vector<TCampoAcao> Campos;

  // The field with that name, nullptr when the kind has none.
  const TCampoAcao* Campo(std::string_view ANome) const;
};

// The fourteen kinds, indexed by ordinal.
const std::vector<TTipoAcao>& TiposAcao();
// The descriptor of an ordinal read from storage; nullptr outside the enumeration.
const TTipoAcao* TipoAcao(std::int64_t AOrdinal);
const TTipoAcao& TipoAcao(TProcessoAcaoTipo ATipo);
// Text of a kind for messages: its display text, or its number when it has none.
std::string NomeTipoAcao(std::int64_t AOrdinal);

} // namespace vc
