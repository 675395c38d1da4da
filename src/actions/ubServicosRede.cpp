/*
 * Offers a run environment two network services: e-mail notifications and a fetch of the module
 * catalogue. TNotificadorSessao keeps the session's surroundings shared and asks them anew on each
 * call for the connection's notification settings, the account or the CA bundle. BuscarModulos
 * builds a new HTTP client from the network configuration on each call.
 */
#include "actions/ubServicosRede.h"

#include <memory>

#include "actions/uEmail.h"
#include "actions/uHttpClient.h"
#include "actions/ubConfiguracaoRede.h"
#include "engine/ubAmbienteAcoes.h"
#include "store/ubEmail.h"

namespace vc {

TNotificadorSessao::TNotificadorSessao(std::shared_ptr<TAmbienteAcoes> AAmbiente)
    : FAmbiente(std::move(AAmbiente)) {}

TConfiguracaoNotificacao TNotificadorSessao::Configuracao(std::int64_t AIdConexao) {
  return FAmbiente->ConfiguracaoNotificacao(AIdConexao);
}

bool TNotificadorSessao::EmailExiste(std::int64_t AIdEmail) {
  return FAmbiente->Email(AIdEmail) != nullptr;
}

void TNotificadorSessao::Enviar(std::int64_t AIdEmail, const std::string& AAssunto,
                                const std::string& ACorpo) {
  const TEmail* LEmail = FAmbiente->Email(AIdEmail);
  // An unknown account id throws here, and nothing is sent; EmailExiste lets a caller check first.
  if (LEmail == nullptr) throw EProcessoExecutavel("Email configurado é inválido.");
  TEmailUtils::Send(*LEmail, AAssunto, ACorpo, FAmbiente->CaBundle());
}

std::string BuscarModulos(const std::string& AUrl, const std::string& ACaBundle) {
  THttpClient LCliente;
  LCliente.SetCaBundle(ACaBundle);
  const TConfiguracaoRede LRede = LerConfiguracaoRede();
  LCliente.SetReadTimeout(LRede.TimeoutLeitura);
  // The read limit also bounds the whole request, so a server sending its answer slowly cannot
  // stretch the fetch past it.
  LCliente.SetTotalTimeout(LRede.TimeoutLeitura);
  LCliente.SetResponseLimit(LRede.LimiteResposta);
  LCliente.AddHeader("Content-Type", "application/json");
  LCliente.AddHeader("Content-Encoding", "utf-8");
  return LCliente.Get(AUrl).Body;
}

} // namespace vc
