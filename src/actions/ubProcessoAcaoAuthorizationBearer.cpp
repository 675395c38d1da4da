#include <nlohmann/json.hpp>

#include "actions/uHttpClient.h"
#include "actions/uJsonTexto.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc {

void TProcessoAcaoAuthorizationBearer::Executar(TProcessoManager& AProcessoManager) {
  THttpClient cliente;
  cliente.SetRequestLogHook(IntegradorRequestLogHook());
  // The body carries the credentials: the log shows it masked.
  cliente.SetMaskLogBody(true);

  // The body goes exactly as configured, without placeholder substitution.
  const THttpResponse resposta = cliente.Post(SubstituirVariaveis(FUrl, AProcessoManager), FBody);
  if (resposta.StatusCode < 200 || resposta.StatusCode > 299)
    throw IntegradorException(6, Format(IntegradorMensagens[6], resposta.StatusLine.c_str(),
                                        resposta.Body.c_str()));

  std::string token;
  const auto json = nlohmann::ordered_json::parse(resposta.Body, nullptr, false);
  if (!json.is_discarded()) {
    const nlohmann::ordered_json* valor = JsonPathLookup(json, FVariavelRetorno);
    if (!valor || valor->is_object() || valor->is_array() || valor->is_null())
      throw Exception(Format("Variavel não encontrada %s no json de retorno %s.",
                             FVariavelRetorno.c_str(), resposta.Body.c_str()));
    token = valor->is_string() ? valor->get<std::string>() : valor->dump();
  }
  AProcessoManager.SetVariavel("BEARER", token);
}

} // namespace vc
