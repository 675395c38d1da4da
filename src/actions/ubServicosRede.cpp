#include "actions/ubServicosRede.h"

#include <memory>

#include "actions/uEmail.h"
#include "actions/uHttpClient.h"
#include "actions/ubConfiguracaoRede.h"
#include "store/ubSession.h"

namespace vc {

namespace {
constexpr const char* KNenhumaConexao = "Nenhuma conexão configurada! > Configuração de BD <";
}

TConfiguracaoNotificacao TNotificadorSessao::Configuracao(std::int64_t AIdConexao) {
  TSession& LSessao = TSession::Instance();
  const TConnection* LConexao = LSessao.GetConnection(AIdConexao);
  if (LConexao == nullptr) throw EProcessoExecutavel(KNenhumaConexao);
  const TConexaoDBConfig* LConfig = LSessao.ConexaoDBConfigList().GetConnection(LConexao->Name());
  if (LConfig == nullptr) throw EProcessoExecutavel(KNenhumaConexao);
  TConfiguracaoNotificacao LRetorno;
  LRetorno.Notificacao = LConfig->EmailNotificacao();
  LRetorno.IdEmail = LConfig->EmailId();
  return LRetorno;
}

bool TNotificadorSessao::EmailExiste(std::int64_t AIdEmail) {
  return TSession::Instance().GetEmail(AIdEmail) != nullptr;
}

void TNotificadorSessao::Enviar(std::int64_t AIdEmail, const std::string& AAssunto,
                                const std::string& ACorpo) {
  const TEmail* LEmail = TSession::Instance().GetEmail(AIdEmail);
  if (LEmail == nullptr) throw EProcessoExecutavel("Email configurado é inválido.");
  TEmailUtils::Send(*LEmail, AAssunto, ACorpo);
}

std::string BuscarModulos(const std::string& AUrl) {
  THttpClient LCliente;
  LCliente.SetReadTimeout(LerConfiguracaoRede().TimeoutLeitura);
  LCliente.AddHeader("Content-Type", "application/json");
  LCliente.AddHeader("Content-Encoding", "utf-8");
  return LCliente.Get(AUrl).Body;
}

void InstalarServicosRede() {
  SetNotificador(std::make_shared<TNotificadorSessao>());
  SetModulosFetcher(BuscarModulos);
}

} // namespace vc
