#pragma once
// What the actions take from the program around a run: the extra CA bundle of the network
// clients, the BI server's headers and notification settings of the connection
// configurations, the stored e-mail accounts. The engine declares it; the session fills it
// in when it is created (as it does the connection factory), so an action never reaches for
// the session itself.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
};

// The process-wide surroundings (nullptr removes them).
void SetAmbienteAcoes(std::shared_ptr<TAmbienteAcoes> AAmbiente);
// The installed surroundings, never null: without a session, one with no connection and no
// account.
std::shared_ptr<TAmbienteAcoes> AmbienteAcoes();

// The extra trusted CAs (a PEM file) every network client uses besides the system store;
// "" for none. Set from the settings file when the session loads.
std::string CaBundleConfigurado();
void SetCaBundleConfigurado(std::string ACaminho);

} // namespace vc
