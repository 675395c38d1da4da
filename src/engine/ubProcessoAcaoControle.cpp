/*
 * Gives the run-time bodies of the action kinds that need only the process manager. CorposControle
 * stores each body in a TCorposAcoes slot indexed by the kind's ordinal, wrapped by ExecutarComo.
 * Slots left empty here are filled with ExecutarCorpoExterno by Executor in
 * ubProcessoAcaoTipos.cpp.
 */
#include "engine/ubProcessoAcaoControle.h"

#include "db/uDatabase.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc {

// Maps the four log-level enumerators one to one. The return after the switch covers a stored
// ordinal that matches no case.
TLogLevel NivelDoLog(TAcaoLogLevel ALogLevel) {
  switch (ALogLevel) {
  case TAcaoLogLevel::allTrace: return TLogLevel::llTrace;
  case TAcaoLogLevel::allDebug: return TLogLevel::llDebug;
  case TAcaoLogLevel::allInfo: return TLogLevel::llInfo;
  case TAcaoLogLevel::allWarn: return TLogLevel::llWarn;
  }
  return TLogLevel::llTrace;
}

namespace {

// The message goes through SubstituirVariaveis against the manager before it is logged, so
// variable references are resolved at run time.
void Log(TProcessoAcaoLog& AAcao, TProcessoManager& AProcessoManager) {
  AProcessoManager.DoLog(AAcao.SubstituirVariaveis(AAcao.Mensagem(), AProcessoManager),
                         NivelDoLog(AAcao.LogLevel()));
}

// The value is stored as entered: references in it are not substituted.
void SetVariavel(TProcessoAcaoSetVariavel& AAcao, TProcessoManager& AProcessoManager) {
  const std::string& LNome = AAcao.Variavel();
  std::string atual;
  // The current value is read only when the name exists as a plain or an array variable, so an
  // unknown name counts as empty. With SomenteSeVazio set, only an empty value is overwritten;
  // without it, every run writes.
  if (AProcessoManager.HasVariavel(LNome) || AProcessoManager.HasArrayVariavel(LNome))
    atual = AProcessoManager.GetValorVariavel(LNome);
  if (!AAcao.SomenteSeVazio() || atual.empty()) AProcessoManager.SetVariavel(LNome, AAcao.Valor());
}

void IniciarTransacao(TProcessoAcaoIniciarTransacao&, TProcessoManager& AProcessoManager) {
  // The manager's StartTransaction decides whether a database transaction begins; only when it
  // returns true does the connection from GetConexao(-1) start one. Commit below follows the same
  // pattern.
  if (AProcessoManager.StartTransaction()) AProcessoManager.GetConexao(-1).StartTransaction();
}

void ComitarTransacao(TProcessoAcaoComitarTransacao&, TProcessoManager& AProcessoManager) {
  if (AProcessoManager.CommitTransaction()) AProcessoManager.GetConexao(-1).Commit();
}

// The markers do nothing themselves: the run repeats the blocks they delimit.
void Marcador(TProcessoAcao&, TProcessoManager&) {}

// Stores the body of class C in the slot of C::KTipo. The body is a template argument, so each
// kind gets its own ExecutarComo instantiation and captures no state.
template <typename C, void (*ACorpo)(C&, TProcessoManager&)> void Por(TCorposAcoes& ACorpos) {
  ACorpos.Executar[static_cast<size_t>(C::KTipo)] = &ExecutarComo<C, ACorpo>;
}

} // namespace

TCorposAcoes CorposControle() {
  TCorposAcoes LCorpos;
  Por<TProcessoAcaoLog, &Log>(LCorpos);
  Por<TProcessoAcaoSetVariavel, &SetVariavel>(LCorpos);
  Por<TProcessoAcaoIniciarTransacao, &IniciarTransacao>(LCorpos);
  Por<TProcessoAcaoComitarTransacao, &ComitarTransacao>(LCorpos);
  // The four markers share Marcador directly, without ExecutarComo, since it takes the base class.
  for (TProcessoAcaoTipo LMarcador :
       {TProcessoAcaoTipo::patInicioLoop, TProcessoAcaoTipo::patFimLoop,
        TProcessoAcaoTipo::patInicioForEach, TProcessoAcaoTipo::patFimForEach})
    LCorpos.Executar[static_cast<size_t>(LMarcador)] = &Marcador;
  return LCorpos;
}

} // namespace vc
