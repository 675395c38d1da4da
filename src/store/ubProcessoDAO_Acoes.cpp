#include "store/ubProcessoDAO_Acoes.h"

#include "store/uJsonDictionary.h"
#include "store/ubDAO.h"
#include "store/ubEncryptUtils.h"

namespace vc::processodao {

std::string NomeTipo(std::int64_t ATipo) { return NomeTipoAcao(ATipo); }

TValorCampo LerCampo(const TCampoAcao& ACampo, TDbQuery& AQuery, const std::string& AColuna) {
  switch (ACampo.Tipo) {
  case TCampoTipo::ctInteiro:
  case TCampoTipo::ctOrdinal: return LerInteiro(AQuery, AColuna);
  case TCampoTipo::ctBooleano: return std::int64_t{LerBooleano(AQuery, AColuna) ? 1 : 0};
  case TCampoTipo::ctTexto: return LerTexto(AQuery, AColuna);
  case TCampoTipo::ctSenha: return LerSenhaCriptografada(AQuery, AColuna);
  case TCampoTipo::ctSenhaClara: return LerSegredoMarcado(AQuery, AColuna);
  case TCampoTipo::ctDicionario: {
    const std::string LTexto = LerTexto(AQuery, AColuna);
    return LTexto.empty() ? THeaderDictionary{} : DictionaryFromJson(LTexto);
  }
  }
  return std::int64_t{0};
}

void VincularCampo(const TCampoAcao& ACampo, const TValorCampo& AValor, TDbQuery& AQuery) {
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
  }
}

std::unique_ptr<TProcessoAcao> CriarAcao(std::int64_t ATipo, TDbQuery& AQuery) {
  const TTipoAcao* LTipo = TipoAcao(ATipo);
  if (LTipo == nullptr) return nullptr;
  auto LAcao = LTipo->Criar();
  for (const TCampoAcao& c : LTipo->Campos)
    c.Gravar(*LAcao, LerCampo(c, AQuery, std::string(LTipo->Prefixo) + c.Coluna));
  return LAcao;
}

void PreencherDetalhe(const TProcessoAcao& AAcao, TDbQuery& AQuery, const char* AOnde,
                      bool ASoLegado) {
  const TTipoAcao& LTipo = TipoAcao(AAcao.Tipo());
  if (!LTipo.Pertence(AAcao))
    throw ENotImplemented(
        Format("%s - %s", AOnde, NomeTipo(static_cast<int>(AAcao.Tipo())).c_str()));
  for (const TCampoAcao& c : LTipo.Campos)
    if (!ASoLegado || c.Legado) VincularCampo(c, c.Ler(AAcao), AQuery);
}

} // namespace vc::processodao
