/*
 * Supplies the surroundings for a run without a session. One shared object returns no BI headers
 * and no e-mail account, and raises the missing-connection error when notification settings are
 * asked for.
 */
#include "engine/ubAmbienteAcoes.h"

namespace vc {

namespace {

constexpr const char* KNenhumaConexao = "Nenhuma conexão configurada! > Configuração de BD <";

class TAmbienteVazio : public TAmbienteAcoes {
public:
  std::optional<TCabecalhos> CabecalhosServidorBI() override { return std::nullopt; }
  TConfiguracaoNotificacao ConfiguracaoNotificacao(std::int64_t) override {
    throw EProcessoExecutavel(KNenhumaConexao);
  }
  TEmail* Email(std::int64_t) override { return nullptr; }
};

} // namespace

TAmbienteAcoes& AmbienteAcoesVazio() {
  static TAmbienteVazio LVazio; // holds nothing, so one serves every run
  return LVazio;
}

} // namespace vc
