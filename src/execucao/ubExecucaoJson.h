#pragma once
// A run of the history as JSON, the one form every face shows it in: the server face's
// answers and the command line's "--execucoes" lines. Times are ISO 8601 in local time
// with the offset.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "base/uIso8601.h"
#include "store/ubHistorico.h"

namespace vc {

// The run record: id, processo, origem, usuario, inicio, fim (null for a run without an
// end: "executando", "interrompida"), duracao_ms, resultado, erro and, when AComAcoes,
// acoes (posicao from 1, tipo, descricao, duracao_ms, resultado, erro, execucoes and the
// figures; an action that never ran is "nao_executada").
nlohmann::ordered_json ExecucaoJson(const THistoricoExecucao& AExecucao, bool AComAcoes);

} // namespace vc
