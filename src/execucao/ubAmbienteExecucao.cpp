/*
 * Builds the program's run services over a session, and TAmbienteExecucao owns that session
 * together with those services.
 */
#include "execucao/ubAmbienteExecucao.h"

#include "actions/ubExecutarAcoes.h"
#include "actions/ubServicosRede.h"
#include "engine/ubAcoesExternas.h"
#include "store/ubSession.h"

namespace vc {

TServicosExecucao ServicosDoPrograma(TSession& ASessao) {
  TServicosExecucao LServicos;
  // The factory holds the session by reference, so the session must outlive every copy of these
  // services.
  LServicos.ConnectionFactory = [&ASessao](std::int64_t AIdConexao) {
    return ASessao.CreateConnection(AIdConexao);
  };
  LServicos.Ambiente = AmbienteDaSessao(ASessao);
  // Notificador shares the same surroundings object that Ambiente holds.
  LServicos.Notificador = std::make_shared<TNotificadorSessao>(LServicos.Ambiente);
  LServicos.Acoes = CorposAcoes();
  return LServicos;
}

TAmbienteExecucao::TAmbienteExecucao() : TAmbienteExecucao(std::make_unique<TSession>()) {}

// FSessao is declared before FServicos, so the session exists when ServicosDoPrograma reads it;
// swapping the members would break this.
TAmbienteExecucao::TAmbienteExecucao(std::unique_ptr<TSession> ASessao)
    : FSessao(std::move(ASessao)), FServicos(ServicosDoPrograma(*FSessao)) {
  // The catalogue is fetched with the CA bundle the session has loaded by then.
  FSessao->SetBuscarModulos([LSessao = FSessao.get()](const std::string& AUrl) {
    // The CA bundle is read at each fetch, not when the environment is built.
    return BuscarModulos(AUrl, LSessao->CaBundle());
  });
}

TAmbienteExecucao::~TAmbienteExecucao() = default;

} // namespace vc
