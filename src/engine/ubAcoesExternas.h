#pragma once
// The six kinds whose work reaches outside the engine (databases through SQL, the network,
// e-mail, Python) have their bodies in src/actions. The engine only knows this interface:
// the run environment carries the actions layer's implementation (AcoesDoPrograma) and the kinds'
// Executar forward to it, so the engine never links the layer above it.

#include <memory>

namespace vc {

class TProcessoManager;
class TProcessoAcaoExecutarSQL;
class TProcessoAcaoTransmitir;
class TProcessoAcaoRequisicaoHTTP;
class TProcessoAcaoEnviarEmail;
class TProcessoAcaoAuthorizationBearer;
class TProcessoAcaoPythonScript;

class TAcoesExternas {
public:
  virtual ~TAcoesExternas() = default;
  virtual void Executar(TProcessoAcaoExecutarSQL& AAcao, TProcessoManager& AProcessoManager) = 0;
  virtual void Executar(TProcessoAcaoTransmitir& AAcao, TProcessoManager& AProcessoManager) = 0;
  virtual void Executar(TProcessoAcaoRequisicaoHTTP& AAcao, TProcessoManager& AProcessoManager) = 0;
  virtual void Executar(TProcessoAcaoEnviarEmail& AAcao, TProcessoManager& AProcessoManager) = 0;
  virtual void Executar(TProcessoAcaoAuthorizationBearer& AAcao,
                        TProcessoManager& AProcessoManager) = 0;
  virtual void Executar(TProcessoAcaoPythonScript& AAcao, TProcessoManager& AProcessoManager) = 0;
};

// The run context's implementation (its services' Acoes), never null; raises EProcessoAcao
// when the run was given none.
std::shared_ptr<TAcoesExternas> AcoesExternas(const TProcessoManager& AProcessoManager);

} // namespace vc
