#include "app/ubCommandLineExecutor.h"

#include <cstdio>
#include <memory>

#include "app/ubSinais.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"
#include "store/ubGravadorHistorico.h"
#include "store/ubSession.h"

namespace vc {

std::string ParametrosComoTexto(const std::vector<std::string>& AArgs) {
  std::string texto;
  for (size_t i = 0; i < AArgs.size(); ++i) {
    if (i > 0) texto += ' ';
    texto += AArgs[i];
  }
  return texto;
}

bool ExecutarProcessoDoParametro(const std::vector<std::string>& AArgs) {
  const std::string primeiro = AArgs.empty() ? std::string() : AArgs.front();
  if (primeiro.empty() || primeiro.front() != '-') throw IntegradorException(1);
  const std::string nome = primeiro.substr(1);
  TProcesso* processo = TSession::Instance().GetProcesso(nome);
  if (!processo) throw IntegradorException(2);
  try {
    auto executavel = std::make_unique<TProcessoExecutavel>();
    executavel->Assign(*processo);
    if (auto parada = ParadaDosSinais()) executavel->SetParada(std::move(parada));
    auto manager = std::make_unique<TProcessoManager>(executavel.get());
    TGravadorHistorico historico(*executavel, TOrigemExecucao::oeLinhaComando);
    historico.Acompanhar(*manager);
    try {
      executavel->Executar(*manager);
    } catch (const std::exception& e) {
      historico.Concluir(*manager, 9, ExceptionMessage(e));
      throw;
    }
    // The executor has logged a failed run already; its outcome stays in the run context.
    const bool sucesso = manager->ErrorCode() == 0;
    historico.Concluir(*manager, sucesso ? 0 : 9);
    manager.reset();
    executavel.reset();
    return sucesso;
  } catch (const std::exception& e) {
    throw IntegradorException(9, ExceptionMessage(e));
  }
}

int ExecutarLinhaDeComando(const std::vector<std::string>& AArgs) {
  try {
    TSession::Instance().Load();
  } catch (const std::exception& e) {
    // Nobody is there to close a window: say it where a scheduler looks, and stop.
    const std::string msg = ExceptionMessage(e);
    LogError(msg);
    std::fprintf(stderr, "%s\n", msg.c_str());
    return 1;
  }
  LogInfo("Iniciando: " + ParametrosComoTexto(AArgs));
  int resultado = 0;
  try {
    // A run that ended in failure answers 9, so that a scheduler sees it.
    if (!ExecutarProcessoDoParametro(AArgs)) resultado = 9;
  } catch (const IntegradorException& e) {
    resultado = e.Codigo();
    LogError(e.Message());
  } catch (const std::exception& e) {
    resultado = -1;
    LogError("Erro desconhecido. " + ExceptionMessage(e));
  }
  return resultado;
}

} // namespace vc
