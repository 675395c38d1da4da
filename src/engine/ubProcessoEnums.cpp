/*
 * Defines every <Name>Descricao and <Name>Nomes array the header declares. Each list is expanded
 * once with its texts and once with its stringized enumerators. decltype reuses the header's
 * declared type, so the size comes from the same count.
 */
#include "engine/ubProcessoEnums.h"

namespace vc {

#define VC_ENUM_TEXTO(Enumerador, Texto) Texto,
#define VC_ENUM_NOME(Enumerador, Texto) #Enumerador,
#define VC_ENUM_DEFINIR(Nome, Lista)                                                               \
  decltype(Nome##Descricao) Nome##Descricao = {Lista(VC_ENUM_TEXTO)};                              \
  decltype(Nome##Nomes) Nome##Nomes = {Lista(VC_ENUM_NOME)};

VC_ENUMS_PROCESSO(VC_ENUM_DEFINIR)

#undef VC_ENUM_DEFINIR
#undef VC_ENUM_NOME
#undef VC_ENUM_TEXTO

} // namespace vc
