#include "engine/ubProcessoAcaoControle.h"

#include "db/uDatabase.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc {

TLogLevel NivelDoLog(TAcaoLogLevel ALogLevel) {
  switch (ALogLevel) {
  case TAcaoLogLevel::allTrace: return TLogLevel::llTrace;
  case TAcaoLogLevel::allDebug: return TLogLevel::llDebug;
  case TAcaoLogLevel::allInfo: return TLogLevel::llInfo;
  case TAcaoLogLevel::allWarn: return TLogLevel::llWarn;
  }
  return TLogLevel::llTrace;
}

void TProcessoAcaoLog::Executar(TProcessoManager& AProcessoManager) {
  AProcessoManager.DoLog(SubstituirVariaveis(FMensagem, AProcessoManager), NivelDoLog(FLogLevel));
}

// The value is stored as entered: references in it are not substituted.
void TProcessoAcaoSetVariavel::Executar(TProcessoManager& AProcessoManager) {
  std::string atual;
  if (AProcessoManager.HasVariavel(FVariavel) || AProcessoManager.HasArrayVariavel(FVariavel))
    atual = AProcessoManager.GetValorVariavel(FVariavel);
  if (!FSomenteSeVazio || atual.empty()) AProcessoManager.SetVariavel(FVariavel, FValor);
}

void TProcessoAcaoIniciarTransacao::Executar(TProcessoManager& AProcessoManager) {
  if (AProcessoManager.StartTransaction()) AProcessoManager.GetConexao(-1).StartTransaction();
}

void TProcessoAcaoComitarTransacao::Executar(TProcessoManager& AProcessoManager) {
  if (AProcessoManager.CommitTransaction()) AProcessoManager.GetConexao(-1).Commit();
}

// The markers do nothing themselves: the run repeats the blocks they delimit.
void TProcessoAcaoInicioLoop::Executar(TProcessoManager&) {}
void TProcessoAcaoFimLoop::Executar(TProcessoManager&) {}
void TProcessoAcaoInicioForEach::Executar(TProcessoManager&) {}
void TProcessoAcaoFimForEach::Executar(TProcessoManager&) {}

} // namespace vc
