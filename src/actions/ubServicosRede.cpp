#include "actions/ubServicosRede.h"

#include <memory>

#include "actions/uEmail.h"
#include "actions/uHttpClient.h"
#include "actions/ubConfiguracaoRede.h"
#include "engine/ubAmbienteAcoes.h"
#include "store/ubSession.h"

namespace vc {

TConfiguracaoNotificacao TNotificadorSessao::Configuracao(std::int64_t AIdConexao) {
  return AmbienteAcoes()->ConfiguracaoNotificacao(AIdConexao);
}

bool TNotificadorSessao::EmailExiste(std::int64_t AIdEmail) {
  return AmbienteAcoes()->Email(AIdEmail) != nullptr;
}

void TNotificadorSessao::Enviar(std::int64_t AIdEmail, const std::string& AAssunto,
                                const std::string& ACorpo) {
  const TEmail* LEmail = AmbienteAcoes()->Email(AIdEmail);
  if (LEmail == nullptr) throw EProcessoExecutavel("Email configurado é inválido.");
  TEmailUtils::Send(*LEmail, AAssunto, ACorpo);
}

std::string BuscarModulos(const std::string& AUrl) {
  THttpClient LCliente;
  const TConfiguracaoRede LRede = LerConfiguracaoRede();
  LCliente.SetReadTimeout(LRede.TimeoutLeitura);
  LCliente.SetTotalTimeout(LRede.TimeoutLeitura);
  LCliente.SetResponseLimit(LRede.LimiteResposta);
  LCliente.AddHeader("Content-Type", "application/json");
  LCliente.AddHeader("Content-Encoding", "utf-8");
  return LCliente.Get(AUrl).Body;
}

void InstalarServicosRede() {
  SetNotificador(std::make_shared<TNotificadorSessao>());
  SetModulosFetcher(BuscarModulos);
}

} // namespace vc
