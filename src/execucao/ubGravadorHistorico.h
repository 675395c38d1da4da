#pragma once
// Records one run in the run history. Whoever runs a process (the command-line runner, the
// desktop's run window) makes one before Executar and concludes it after:
//
//   TGravadorHistorico historico(*executavel, TOrigemExecucao::oeJanela);
//   historico.Acompanhar(*manager);
//   executavel->Executar(*manager);
//   historico.Concluir(*manager);
//
// Recording never changes the run: a history that cannot be opened or written (switched
// off, locked, damaged, disk full) costs one WARN line in the log and nothing else.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ubRegistroExecucao.h"
#include "store/ubHistorico.h"
#include "store/ubHistoricoCompartilhado.h"

namespace vc {

class TProcesso;
class TProcessoManager;

// [HISTORICO] of "VarentimConnect.ini", and where the instance's history lives.
struct TConfiguracaoHistorico {
  bool Ativo = true;
  // Runs started longer ago are removed when a run starts (looked for at most once a minute
  // per program); at least 1.
  std::int64_t Dias = 90;
  std::shared_ptr<const TStore> Store; // the instance's store, whose history it is
};
TConfiguracaoHistorico LerConfiguracaoHistorico();

class TGravadorHistorico final : public TRegistroExecucao {
public:
  // Reads the settings (AConfiguracao: read already); when on, takes the program's
  // connection to the history and removes the runs older than the days kept. AArquivo and
  // AEsperaMs: the file and the busy time-out (tests).
  TGravadorHistorico(const TProcesso& AProcesso, TOrigemExecucao AOrigem,
                     const std::string& AArquivo = THistoricoBanco::ArquivoHistorico,
                     int AEsperaMs = 10000,
                     const TConfiguracaoHistorico* AConfiguracao = nullptr) noexcept;
  ~TGravadorHistorico() override;
  TGravadorHistorico(const TGravadorHistorico&) = delete;
  TGravadorHistorico& operator=(const TGravadorHistorico&) = delete;

  // Before Acompanhar, by the holder of the process's exclusive run: the process's runs still
  // "Executando" in the history are runs whose program died, and are recorded "Interrompida".
  void MarcarInterrompidas() noexcept;
  // Who asked for the run (the server face's API user), before Acompanhar.
  void SetUsuario(std::string AUsuario);
  // Becomes the recorder of the run, starts its clock and writes the run's start row
  // ("Executando", Id set). The actions' rows are kept here until Concluir.
  void Acompanhar(TProcessoManager& AProcessoManager) noexcept;
  // Completes the run's row, in one transaction with its actions: its outcome from the run context
  // (failed, or stopped when a stop was requested), the exit code of a command-line run, and AErro
  // when the run could not even start (Executar raised). Only the first call writes.
  void Concluir(const TProcessoManager& AProcessoManager,
                std::optional<std::int32_t> ACodigoSaida = std::nullopt,
                const std::string& AErro = {}) noexcept;
  // Whether this run is being recorded (history on and the file opened).
  bool Gravando() const { return FBanco != nullptr; }
  // The run's row as written (Id set), for a view that shows it at once; after Concluir,
  // with its end and its actions.
  const THistoricoExecucao& Execucao() const { return FExecucao; }
  // After Concluir: hands the run as recorded over (Execucao is empty then).
  THistoricoExecucao Entregar() { return std::move(FExecucao); }

  void AcaoIniciada(std::int32_t AIndice, const TProcessoAcao& AAcao) noexcept override;
  void AcaoTerminada(std::int32_t AIndice, const std::string* AErro) noexcept override;
  void Figura(TFiguraAcao AFigura, std::int64_t AQuantidade) noexcept override;

private:
  using TRelogio = std::chrono::steady_clock;
  struct TAberta {
    std::int32_t Indice;
    TRelogio::time_point Inicio;
  };
  void Avisar(const std::string& AMotivo) noexcept;

  // How long the end of a run waits for a shared store's server that went away.
  static constexpr int KEsperaStoreS = 15;
  std::string FArquivo;
  int FEsperaMs;
  std::shared_ptr<const TStore> FStore;
  std::shared_ptr<THistoricoCompartilhado> FBanco;
  THistoricoExecucao FExecucao;
  std::vector<THistoricoAcao> FAcoes; // by position; Execucoes 0: never ran
  std::vector<TAberta> FAbertas;      // actions running, innermost last
  TRelogio::time_point FInicio;
  TProcessoManager* FManager = nullptr;
  bool FConcluida = false;
};

} // namespace vc
