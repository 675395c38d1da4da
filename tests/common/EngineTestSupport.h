#pragma once
// Engine pieces the unit and integration tests share.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc::test {

// An action whose Executar runs the given body (for watching the run from inside). It names
// itself an SQL action in the run's messages.
class TAcaoTeste : public TProcessoAcao {
public:
  explicit TAcaoTeste(std::function<void(TProcessoManager&)> ACorpo)
      : TProcessoAcao(TProcessoAcaoTipo::patExecutarSQL), FCorpo(std::move(ACorpo)) {}
  std::string Descricao() const override { return "teste"; }
  void Executar(TProcessoManager& AProcessoManager) override { FCorpo(AProcessoManager); }
  std::unique_ptr<TProcessoAcao> Clone() const override {
    return std::make_unique<TAcaoTeste>(FCorpo);
  }

private:
  std::function<void(TProcessoManager&)> FCorpo;
};

} // namespace vc::test
