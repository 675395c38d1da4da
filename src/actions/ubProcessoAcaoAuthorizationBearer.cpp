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
  AProcessoManager.SetVariavel("BEARER", TokenDaResposta(resposta.Body, AAcao.VariavelRetorno()));
}

} // namespace vc
