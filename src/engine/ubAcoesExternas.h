#pragma once
// The six kinds whose work reaches outside the engine (databases through SQL, the network,
// e-mail, Python) have their bodies in src/actions. The engine only knows this interface:
// the actions layer installs its implementation (InstalarAcoes) and the kinds' Executar
// forward to it, so the engine never links the layer above it.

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

// The process-wide implementation (nullptr removes it).
void SetAcoesExternas(std::shared_ptr<TAcoesExternas> AAcoes);
// The installed implementation, never null; raises EProcessoAcao when none is installed.
std::shared_ptr<TAcoesExternas> AcoesExternas();

} // namespace vc
