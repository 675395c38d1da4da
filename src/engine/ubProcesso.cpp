#include "engine/ubProcesso.h"

namespace vc {

void TProcesso::CopiarCampos(const TProcesso& ASource) {
  FId = ASource.FId;
  FIdTemplate = ASource.FIdTemplate;
  FNome = ASource.FNome;
  FDescricao = ASource.FDescricao;
  FIdConexao = ASource.FIdConexao;
  FConsultaEmpresas = ASource.FConsultaEmpresas;
  FFuncaoConsultaEmpresas = ASource.FFuncaoConsultaEmpresas;
  FFlagExecucao = ASource.FFlagExecucao;
  FConsultaFlagExecucao = ASource.FConsultaFlagExecucao;
  FEnvioEmail = ASource.FEnvioEmail;
  FRetornarJSON = ASource.FRetornarJSON;
  FTransacao = ASource.FTransacao;
  FExcluido = ASource.FExcluido;
}

TProcessoAcaoList TProcesso::ClonarAcoes(const TProcessoAcaoList& AAcoes) {
  TProcessoAcaoList copia;
  copia.reserve(AAcoes.size());
  for (const auto& acao : AAcoes)
    copia.push_back(acao->Clone());
  return copia;
}

std::unique_ptr<TProcesso> TProcesso::Clone() const {
  auto copia = std::make_unique<TProcesso>();
  copia->CopiarCampos(*this);
  copia->FAcoes = ClonarAcoes(FAcoes);
  return copia;
}

} // namespace vc
