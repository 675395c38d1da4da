#include "engine/ubAmbienteAcoes.h"

#include <mutex>

namespace vc {

namespace {

constexpr const char* KNenhumaConexao = "Nenhuma conexão configurada! > Configuração de BD <";

// No session: no connection configured, no account stored.
class TAmbienteVazio : public TAmbienteAcoes {
public:
  std::optional<TCabecalhos> CabecalhosServidorBI() override { return std::nullopt; }
  TConfiguracaoNotificacao ConfiguracaoNotificacao(std::int64_t) override {
    throw EProcessoExecutavel(KNenhumaConexao);
  }
  TEmail* Email(std::int64_t) override { return nullptr; }
};

std::mutex GTrava;
std::shared_ptr<TAmbienteAcoes> GAmbiente;
std::string GCaBundle;

} // namespace

void SetAmbienteAcoes(std::shared_ptr<TAmbienteAcoes> AAmbiente) {
  std::lock_guard<std::mutex> LTrava(GTrava);
  GAmbiente = std::move(AAmbiente);
}

std::shared_ptr<TAmbienteAcoes> AmbienteAcoes() {
  std::lock_guard<std::mutex> LTrava(GTrava);
  if (GAmbiente) return GAmbiente;
  return std::make_shared<TAmbienteVazio>();
}

std::string CaBundleConfigurado() {
  std::lock_guard<std::mutex> LTrava(GTrava);
  return GCaBundle;
}

void SetCaBundleConfigurado(std::string ACaminho) {
  std::lock_guard<std::mutex> LTrava(GTrava);
  GCaBundle = std::move(ACaminho);
}

} // namespace vc
