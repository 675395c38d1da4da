#include <nlohmann/json.hpp>

#include "actions/uHttpClient.h"
#include "actions/uJsonTexto.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc {

void TProcessoAcaoRequisicaoHTTP::Executar(TProcessoManager& AProcessoManager) {
  THttpClient cliente;
  cliente.SetReadTimeout(FTimeout);
  cliente.SetRequestLogHook(IntegradorRequestLogHook());
  // An https address always gets TLS with the server's certificate checked (system CA
  // store or the program's CA bundle), whether or not the configured text said https.

  switch (FTipoAutenticacao) {
    case TTipoAutenticacao::taSemAutenticacao:
      break;
    case TTipoAutenticacao::taBearer: {
      const std::string token = SubstituirVariaveis("%BEARER%", AProcessoManager);
      cliente.AddHeader("Authorization", "Bearer " + token);
      cliente.AddLogSecret(token);
      break;
    }
    default:
      throw EProcessoAcao(Format("TProcessoAcaoRequisicaoHTTP.Executar.TipoAutenticacao[%d]",
                                 static_cast<int>(FTipoAutenticacao)));
  }
  for (const auto& [nome, valor] : FCustomHeader)
    cliente.AddHeader(nome, SubstituirVariaveis(valor, AProcessoManager));

  const std::string url = SubstituirVariaveis(FUrl, AProcessoManager);
  THttpResponse resposta;
  switch (FTipoRequestMethod) {
    case TTipoRequestMethod::trmGET:
      resposta = cliente.Get(url);
      break;
    case TTipoRequestMethod::trmPOST:
    case TTipoRequestMethod::trmPATCH:  // sent as POST
      resposta = cliente.Post(url, SubstituirVariaveis(FBody, AProcessoManager));
      break;
    default:
      throw EProcessoAcao(Format("TProcessoAcaoRequisicaoHTTP.Executar.TipoRequestMethod[%d]",
                                 static_cast<int>(FTipoRequestMethod)));
  }

  if (resposta.StatusCode < 200 || resposta.StatusCode > 299)
    throw IntegradorException(6, Format(IntegradorMensagens[6], resposta.StatusLine.c_str(),
                                        resposta.Body.c_str()));

  AProcessoManager.SetVariavel("response", resposta.Body);
  const auto json = nlohmann::ordered_json::parse(resposta.Body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return;
  for (const auto& [nome, valor] : json.items())
    AProcessoManager.SetVariavel(DequotedText(nlohmann::ordered_json(nome).dump()),
                                 DequotedText(valor.dump()));
}

} // namespace vc
