#include "actions/ubExecutarAcoes.h"

#include <memory>

#include "engine/ubAcoesExternas.h"

namespace vc {

namespace {

class TAcoesDoPrograma : public TAcoesExternas {
public:
  void Executar(TProcessoAcaoExecutarSQL& AAcao, TProcessoManager& AManager) override {
    ExecutarAcao(AAcao, AManager);
  }
  void Executar(TProcessoAcaoTransmitir& AAcao, TProcessoManager& AManager) override {
    ExecutarAcao(AAcao, AManager);
  }
  void Executar(TProcessoAcaoRequisicaoHTTP& AAcao, TProcessoManager& AManager) override {
    ExecutarAcao(AAcao, AManager);
  }
  void Executar(TProcessoAcaoEnviarEmail& AAcao, TProcessoManager& AManager) override {
    ExecutarAcao(AAcao, AManager);
  }
  void Executar(TProcessoAcaoAuthorizationBearer& AAcao, TProcessoManager& AManager) override {
    ExecutarAcao(AAcao, AManager);
  }
  void Executar(TProcessoAcaoPythonScript& AAcao, TProcessoManager& AManager) override {
    ExecutarAcao(AAcao, AManager);
  }
};

} // namespace

std::shared_ptr<TAcoesExternas> AcoesDoPrograma() { return std::make_shared<TAcoesDoPrograma>(); }

} // namespace vc
