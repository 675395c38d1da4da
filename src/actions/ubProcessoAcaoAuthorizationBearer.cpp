#include <nlohmann/json.hpp>

#include "actions/uHttpClient.h"
#include "actions/uJsonTexto.h"
#include "actions/ubExecutarAcoes.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc {

void ExecutarAcao(TProcessoAcaoAuthorizationBearer& AAcao, TProcessoManager& AProcessoManager) {
  THttpClient cliente;
  cliente.SetRequestLogHook(IntegradorRequestLogHook());
  // The body carries the credentials: the log shows it masked.
  cliente.SetMaskLogBody(true);

  // The body goes exactly as configured, without placeholder substitution.
  const THttpResponse resposta =
      cliente.Post(AAcao.SubstituirVariaveis(AAcao.Url(), AProcessoManager), AAcao.Body());
  ExigirRespostaOk(resposta);

  std::string token;
  const auto json = nlohmann::ordered_json::parse(resposta.Body, nullptr, false);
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
