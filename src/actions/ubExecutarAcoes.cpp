/*
 * Builds the table the engine uses to run the six external kinds, indexed by each class's KTipo.
 */
#include "actions/ubExecutarAcoes.h"

namespace vc {

namespace {

template <typename C> void Corpo(TCorposAcoes& ACorpos) {
  // Each entry is ExecutarComo instantiated with the ExecutarAcao overload for C.
  ACorpos.Executar[static_cast<size_t>(C::KTipo)] = &ExecutarComo<C, &ExecutarAcao>;
}

} // namespace

TCorposAcoes CorposAcoes() {
  TCorposAcoes LCorpos;
  Corpo<TProcessoAcaoExecutarSQL>(LCorpos);
  Corpo<TProcessoAcaoTransmitir>(LCorpos);
  Corpo<TProcessoAcaoRequisicaoHTTP>(LCorpos);
  Corpo<TProcessoAcaoEnviarEmail>(LCorpos);
  Corpo<TProcessoAcaoAuthorizationBearer>(LCorpos);
  Corpo<TProcessoAcaoPythonScript>(LCorpos);
  return LCorpos;
}

} // namespace vc
