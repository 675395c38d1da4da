#include "server/ubHistoricoApi.h"

#include <filesystem>

#include "store/ubHistoricoCompartilhado.h"
#include "store/ubStoreConfig.h"

namespace vc {

namespace {

// The store's URL when the history read is the instance's and lives there; "" otherwise.
std::string UrlDoHistorico(const std::string& AArquivo) {
  return AArquivo == THistoricoBanco::ArquivoHistorico ? UrlStoreConfigurada() : std::string();
}

// Whether there is a history to read: the shared store's tables always are; a history file
// the API would have to make first is not.
bool Existe(const std::string& AArquivo, const std::string& AUrl) {
  if (!AUrl.empty()) return true;
  std::error_code erro;
  return std::filesystem::exists(AArquivo, erro);
}

} // namespace

// Read on the program's own connection to the history, the one its runs write through.
std::optional<THistoricoExecucao> TLeitorHistorico::Execucao(std::int64_t AId) const {
  const std::string url = UrlDoHistorico(FArquivo);
  if (!Existe(FArquivo, url)) return std::nullopt;
  return THistoricoCompartilhado::Obter(FArquivo, 10000, url)->Usar([&](THistoricoBanco& ABanco) {
    return ABanco.Execucao(AId);
  });
}

std::vector<THistoricoExecucao> TLeitorHistorico::Execucoes(std::optional<std::int64_t> AIdProcesso,
                                                            std::int32_t ALimite) const {
  const std::string url = UrlDoHistorico(FArquivo);
  if (!Existe(FArquivo, url)) return {};
  return THistoricoCompartilhado::Obter(FArquivo, 10000, url)->Usar([&](THistoricoBanco& ABanco) {
    return ABanco.Execucoes(AIdProcesso.value_or(0), ALimite);
  });
}

} // namespace vc
