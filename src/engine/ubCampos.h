#pragma once
// A field of a stored object as data: its name, column, stored type and how to read and write
// it on the object. The action kinds' fields (ubProcessoAcaoTipos.h) and the process's own
// (ubProcessoCampos.h) are tables of these, which the DAO, the JSON form and the legacy
// reader loop over.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/ubProcessoAcao.h"

namespace vc {

// How a field is kept in its column (and shown in an editor).
enum class TCampoTipo : std::uint8_t {
  ctInteiro,    // whole number
  ctBooleano,   // 0 or 1
  ctOrdinal,    // enumerator ordinal (Enumeradores names them)
  ctTexto,      // text
  ctSenha,      // password, stored encrypted; an untagged stored text is the oldest format
  ctSenhaClara, // secret stored encrypted; an untagged stored text is read as clear text
  ctDicionario, // name -> value pairs, stored as a JSON object
  ctNomes       // names of run variables: one per line in the column, a list in the JSON file
};

// Names of run variables, in their order.
using TListaNomes = std::vector<std::string>;

// A field's value: whole numbers, booleans and ordinals as int64, texts and secrets as
// text, dictionaries and lists of names as themselves.
using TValorCampo = std::variant<std::int64_t, std::string, THeaderDictionary, TListaNomes>;

// What a field is, whatever object holds it.
struct TCampoDescricao {
  const char* Nome;   // the property's name, as in the class ("Sql" for Sql()/SetSql())
  const char* Coluna; // its column; nullptr for a field that is not stored
  TCampoTipo Tipo;
  bool Legado; // read from the old process file (as "F" + Nome) and migrated
  std::span<const char* const> Enumeradores; // ctOrdinal: enumerator names by ordinal
  const char* NomeEnum;                      // ctOrdinal: the enumeration's type name
};

template <typename TObjeto> struct TCampo : TCampoDescricao {
  std::function<TValorCampo(const TObjeto&)> Ler;
  std::function<void(TObjeto&, TValorCampo)> Gravar; // takes the value over
};

namespace campos {

template <typename T>
constexpr bool KValorProprio =
    std::is_same_v<T, std::string> || std::is_same_v<T, THeaderDictionary> ||
    std::is_same_v<T, TListaNomes>;

template <typename T> TValorCampo ParaValor(const T& AValor) {
  if constexpr (KValorProprio<T>)
    return AValor;
  else
    return static_cast<std::int64_t>(AValor); // bool, whole numbers, enumerators
}

template <typename T> T DeValor(TValorCampo&& AValor) {
  if constexpr (KValorProprio<T>)
    return std::get<T>(std::move(AValor));
  else if constexpr (std::is_same_v<T, bool>)
    return std::get<std::int64_t>(AValor) != 0;
  else
    return static_cast<T>(std::get<std::int64_t>(AValor));
}

template <typename C, typename TObjeto> const C& Como(const TObjeto& AObjeto) {
  if constexpr (std::is_same_v<C, TObjeto>)
    return AObjeto;
  else
    return dynamic_cast<const C&>(AObjeto);
}

template <typename C, typename TObjeto> C& Como(TObjeto& AObjeto) {
  if constexpr (std::is_same_v<C, TObjeto>)
    return AObjeto;
  else
    return dynamic_cast<C&>(AObjeto);
}

} // namespace campos

// The field of TObjeto read by C's ALer and written by C's AGravar (C is TObjeto or a class
// derived from it).
template <typename TObjeto, typename C, typename TValor, typename TLido>
TCampo<TObjeto> CriarCampo(const TCampoDescricao& ADescricao, TLido (C::*ALer)() const,
                           void (C::*AGravar)(TValor)) {
  static_assert(std::is_same_v<std::decay_t<TLido>, TValor>);
  return TCampo<TObjeto>{ADescricao,
                         [ALer](const TObjeto& AObjeto) {
                           return campos::ParaValor((campos::Como<C>(AObjeto).*ALer)());
                         },
                         [AGravar](TObjeto& AObjeto, TValorCampo AValor) {
                           (campos::Como<C>(AObjeto).*
                            AGravar)(campos::DeValor<TValor>(std::move(AValor)));
                         }};
}

} // namespace vc
