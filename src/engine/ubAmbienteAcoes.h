#pragma once
// What a run takes from the program around it. The engine declares it; each face's entry
// builds it (the run environment of src/execucao) and hands it to the run context, so an
// action never reaches for the session or for a process-wide hook:
//   - TAmbienteAcoes: the BI server's headers and notification settings of the connection
//     configurations, the stored e-mail accounts, the extra CA bundle of the network clients;
//   - TServicosExecucao: that, plus the way of opening named connections, the notifier and
//     the bodies of the kinds that reach outside the engine.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ubAcoesExternas.h"
#include "engine/ubProcessoExecutavel.h"

namespace vc {

class TEmail; // a stored e-mail account (store/ubEmail.h); the engine only passes it on

class TAmbienteAcoes {
public:
  using TCabecalhos = std::vector<std::pair<std::string, std::string>>;

  virtual ~TAmbienteAcoes() = default;
  // The header pairs sent to the BI server (those of the first connection configuration);
  // nullopt when no connection is configured.
  virtual std::optional<TCabecalhos> CabecalhosServidorBI() = 0;
  // Notification settings found through the named connection AIdConexao. Raises
  // EProcessoExecutavel("Nenhuma conexão configurada! > Configuração de BD <") when the
  // connection or its configuration is missing.
  virtual TConfiguracaoNotificacao ConfiguracaoNotificacao(std::int64_t AIdConexao) = 0;
  // The stored account with that identity, nullptr when there is none.
  virtual TEmail* Email(std::int64_t AIdEmail) = 0;
  // The extra trusted CAs (a PEM file) every network client uses besides the system store;
  // "" for none.
  virtual std::string CaBundle() { return {}; }
};

// Surroundings without a session: no connection configured, no account stored, no CA bundle.
TAmbienteAcoes& AmbienteAcoesVazio();

// Everything a run needs from outside the engine; an empty member means "not available"
// (no connections can be opened, no notification, no session, the outside kinds refused).
struct TServicosExecucao {
  TConnectionFactory ConnectionFactory;
  std::shared_ptr<TNotificador> Notificador;
  std::shared_ptr<TAmbienteAcoes> Ambiente;
  TCorposAcoes Acoes; // the bodies of the kinds that reach outside the engine
};

} // namespace vc
