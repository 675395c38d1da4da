#pragma once
// Who may call the API: HTTP Basic against the API users (SHA-256 digest of the password,
// compared in constant time; an expired user is refused), and the brakes on guessing, each
// refusing a correct password too while it holds: 5 failures in 60 s for one user from one
// client address lock that pair out (60 s, doubling at each lockout up to an hour); 20 from
// one address lock the address out (spraying names); 100 for one user from anywhere lock the
// user out for 60 s, so that nobody locks a user out cheaply by knowing the name.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/uDateUtils.h"

namespace vc {

struct TCredencialBasic {
  std::string Usuario;
  std::string Senha;
};

// The user and password of an "Authorization: Basic ..." value; nullopt for anything else.
std::optional<TCredencialBasic> LerAutorizacaoBasic(std::string_view AValor);

// What the configuration keeps of one API user.
struct TUsuarioApi {
  std::string Digest;     // SHA-256 of the password, hexadecimal; empty: cannot log in
  TDateTime Validade = 0; // last day the user may log in; 0: no end
};

// Counts failures by key within a sliding window and refuses a key that failed too often:
// for ABloqueio the first time, twice as long at each lockout after it, up to
// ABloqueioMaximo; a key remembers its lockouts for ABloqueioMaximo after the last one ends.
// Memory is bounded: past ACapacidade keys the one whose memory ends soonest is dropped;
// every call costs O(log n). Thread-safe.
class TLimitadorFalhas {
public:
  using TRelogio = std::chrono::steady_clock;
  TLimitadorFalhas(int AMaximo = 5, std::chrono::seconds AJanela = std::chrono::seconds(60),
                   std::chrono::seconds ABloqueio = std::chrono::seconds(60),
                   std::chrono::seconds ABloqueioMaximo = std::chrono::seconds(60),
                   std::size_t ACapacidade = 10000);
  bool Bloqueado(const std::string& AChave, TRelogio::time_point AAgora) {
    return Espera(AChave, AAgora) > TRelogio::duration::zero();
  }
  // How long the key is still refused (zero: it is not).
  TRelogio::duration Espera(const std::string& AChave, TRelogio::time_point AAgora);
  void Falhou(const std::string& AChave, TRelogio::time_point AAgora);
  // A success: the key's failures and lockouts are forgotten.
  void Esquecer(const std::string& AChave);
  std::size_t Tamanho();

private:
  struct TEstado {
    std::deque<TRelogio::time_point> Falhas; // within the window, oldest first
    TRelogio::time_point BloqueadoAte{};
    int Bloqueios = 0;
    TRelogio::time_point Expira{}; // when the key may be forgotten
  };
  void Remover(std::unordered_map<std::string, TEstado>::iterator AEstado);

  const int FMaximo;
  const std::chrono::seconds FJanela, FBloqueio, FBloqueioMaximo;
  const std::size_t FCapacidade;
  std::mutex FLock;
  std::unordered_map<std::string, TEstado> FEstados;
  std::set<std::pair<TRelogio::time_point, std::string>> FPorExpiracao;
};

enum class TAutenticacao : std::uint8_t { auAceito, auRecusado, auBloqueado };

class TAutenticadorApi {
public:
  // The user of a name, nullopt when there is none.
  using TBuscaUsuario = std::function<std::optional<TUsuarioApi>(const std::string&)>;

  explicit TAutenticadorApi(TBuscaUsuario ABusca) : FBusca(std::move(ABusca)) {}
  // AAutorizacao: the Authorization header (empty when missing); AEndereco: the client's
  // address. AUsuario receives the user name when accepted. ADataHoje: today (local).
  // AEspera, when given, receives how long a refused caller should wait (auBloqueado).
  TAutenticacao Autenticar(std::string_view AAutorizacao, const std::string& AEndereco,
                           std::string& AUsuario, TLimitadorFalhas::TRelogio::time_point AAgora,
                           TDateTime AHoje, std::chrono::seconds* AEspera = nullptr);

private:
  TBuscaUsuario FBusca;
  TLimitadorFalhas FPares{5, std::chrono::seconds(60), std::chrono::seconds(60),
                          std::chrono::seconds(3600)};
  TLimitadorFalhas FEnderecos{20, std::chrono::seconds(60), std::chrono::seconds(60),
                              std::chrono::seconds(3600)};
  TLimitadorFalhas FUsuarios{100, std::chrono::seconds(60), std::chrono::seconds(60),
                             std::chrono::seconds(900)};
};

} // namespace vc
