#pragma once
// The run history as the API reads it: the instance's history (its file, or the shared
// store's tables); the JSON form of a run is execucao/ubExecucaoJson.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/ubHistorico.h"

namespace vc {

// Reads the history AArquivo (the instance's: AStore's, the configured store's when null); a
// missing file has no runs. Raises EHistorico or EDatabase when
// it cannot be read. A run left "Executando" by a program that is gone reads "Interrompida".
class TLeitorHistorico {
public:
  explicit TLeitorHistorico(std::string AArquivo = THistoricoBanco::ArquivoHistorico,
                            std::shared_ptr<const TStore> AStore = nullptr)
      : FArquivo(std::move(AArquivo)), FStore(std::move(AStore)) {}
  // The run with its actions; nullopt when there is none of that id.
  std::optional<THistoricoExecucao> Execucao(std::int64_t AId) const;
  // The latest runs (of one process when AIdProcesso is set), newest first, no actions.
  std::vector<THistoricoExecucao> Execucoes(std::optional<std::int64_t> AIdProcesso,
                                            std::int32_t ALimite) const;

private:
  std::string FArquivo;
  std::shared_ptr<const TStore> FStore;
};

} // namespace vc
