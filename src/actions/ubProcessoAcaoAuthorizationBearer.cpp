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
  cliente.SetCaBundle(AProcessoManager.AmbienteAcoes().CaBundle());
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
  const std::string peer = PeerDaUrl(url);
  const std::string corpo = TextoRespostaUtf8(std::move(resposta.Body), peer);
  RecusarJsonFundo(corpo, peer);
  AProcessoManager.SetVariavel("BEARER", TokenDaResposta(corpo, AAcao.VariavelRetorno()));
}

} // namespace vc
