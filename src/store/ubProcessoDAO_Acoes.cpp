/*
 * Converts between column values and the TValorCampo variant for each field kind, in both
 * directions, and reads action details under their aliased column names. LerCampo and
 * VincularCampo are the read and write halves. Integers, ordinals and booleans travel as int64 and
 * text as strings; both password kinds are encrypted on write, dictionaries are stored as JSON and
 * name lists as newline-joined text. TColunasAcao looks up each kind's aliased columns once per
 * query, and CriarAcao builds an action from the query's current row. PreencherDetalhe binds one
 * action's detail fields to an insert.
 */
#include "store/ubProcessoDAO_Acoes.h"

#include "base/ubEncryptUtils.h"
#include "store/uJsonDictionary.h"
#include "store/ubDAO.h"

namespace vc::processodao {

std::string NomeTipo(std::int64_t ATipo) { return NomeTipoAcao(ATipo); }

TValorCampo LerCampo(const TCampoDescricao& ACampo, const TDbField& AColuna) {
  switch (ACampo.Tipo) {
  case TCampoTipo::ctInteiro:
  case TCampoTipo::ctOrdinal: return LerInteiro(AColuna);
  // Booleans travel as 1 or 0, so VincularCampo binds them as integers.
  case TCampoTipo::ctBooleano: return std::int64_t{LerBooleano(AColuna) ? 1 : 0};
  case TCampoTipo::ctTexto: return LerTexto(AColuna);
  case TCampoTipo::ctSenha: return LerSenhaCriptografada(AColuna);
  case TCampoTipo::ctSenhaClara: return LerSegredoMarcado(AColuna);
  case TCampoTipo::ctDicionario: {
    // Read in place where the column holds text; an empty column is an empty dictionary.
    const bool LTextoProprio =
        AColuna.Kind() != TFieldKind::fkBlob && AColuna.Kind() != TFieldKind::fkBoolean;
    const std::string LCopia = LTextoProprio ? std::string() : LerTexto(AColuna);
    const std::string_view LTexto = LTextoProprio ? AColuna.RawText() : std::string_view(LCopia);
    return LTexto.empty() ? THeaderDictionary{} : DictionaryFromJson(LTexto);
  }
  case TCampoTipo::ctNomes: {
    // One name per line; an empty column (a row from before the field) is no name.
    TListaNomes LNomes;
    const std::string LTexto = LerTexto(AColuna);
    // CR and LF each end a name and empty pieces are dropped. Example: "a\r\nb\n\nc" gives a, b,
    // c, which VincularCampo writes back as "a\nb\nc".
    for (size_t i = 0; i < LTexto.size();) {
      size_t f = LTexto.find_first_of("\r\n", i);
      if (f == std::string::npos) f = LTexto.size();
      if (f > i) LNomes.push_back(LTexto.substr(i, f - i));
      i = f + 1;
    }
    return LNomes;
  }
  }
  // Reached only for a Tipo outside the cases above.
  return std::int64_t{0};
}

void VincularCampo(const TCampoDescricao& ACampo, const TValorCampo& AValor, TDbQuery& AQuery) {
  TDbParam& LParam = AQuery.ParamByName(ACampo.Coluna);
  switch (ACampo.Tipo) {
  case TCampoTipo::ctInteiro:
  case TCampoTipo::ctOrdinal:
  case TCampoTipo::ctBooleano: LParam.SetAsInteger(std::get<std::int64_t>(AValor)); return;
  case TCampoTipo::ctTexto: LParam.SetAsString(std::get<std::string>(AValor)); return;
  case TCampoTipo::ctSenha:
  case TCampoTipo::ctSenhaClara:
    LParam.SetAsString(TEncryptUtils::Encrypt(std::get<std::string>(AValor)));
    return;
  case TCampoTipo::ctDicionario:
    LParam.SetAsString(DictionaryToJson(std::get<THeaderDictionary>(AValor)));
    return;
  case TCampoTipo::ctNomes: {
    std::string LTexto;
    for (const std::string& n : std::get<TListaNomes>(AValor))
      LTexto += (LTexto.empty() ? "" : "\n") + n;
    LParam.SetAsString(LTexto);
    return;
  }
  }
}

TColunasAcao::TColunasAcao(TDbQuery& AQuery) : FQuery(AQuery) {
  const std::vector<TTipoAcao>& LTipos = TiposAcao();
  // Indexed by a kind's position in TiposAcao; FindField gives null where the query has no such
  // alias.
  FColunas.resize(LTipos.size());
  for (size_t t = 0; t < LTipos.size(); ++t)
    for (const TCampoAcao& c : LTipos[t].Campos)
      FColunas[t].push_back(AQuery.FindField(std::string(LTipos[t].Prefixo) + c.Coluna));
}

std::unique_ptr<TProcessoAcao> TColunasAcao::CriarAcao(std::int64_t ATipo) const {
  const TTipoAcao* LTipo = TipoAcao(ATipo);
  if (LTipo == nullptr) return nullptr;
  // FColunas is indexed by ATipo, so a kind's number must be its position in TiposAcao.
  const std::vector<const TDbField*>& LColunas = FColunas[static_cast<size_t>(ATipo)];
  auto LAcao = LTipo->Criar();
  for (size_t i = 0; i < LTipo->Campos.size(); ++i) {
    const TCampoAcao& c = LTipo->Campos[i];
    // A column not found when the query was first examined is looked up again through FieldByName
    // under the same alias.
    const TDbField& LColuna =
        LColunas[i] ? *LColunas[i] : FQuery.FieldByName(std::string(LTipo->Prefixo) + c.Coluna);
    c.Gravar(*LAcao, LerCampo(c, LColuna));
  }
  return LAcao;
}

void PreencherDetalhe(const TProcessoAcao& AAcao, TDbQuery& AQuery, const char* AOnde,
                      bool ASoLegado) {
  const TTipoAcao& LTipo = TipoAcao(AAcao.Tipo());
  // An action whose object is not of its declared kind raises ENotImplemented, with AOnde naming
  // the caller.
  if (!LTipo.Pertence(AAcao))
    throw ENotImplemented(
        Format("%s - %s", AOnde, NomeTipo(static_cast<int>(AAcao.Tipo())).c_str()));
  // With ASoLegado only legacy fields are bound, matching the columns InsertDetalhe put in the
  // statement.
  for (const TCampoAcao& c : LTipo.Campos)
    if (!ASoLegado || c.Legado) VincularCampo(c, c.Ler(AAcao), AQuery);
}

} // namespace vc::processodao
