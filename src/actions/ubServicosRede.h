#pragma once
// What the network side installs into the engine and the session: the run notifications
// sent by e-mail with the session's accounts, and the client that fetches the module
// catalogue. Call InstalarServicosRede() once at program start, before TSession::Load.

#include <cstdint>
#include <string>

#include "engine/ubProcessoExecutavel.h"

namespace vc {

// Run notifications over the process-wide session: the named connection's configuration
// gives the settings, GetEmail the account, TEmailUtils::Send sends.
class TNotificadorSessao : public TNotificador {
public:
  TConfiguracaoNotificacao Configuracao(std::int64_t AIdConexao) override;
  bool EmailExiste(std::int64_t AIdEmail) override;
  void Enviar(std::int64_t AIdEmail, const std::string& AAssunto,
              const std::string& ACorpo) override;
};

// HTTP GET of the module catalogue (request content type "application/json", content
// encoding "utf-8"; https with TLS 1.2 or later and the server's certificate checked).
// Returns the answer's body; errors of the client propagate.
std::string BuscarModulos(const std::string& AUrl);

// Installs TNotificadorSessao as the engine's notifier and BuscarModulos as the session's
// catalogue client.
void InstalarServicosRede();

} // namespace vc
