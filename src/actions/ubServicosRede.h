#pragma once
// What the network side gives a run environment: the run notifications sent by e-mail with
// the session's accounts, and the client that fetches the module catalogue.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ubProcessoExecutavel.h"

namespace vc {

class TAmbienteAcoes;

// Run notifications over the surroundings of the actions (the session's): the named
// connection's configuration gives the settings, Email the account, TEmailUtils::Send sends
// (with the surroundings' CA bundle).
class TNotificadorSessao : public TNotificador {
public:
  explicit TNotificadorSessao(std::shared_ptr<TAmbienteAcoes> AAmbiente);
  TConfiguracaoNotificacao Configuracao(std::int64_t AIdConexao) override;
  bool EmailExiste(std::int64_t AIdEmail) override;
  void Enviar(std::int64_t AIdEmail, const std::string& AAssunto,
              const std::string& ACorpo) override;

private:
  std::shared_ptr<TAmbienteAcoes> FAmbiente;
};

// HTTP GET of the module catalogue (request content type "application/json", content
// encoding "utf-8"; https with TLS 1.2 or later and the server's certificate checked, also
// against ACaBundle when it is not empty). Returns the answer's body; errors of the client
// propagate.
std::string BuscarModulos(const std::string& AUrl, const std::string& ACaBundle = "");

} // namespace vc
