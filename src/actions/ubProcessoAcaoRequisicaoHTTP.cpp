#include <algorithm>

#include "actions/uHttpClient.h"
#include "actions/uJsonTexto.h"
#include "actions/ubConfiguracaoRede.h"
#include "actions/ubExecutarAcoes.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc {

void ExecutarAcao(TProcessoAcaoRequisicaoHTTP& AAcao, TProcessoManager& AProcessoManager) {
  THttpClient cliente;
  cliente.SetCaBundle(AProcessoManager.AmbienteAcoes().CaBundle());
  cliente.SetReadTimeout(AAcao.Timeout());
  // The request as a whole is limited too: [TRANSMITIR] TIMEOUT, or the action's own
  // Timeout when that is longer (a server dripping its answer never trips a read limit).
  const TConfiguracaoRede rede = LerConfiguracaoRede();
  cliente.SetTotalTimeout(
      rede.TimeoutLeitura == 0 ? 0 : std::max(rede.TimeoutLeitura, AAcao.Timeout()));
  cliente.SetResponseLimit(rede.LimiteResposta);
  cliente.SetRequestLogHook(IntegradorRequestLogHook());
  // An https address always gets TLS with the server's certificate checked (system CA
  // store or the program's CA bundle), whether or not the configured text said https.

  switch (AAcao.TipoAutenticacao()) {
  case TTipoAutenticacao::taSemAutenticacao: break;
  case TTipoAutenticacao::taBearer: {
    const std::string token = AAcao.SubstituirVariaveis("%BEARER%", AProcessoManager);
    cliente.AddHeader("Authorization", "Bearer " + token);
    cliente.AddLogSecret(token);
    break;
  }
  default:
    throw EProcessoAcao(Format("TProcessoAcaoRequisicaoHTTP.Executar.TipoAutenticacao[%d]",
                               static_cast<int>(AAcao.TipoAutenticacao())));
  }
  for (const auto& [nome, valor] : AAcao.CustomHeader())
    cliente.AddHeader(nome, AAcao.SubstituirVariaveis(valor, AProcessoManager));

  const std::string url = AAcao.SubstituirVariaveis(AAcao.Url(), AProcessoManager);
  THttpResponse resposta;
  switch (AAcao.TipoRequestMethod()) {
  case TTipoRequestMethod::trmGET: resposta = cliente.Get(url); break;
  case TTipoRequestMethod::trmPOST:
  case TTipoRequestMethod::trmPATCH: // sent as POST
    resposta = cliente.Post(url, AAcao.SubstituirVariaveis(AAcao.Body(), AProcessoManager));
    break;
  default:
    throw EProcessoAcao(Format("TProcessoAcaoRequisicaoHTTP.Executar.TipoRequestMethod[%d]",
                               static_cast<int>(AAcao.TipoRequestMethod())));
  }

  ExigirRespostaOk(resposta);

  const std::string peer = PeerDaUrl(url);
  std::string corpo = TextoRespostaUtf8(std::move(resposta.Body), peer);
  RecusarJsonFundo(corpo, peer);
  const auto variaveis = VariaveisDaResposta(corpo);
  AProcessoManager.SetVariavel("response", std::move(corpo));
  for (const auto& [nome, valor] : variaveis)
    AProcessoManager.SetVariavel(nome, valor);
}

} // namespace vc
