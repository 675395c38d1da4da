/*
 * Reads HTTP Basic credentials and checks them against API users found through a lookup function,
 * with three TLimitadorFalhas counting failures per user-and-address pair, per address and per
 * user. Autenticar first asks the limiters how long the caller is still refused, then compares the
 * SHA-256 digest of the password with the stored one in constant time, recording a failure in all
 * three limiters when it does not match. Each limiter keeps per-key state in a hash map and an
 * ordered set by expiry, and both change together under its lock.
 */
#include "server/ubAutenticacaoApi.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "base/uEncryptUtils.h"
#include "base/ubEncryptUtils.h"

namespace vc {

// The scheme matches in any case ("Basic", "BASIC"), and at least one character must follow "basic
// ". Spaces are trimmed, over 4096 characters is refused before decoding, and decoding errors give
// nullopt. The split is at the first colon, so "a:b:c" gives user "a" and password "b:c".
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

// FBloqueioMaximo is never below FBloqueio, so the cap cannot shorten the first lockout.
TLimitadorFalhas::TLimitadorFalhas(int AMaximo, std::chrono::seconds AJanela,
                                   std::chrono::seconds ABloqueio,
                                   std::chrono::seconds ABloqueioMaximo, std::size_t ACapacidade)
    : FMaximo(AMaximo), FJanela(AJanela), FBloqueio(ABloqueio),
      FBloqueioMaximo(std::max(ABloqueio, ABloqueioMaximo)), FCapacidade(ACapacidade) {}

// Only reads state: zero for an unknown key or a lockout already over.
TLimitadorFalhas::TRelogio::duration TLimitadorFalhas::Espera(const std::string& AChave,
                                                              TRelogio::time_point AAgora) {
  std::lock_guard<std::mutex> g(FLock);
  const auto it = FEstados.find(AChave);
  if (it == FEstados.end() || AAgora >= it->second.BloqueadoAte) return TRelogio::duration::zero();
  return it->second.BloqueadoAte - AAgora;
}

// The set entry is found through the state's current Expira, so it must be erased before the map
// entry that holds it.
void TLimitadorFalhas::Remover(std::unordered_map<std::string, TEstado>::iterator AEstado) {
  FPorExpiracao.erase({AEstado->second.Expira, AEstado->first});
  FEstados.erase(AEstado);
}

void TLimitadorFalhas::Falhou(const std::string& AChave, TRelogio::time_point AAgora) {
  std::lock_guard<std::mutex> g(FLock);
  // Keys nothing is remembered of any more go first; then, when still full, the one
  // forgotten soonest anyway.
  while (!FPorExpiracao.empty() && FPorExpiracao.begin()->first <= AAgora)
    Remover(FEstados.find(FPorExpiracao.begin()->second));
  auto it = FEstados.find(AChave);
  if (it == FEstados.end()) {
    // Eviction happens only for a new key, and drops the key whose memory ends soonest.
    if (FEstados.size() >= FCapacidade && !FPorExpiracao.empty())
      Remover(FEstados.find(FPorExpiracao.begin()->second));
    it = FEstados.emplace(AChave, TEstado{}).first;
  } else {
    FPorExpiracao.erase({it->second.Expira, AChave});
  }
  TEstado& e = it->second;
  // Failures older than the window drop out: with 60 s, a failure at t=0 no longer counts at t=60.
  while (!e.Falhas.empty() && e.Falhas.front() + FJanela <= AAgora)
    e.Falhas.pop_front();
  e.Falhas.push_back(AAgora);
  // Lockouts double: with 60 s and a cap of 3600, they last 60, 120, 240, 480, 960, 1920, then
  // 3600 s. The shift is capped at 20. Failures are cleared, so the next lockout needs FMaximo new
  // ones.
  if (static_cast<int>(e.Falhas.size()) >= FMaximo) {
    const auto duracao = std::min<std::chrono::seconds>(
        FBloqueioMaximo, FBloqueio * (1LL << std::min(e.Bloqueios, 20)));
    e.BloqueadoAte = AAgora + duracao;
    ++e.Bloqueios;
    e.Falhas.clear();
  }
  // A key that was locked out is remembered until its lockout ends plus FBloqueioMaximo, so the
  // doubling survives; otherwise it is remembered until the window ends.
  e.Expira = std::max(AAgora + FJanela,
                      e.Bloqueios > 0 ? e.BloqueadoAte + FBloqueioMaximo : TRelogio::time_point{});
  FPorExpiracao.emplace(e.Expira, AChave);
}

void TLimitadorFalhas::Esquecer(const std::string& AChave) {
  std::lock_guard<std::mutex> g(FLock);
  const auto it = FEstados.find(AChave);
  if (it != FEstados.end()) Remover(it);
}

std::size_t TLimitadorFalhas::Tamanho() {
  std::lock_guard<std::mutex> g(FLock);
  return FEstados.size();
}

namespace {

// A user name as a key: long ones are cut, so that a key costs little memory.
std::string ChaveUsuario(const std::string& AUsuario) { return AUsuario.substr(0, 128); }

} // namespace

// Without credentials only the address limiter is asked; a request with credentials may be refused
// by any of the three.
TAutenticacao TAutenticadorApi::Autenticar(std::string_view AAutorizacao,
                                           const std::string& AEndereco, std::string& AUsuario,
                                           TLimitadorFalhas::TRelogio::time_point AAgora,
                                           TDateTime AHoje, std::chrono::seconds* AEspera) {
  const std::optional<TCredencialBasic> credencial = LerAutorizacaoBasic(AAutorizacao);
  const std::string chaveUsuario = credencial ? ChaveUsuario(credencial->Usuario) : std::string();
  // The newline separates user and address inside the pair key.
  const std::string chavePar = chaveUsuario + '\n' + AEndereco;
  auto espera = FEnderecos.Espera(AEndereco, AAgora);
  if (credencial)
    espera =
        std::max({espera, FPares.Espera(chavePar, AAgora), FUsuarios.Espera(chaveUsuario, AAgora)});
  if (espera > TLimitadorFalhas::TRelogio::duration::zero()) {
    if (AEspera) *AEspera = std::chrono::ceil<std::chrono::seconds>(espera);
    return TAutenticacao::auBloqueado;
  }
  // A request without credentials is a question, not a guess: refused, not counted.
  if (!credencial) return TAutenticacao::auRecusado;

  const std::optional<TUsuarioApi> usuario = FBusca(credencial->Usuario);
  // The digest is made and compared whatever the user, so the time taken tells nothing.
  const std::string digest = THashUtils::SHA256(credencial->Senha);
  // With no user or a digest of another length, a dummy of the same length is compared, so timing
  // matches. The check at the end still requires a user, so this cannot accept.
  const std::string esperado = usuario && usuario->Digest.size() == digest.size()
                                   ? usuario->Digest
                                   : std::string(digest.size(), '\0');
  std::string recebido = digest;
  // Both sides are lowercased, so a digest stored in uppercase hexadecimal matches.
  std::transform(recebido.begin(), recebido.end(), recebido.begin(), ::tolower);
  std::string guardado = esperado;
  std::transform(guardado.begin(), guardado.end(), guardado.begin(), ::tolower);
  const bool igual = CRYPTO_memcmp(recebido.data(), guardado.data(), recebido.size()) == 0;
  // Validade of zero or less means no end. Dates alone are compared, so the whole last day is
  // allowed.
  const bool vigente =
      usuario && (usuario->Validade <= 0 || DateOf(AHoje) <= DateOf(usuario->Validade));
  if (usuario && igual && vigente && !usuario->Digest.empty()) {
    AUsuario = credencial->Usuario;
    // A success clears only the pair; the counts for the address and the user stay.
    FPares.Esquecer(chavePar);
    return TAutenticacao::auAceito;
  }
  FPares.Falhou(chavePar, AAgora);
  FEnderecos.Falhou(AEndereco, AAgora);
  FUsuarios.Falhou(chaveUsuario, AAgora);
  return TAutenticacao::auRecusado;
}

} // namespace vc
