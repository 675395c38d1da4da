/*
 * Checks and copies processes. The action-order rule looks at each action's type and content
 * setting to find the ones that consume a select's rows, then checks whether the action just
 * before is an SQL select. A clone copies the fields through the process field table and clones
 * each action into a new owning list, keeping the order.
 */
#include "engine/ubProcesso.h"

#include <algorithm>

#include "engine/ubProcessoCampos.h"

namespace vc {

bool PrecisaDeSelect(const TProcessoAcao& AAcao) {
  // Each kind's content setting decides, so only an insert, a CSV transmission and a CSV e-mail
  // read the previous select's rows.
  if (const auto* s = dynamic_cast<const TProcessoAcaoExecutarSQL*>(&AAcao))
    return s->ExecutarSqlTipo() == TExecutarSqlTipo::estInsert;
  if (const auto* t = dynamic_cast<const TProcessoAcaoTransmitir*>(&AAcao))
    return t->TransmitirConteudo() == TTransmitirConteudo::ttCsv;
  if (const auto* e = dynamic_cast<const TProcessoAcaoEnviarEmail*>(&AAcao))
    return e->Conteudo() == TEnviarEmailConteudo::eecCsv;
  return false;
}

bool SelectAnterior(const TProcessoAcaoList& AAcoes, size_t APosicao) {
  // Position 0 has nothing before it. A position equal to the size still checks the last action,
  // so a caller may ask about an action about to be appended.
  if (APosicao == 0 || APosicao > AAcoes.size()) return false;
  const auto* s = dynamic_cast<const TProcessoAcaoExecutarSQL*>(AAcoes[APosicao - 1].get());
  return s != nullptr && s->ExecutarSqlTipo() == TExecutarSqlTipo::estSelect;
}

std::optional<TErroOrdemAcao> VerificarOrdemAcoes(const TProcessoAcaoList& AAcoes) {
  for (size_t i = 0; i < AAcoes.size(); ++i) {
    const TProcessoAcao& a = *AAcoes[i];
    // Actions that need no select, or have one right before them, pass; the first failing one ends
    // the scan.
    if (!PrecisaDeSelect(a) || SelectAnterior(AAcoes, i)) continue;
    if (dynamic_cast<const TProcessoAcaoExecutarSQL*>(&a))
      return TErroOrdemAcao{i, "Antes de um processo de inserção deve haver um processo de "
                               "consulta."};
    if (dynamic_cast<const TProcessoAcaoTransmitir*>(&a))
      return TErroOrdemAcao{i, "Antes de um processo de transmissão de CSV deve haver um "
                               "processo de consulta."};
    // PrecisaDeSelect is true only for the three kinds, so reaching here means an e-mail with CSV.
    return TErroOrdemAcao{i, "Antes de um processo de envio de email com CSV deve haver um "
                             "processo de consulta."};
  }
  return std::nullopt;
}

bool NomeVariavelValido(std::string_view ANome) {
  if (ANome.empty() || ANome.size() > 64) return false;
  for (size_t i = 0; i < ANome.size(); ++i) {
    // The cast makes bytes above 127 fail the ASCII tests. "_1" is valid; "1A" is not, because a
    // digit cannot come first.
    const unsigned char c = static_cast<unsigned char>(ANome[i]);
    const bool letra = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letra && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool TProcesso::AceitaVariavelApi(std::string_view ANome) const {
  return std::find(FVariaveisApi.begin(), FVariaveisApi.end(), ANome) != FVariaveisApi.end();
}

void TProcesso::CopiarCampos(const TProcesso& ASource) {
  // Each field descriptor reads the value from the source and writes it into this process; the
  // schedules are copied directly below.
  for (const TCampoProcesso& c : CamposProcesso())
    c.Gravar(*this, c.Ler(ASource));
  FAgendamentos = ASource.FAgendamentos;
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
