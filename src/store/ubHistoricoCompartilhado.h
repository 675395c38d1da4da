#pragma once
// The program's history connections: one per history (a file, or the shared store's tables)
// and busy time-out, opened at its first use and kept for the rest of the program, shared by
// every run and every reader of the program. The program's threads take turns on the
// connection's lock, so they never meet on the file's own lock (whose wait sleeps whole
// milliseconds) and never pay the open (schema read, page cache) again per run.
//
//   auto historico = THistoricoCompartilhado::Obter(THistoricoBanco::ArquivoHistorico);
//   historico->Usar([&](THistoricoBanco& ABanco) { ABanco.Iniciar(execucao); });

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "db/uDatabase.h"
#include "store/ubHistorico.h"

namespace vc {

class THistoricoCompartilhado {
public:
  // Runs older than the days kept are looked for at most this often per history.
  static constexpr std::chrono::seconds KIntervaloLimpeza{60};

  // The connection to AArquivo, or to AStore's history (the configured store's when null)
  // when AArquivo is the instance's history. Opens one when there is none yet, when the file at
  // that path is not the one opened (removed, replaced), after the last one failed, or in a child
  // of a fork. In-memory and URI files are never shared: each call opens its own. Raises what
  // THistoricoBanco's constructor raises.
  static std::shared_ptr<THistoricoCompartilhado>
  Obter(const std::string& AArquivo, int AEsperaMs = 10000,
        std::shared_ptr<const TStore> AStore = nullptr);

  explicit THistoricoCompartilhado(std::unique_ptr<THistoricoBanco> ABanco);
  ~THistoricoCompartilhado();
  THistoricoCompartilhado(const THistoricoCompartilhado&) = delete;
  THistoricoCompartilhado& operator=(const THistoricoCompartilhado&) = delete;

  // Runs AFazer on the connection, alone. A database error marks the connection failed (the
  // next Obter opens another) and goes on to the caller.
  template <class TFazer> auto Usar(TFazer&& AFazer) {
    std::lock_guard<std::mutex> g(FLock);
    try {
      return AFazer(*FBanco);
    } catch (const EDatabase&) {
      FFalhou = true;
      throw;
    }
  }
  bool Falhou() const { return FFalhou; }
  bool Compartilhado() const { return FBanco->Compartilhado(); }
  // True once per KIntervaloLimpeza (the first time at once): whoever gets it removes the
  // runs older than the days kept.
  bool LimpezaDevida();

private:
  friend class TRegistroHistoricos;
  std::mutex FLock;
  std::unique_ptr<THistoricoBanco> FBanco;
  std::atomic<bool> FFalhou{false};
  pid_t FPid;
  std::chrono::steady_clock::time_point FProximaLimpeza{};
};

} // namespace vc
