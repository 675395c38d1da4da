#include "server/ubAutenticacaoApi.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "base/uEncryptUtils.h"
#include "base/ubEncryptUtils.h"

namespace vc {

std::optional<TCredencialBasic> LerAutorizacaoBasic(std::string_view AValor) {
  constexpr std::string_view KPrefixo = "basic ";
  if (AValor.size() <= KPrefixo.size()) return std::nullopt;
  for (size_t i = 0; i < KPrefixo.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(AValor[i])) != KPrefixo[i]) return std::nullopt;
  std::string_view codigo = AValor.substr(KPrefixo.size());
  while (!codigo.empty() && codigo.front() == ' ')
    codigo.remove_prefix(1);
  while (!codigo.empty() && codigo.back() == ' ')
    codigo.remove_suffix(1);
  if (codigo.empty() || codigo.size() > 4096) return std::nullopt;
  std::string texto;
  try {
    texto = Base64Decode(codigo);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const size_t doisPontos = texto.find(':');
  if (doisPontos == std::string::npos) return std::nullopt;
  return TCredencialBasic{texto.substr(0, doisPontos), texto.substr(doisPontos + 1)};
}

TLimitadorFalhas::TLimitadorFalhas(int AMaximo, std::chrono::seconds AJanela,
                                   std::chrono::seconds ABloqueio)
    : FMaximo(AMaximo), FJanela(AJanela), FBloqueio(ABloqueio) {}

bool TLimitadorFalhas::Bloqueado(const std::string& AChave, TRelogio::time_point AAgora) {
  std::lock_guard<std::mutex> g(FLock);
  const auto it = FEstados.find(AChave);
  return it != FEstados.end() && AAgora < it->second.BloqueadoAte;
}

void TLimitadorFalhas::Falhou(const std::string& AChave, TRelogio::time_point AAgora) {
  std::lock_guard<std::mutex> g(FLock);
  // Many names tried once each must not fill the memory: the stale ones go first.
  if (FEstados.size() >= 10000) Limpar(AAgora);
  TEstado& e = FEstados[AChave];
  std::erase_if(e.Falhas, [&](TRelogio::time_point t) { return t + FJanela <= AAgora; });
  e.Falhas.push_back(AAgora);
  if (static_cast<int>(e.Falhas.size()) >= FMaximo) {
    e.BloqueadoAte = AAgora + FBloqueio;
    e.Falhas.clear();
  }
}

void TLimitadorFalhas::Limpar(TRelogio::time_point AAgora) {
  std::erase_if(FEstados, [&](const auto& par) {
    const TEstado& e = par.second;
    return AAgora >= e.BloqueadoAte && (e.Falhas.empty() || e.Falhas.back() + FJanela <= AAgora);
  });
}

TAutenticacao TAutenticadorApi::Autenticar(std::string_view AAutorizacao,
                                           const std::string& AEndereco, std::string& AUsuario,
                                           TLimitadorFalhas::TRelogio::time_point AAgora,
                                           TDateTime AHoje) {
  const std::string chaveEndereco = "e:" + AEndereco;
  const std::optional<TCredencialBasic> credencial = LerAutorizacaoBasic(AAutorizacao);
  const std::string chaveUsuario = credencial ? "u:" + credencial->Usuario : std::string();
  if (FLimitador.Bloqueado(chaveEndereco, AAgora) ||
      (credencial && FLimitador.Bloqueado(chaveUsuario, AAgora)))
    return TAutenticacao::auBloqueado;
  // A request without credentials is a question, not a guess: refused, not counted.
  if (!credencial) return TAutenticacao::auRecusado;

  const std::optional<TUsuarioApi> usuario = FBusca(credencial->Usuario);
  // The digest is made and compared whatever the user, so the time taken tells nothing.
  const std::string digest = THashUtils::SHA256(credencial->Senha);
  const std::string esperado = usuario && usuario->Digest.size() == digest.size()
                                   ? usuario->Digest
                                   : std::string(digest.size(), '\0');
  std::string recebido = digest;
  std::transform(recebido.begin(), recebido.end(), recebido.begin(), ::tolower);
  std::string guardado = esperado;
  std::transform(guardado.begin(), guardado.end(), guardado.begin(), ::tolower);
  const bool igual = CRYPTO_memcmp(recebido.data(), guardado.data(), recebido.size()) == 0;
  const bool vigente =
      usuario && (usuario->Validade <= 0 || DateOf(AHoje) <= DateOf(usuario->Validade));
  if (usuario && igual && vigente && !usuario->Digest.empty()) {
    AUsuario = credencial->Usuario;
    return TAutenticacao::auAceito;
  }
  FLimitador.Falhou(chaveEndereco, AAgora);
  FLimitador.Falhou(chaveUsuario, AAgora);
  return TAutenticacao::auRecusado;
}

} // namespace vc
