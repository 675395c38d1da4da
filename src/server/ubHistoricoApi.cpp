#include "server/ubHistoricoApi.h"

#include <filesystem>

#include "store/ubHistoricoCompartilhado.h"

namespace vc {

namespace {

// Whether there is a history to read: a store's own tables always are; a history file the
// API would have to make first is not.
bool Existe(const TStore& AStore) {
  const std::string arquivo = AStore.ArquivoHistorico();
  if (arquivo.empty()) return true;
  std::error_code erro;
  return std::filesystem::exists(arquivo, erro);
}

} // namespace

// Read on the program's own connection to the history, the one its runs write through.
std::optional<THistoricoExecucao> TLeitorHistorico::Execucao(std::int64_t AId) const {
  const auto store = StoreDoHistorico(FArquivo, FStore);
  if (!Existe(*store)) return std::nullopt;
  return THistoricoCompartilhado::Obter(FArquivo, 10000, store)->Usar([&](THistoricoBanco& ABanco) {
    return ABanco.Execucao(AId);
  });
}

std::vector<THistoricoExecucao> TLeitorHistorico::Execucoes(std::optional<std::int64_t> AIdProcesso,
                                                            std::int32_t ALimite) const {
  const auto store = StoreDoHistorico(FArquivo, FStore);
  if (!Existe(*store)) return {};
  return THistoricoCompartilhado::Obter(FArquivo, 10000, store)->Usar([&](THistoricoBanco& ABanco) {
    return ABanco.Execucoes(AIdProcesso.value_or(0), ALimite);
  });
}

} // namespace vc
