#pragma once
// The run history as the API shows it: runs read from the history file (read-only) and
// their JSON form. Times are ISO 8601 in local time with the offset.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/ubHistorico.h"

namespace vc {

// "2024-01-31T14:05:00.123-03:00" for milliseconds since 1970-01-01 UTC.
std::string HoraIso8601(std::int64_t AMs);

// One run as the API tells it; the user comes from the history when it keeps one.
struct TExecucaoLida {
  THistoricoExecucao Execucao;
  std::string Usuario;
  std::int32_t Resultado = 0; // the stored ordinal
  std::int32_t Origem = 0;    // the stored ordinal
};

// "sucesso", "falha", "parada", "executando", "interrompida" by ordinal.
const char* ResultadoApi(std::int32_t AOrdinal);
// "linha_de_comando", "janela", "api" by ordinal.
const char* OrigemApi(std::int32_t AOrdinal);

// Reads the history file AArquivo; a missing file has no runs. Raises EHistorico when the
// file cannot be read.
class TLeitorHistorico {
public:
  explicit TLeitorHistorico(std::string AArquivo = THistoricoBanco::ArquivoHistorico)
      : FArquivo(std::move(AArquivo)) {}
  // The run with its actions; nullopt when there is none of that id.
  std::optional<TExecucaoLida> Execucao(std::int64_t AId) const;
  // The latest runs (of one process when AIdProcesso is set), newest first, no actions.
  std::vector<TExecucaoLida> Execucoes(std::optional<std::int64_t> AIdProcesso,
                                       std::int32_t ALimite) const;

private:
  std::string FArquivo;
};

// The run record: id, processo, origem, usuario, inicio, fim, duracao_ms, resultado, erro
// and, when AComAcoes, acoes.
nlohmann::ordered_json ExecucaoJson(const TExecucaoLida& AExecucao, bool AComAcoes);

} // namespace vc
