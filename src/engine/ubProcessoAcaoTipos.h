#pragma once
// One descriptor per action kind: its names, display text, detail table and fields. The
// process DAO, the legacy process-file reader, the file-to-database migration and the
// editors loop over this table; nothing else lists the kinds' fields.
//
// Adding a field to a kind:
//   1. give the class in ubProcessoAcao.h its VC_PROP accessor pair and F field;
//   2. add one VC_CAMPO line to the kind's list in ubProcessoAcaoTipos.cpp (name, column of
//      the detail table, stored type; legacy flag and enumerator names when they apply);
//   3. add the column to the detail table in a new migration step (store).
// The DAO then reads and writes it, and whoever iterates Campos (an editor, an export)
// sees it by name.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoEnums.h"

namespace vc {

// How a field is kept in its column (and shown in an editor).
enum class TCampoTipo : std::uint8_t {
  ctInteiro,    // whole number
  ctBooleano,   // 0 or 1
  ctOrdinal,    // enumerator ordinal (Enumeradores names them)
  ctTexto,      // text
  ctSenha,      // password, stored encrypted; an untagged stored text is the oldest format
  ctSenhaClara, // secret stored encrypted; an untagged stored text is read as clear text
  ctDicionario  // name -> value pairs, stored as a JSON object
};

// A field's value: whole numbers, booleans and ordinals as int64, texts and secrets as
// text, dictionaries as themselves.
using TValorCampo = std::variant<std::int64_t, std::string, THeaderDictionary>;

struct TCampoAcao {
  const char* Nome;   // the property's name, as in the class ("Sql" for Sql()/SetSql())
  const char* Coluna; // column of the kind's detail table
  TCampoTipo Tipo;
  bool Legado; // read from the old process file (as "F" + Nome) and migrated
  std::span<const char* const> Enumeradores; // ctOrdinal: enumerator names by ordinal
  const char* NomeEnum;                      // ctOrdinal: the enumeration's type name
  std::function<TValorCampo(const TProcessoAcao&)> Ler;
  std::function<void(TProcessoAcao&, TValorCampo)> Gravar; // takes the value over
};

struct TTipoAcao {
  TProcessoAcaoTipo Tipo;
  const char* Nome;    // enumerator name, "patExecutarSQL"
  const char* Classe;  // class name, "TProcessoAcaoExecutarSQL"
  const char* Texto;   // display text, "Executar SQL"
  const char* Tabela;  // detail table; nullptr for the kinds without one
  const char* Prefixo; // alias prefix of the detail columns in the process DAO's query
  std::unique_ptr<TProcessoAcao> (*Criar)();    // a new action of this class
  bool (*Pertence)(const TProcessoAcao& AAcao); // whether AAcao is of this class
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
