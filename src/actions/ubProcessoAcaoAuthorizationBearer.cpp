#include <nlohmann/json.hpp>

#include "actions/uHttpClient.h"
#include "actions/uJsonTexto.h"
#include "actions/ubConfiguracaoRede.h"
#include "actions/ubExecutarAcoes.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc {

void ExecutarAcao(TProcessoAcaoAuthorizationBearer& AAcao, TProcessoManager& AProcessoManager) {
  THttpClient cliente;
  // No read limit of its own: the whole request is limited by [TRANSMITIR] TIMEOUT.
  const TConfiguracaoRede rede = LerConfiguracaoRede();
  cliente.SetTotalTimeout(rede.TimeoutLeitura);
  cliente.SetResponseLimit(rede.LimiteResposta);
  cliente.SetRequestLogHook(IntegradorRequestLogHook());
  // The body carries the credentials: the log shows it masked.
  cliente.SetMaskLogBody(true);

  // The body goes exactly as configured, without placeholder substitution.
  const std::string url = AAcao.SubstituirVariaveis(AAcao.Url(), AProcessoManager);
  THttpResponse resposta = cliente.Post(url, AAcao.Body());
  ExigirRespostaOk(resposta);

  std::string token;
  const std::string peer = PeerDaUrl(url);
  resposta.Body = TextoRespostaUtf8(std::move(resposta.Body), peer);
  const auto json = ParseJsonResposta(resposta.Body, peer);
  if (!json.is_discarded()) {
    const nlohmann::ordered_json* valor = JsonPathLookup(json, AAcao.VariavelRetorno());
    if (!valor || valor->is_object() || valor->is_array() || valor->is_null())
      throw Exception(Format("Variavel não encontrada %s no json de retorno %s.",
                             AAcao.VariavelRetorno().c_str(), resposta.Body.c_str()));
    token = valor->is_string() ? valor->get<std::string>() : valor->dump();
  }
  AProcessoManager.SetVariavel("BEARER", token);
}

} // namespace vc
