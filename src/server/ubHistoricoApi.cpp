#include "server/ubHistoricoApi.h"

#include <filesystem>

#include "store/ubStoreConfig.h"

namespace vc {

namespace {

// Whether there is a history to read: the shared store's tables always are; a history file
// the API would have to make first is not.
bool Existe(const std::string& AArquivo) {
  if (AArquivo == THistoricoBanco::ArquivoHistorico && !UrlStoreConfigurada().empty()) return true;
  std::error_code erro;
  return std::filesystem::exists(AArquivo, erro);
}

} // namespace

std::optional<THistoricoExecucao> TLeitorHistorico::Execucao(std::int64_t AId) const {
  if (!Existe(FArquivo)) return std::nullopt;
  return THistoricoBanco(FArquivo).Execucao(AId);
}

std::vector<THistoricoExecucao> TLeitorHistorico::Execucoes(std::optional<std::int64_t> AIdProcesso,
                                                            std::int32_t ALimite) const {
  if (!Existe(FArquivo)) return {};
  return THistoricoBanco(FArquivo).Execucoes(AIdProcesso.value_or(0), ALimite);
}

} // namespace vc
