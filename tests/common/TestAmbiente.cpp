/*
 * Builds the services and environments a test runs with. ServicosDeTeste fills in only the
 * actions. ComCaBundle wraps the existing surroundings in a decorator that forwards every call
 * except the CA bundle. TAmbienteTeste makes the instance folder current, writes the settings
 * files there, then builds the environment so it reads them through relative names. Its
 * constructor and destructor pair that folder change, and Reabrir swaps in a new environment over
 * the same folder.
 */
#include "TestAmbiente.h"

#include "TestFiles.h"
#include "actions/ubExecutarAcoes.h"

namespace vc::test {

TServicosExecucao ServicosDeTeste() {
  TServicosExecucao LServicos;
  LServicos.Acoes = CorposAcoes();
  return LServicos;
}

namespace {
class TAmbienteComCa : public TAmbienteAcoes {
public:
  TAmbienteComCa(std::shared_ptr<TAmbienteAcoes> AInterno, std::string ACaBundle)
      : FInterno(std::move(AInterno)), FCaBundle(std::move(ACaBundle)) {}
  std::optional<TCabecalhos> CabecalhosServidorBI() override {
    return Interno().CabecalhosServidorBI();
  }
  TConfiguracaoNotificacao ConfiguracaoNotificacao(std::int64_t AIdConexao) override {
    return Interno().ConfiguracaoNotificacao(AIdConexao);
  }
  TEmail* Email(std::int64_t AIdEmail) override { return Interno().Email(AIdEmail); }
  std::string CaBundle() override { return FCaBundle; }

private:
  // A null inner surroundings falls back to AmbienteAcoesVazio(), so ComCaBundle also works on
  // services that had none.
  TAmbienteAcoes& Interno() { return FInterno ? *FInterno : AmbienteAcoesVazio(); }
  std::shared_ptr<TAmbienteAcoes> FInterno;
  std::string FCaBundle;
};
} // namespace

TServicosExecucao ComCaBundle(TServicosExecucao AServicos, std::string ACaBundle) {
  AServicos.Ambiente =
      std::make_shared<TAmbienteComCa>(std::move(AServicos.Ambiente), std::move(ACaBundle));
  return AServicos;
}

TAmbienteTeste::TAmbienteTeste(const std::filesystem::path& APasta, int ALogLevel,
                               const std::string& ADefinicoes, bool ACarregar)
    : FAnterior(std::filesystem::current_path()) {
  std::filesystem::current_path(APasta);
  // A throwing constructor gets no destructor call, so the previous folder must be restored here
  // before rethrowing.
  try {
    if (ALogLevel >= 0)
      WriteFileBytes("VarentimConnect.ini", "[LOG]\r\nLEVEL=" + std::to_string(ALogLevel) + "\r\n");
    if (!ADefinicoes.empty()) WriteFileBytes("DBConexoes.ini", ADefinicoes);
    FAmbiente = std::make_unique<TAmbienteExecucao>();
    if (ACarregar) FAmbiente->Sessao().Load();
  } catch (...) {
    std::filesystem::current_path(FAnterior);
    throw;
  }
}

TAmbienteTeste::~TAmbienteTeste() {
  // The environment is destroyed first, while the instance folder is still current. The error_code
  // overload keeps the destructor from throwing if the old folder is gone.
  FAmbiente.reset();
  std::error_code LErro;
  std::filesystem::current_path(FAnterior, LErro);
}

void TAmbienteTeste::Reabrir() {
  // The old environment is released before the new one is built, so the two never exist at the
  // same time over the folder.
  FAmbiente.reset();
  FAmbiente = std::make_unique<TAmbienteExecucao>();
  FAmbiente->Sessao().Load();
}

} // namespace vc::test
