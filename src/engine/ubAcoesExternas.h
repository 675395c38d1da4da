#pragma once
// The six kinds whose work reaches outside the engine (databases through SQL, the network,
// e-mail, Python) have their bodies in src/actions. The actions layer hands them over as one
// value, a table of run functions by kind (actions/ubExecutarAcoes.h: CorposAcoes()) that the
// run environment carries to the process manager; the kind table's run function of those
// kinds (ExecutarCorpoExterno) runs the run's own. The engine never links the layer above it.

#include <array>
#include <cstddef>

#include "engine/ubProcessoEnums.h"

namespace vc {

class TProcessoAcao;
class TProcessoManager;

// What runs an action of one kind.
using TExecutarAcao = void (*)(TProcessoAcao& AAcao, TProcessoManager& AProcessoManager);

// Run functions by kind ordinal; nullptr for a kind whose body is not in the table.
struct TCorposAcoes {
  std::array<TExecutarAcao, KQuantidadeTiposAcao> Executar{};

  TExecutarAcao operator[](TProcessoAcaoTipo ATipo) const {
    return Executar[static_cast<std::size_t>(ATipo)];
  }
};

// The run function of the kinds whose bodies come with the run: the body of the action's
// kind in the run context's services. Raises EProcessoAcao when the run was given none.
void ExecutarCorpoExterno(TProcessoAcao& AAcao, TProcessoManager& AProcessoManager);

// A body written for the class C as a run function.
template <typename C, void (*Corpo)(C&, TProcessoManager&)>
void ExecutarComo(TProcessoAcao& AAcao, TProcessoManager& AProcessoManager) {
  Corpo(dynamic_cast<C&>(AAcao), AProcessoManager);
}

} // namespace vc
