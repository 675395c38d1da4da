#pragma once
// Who may call the API: HTTP Basic against the API users (SHA-256 digest of the password,
// compared in constant time; an expired user is refused), and the brake on guessing: after
// 5 failures in 60 s for one user name or one client address, that name or address is
// refused for 60 s, a correct password included.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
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

// Counts failures by key and refuses a key that failed too often. Thread-safe.
class TLimitadorFalhas {
public:
  using TRelogio = std::chrono::steady_clock;
  TLimitadorFalhas(int AMaximo = 5, std::chrono::seconds AJanela = std::chrono::seconds(60),
                   std::chrono::seconds ABloqueio = std::chrono::seconds(60));
  bool Bloqueado(const std::string& AChave, TRelogio::time_point AAgora);
  void Falhou(const std::string& AChave, TRelogio::time_point AAgora);

private:
  struct TEstado {
    std::vector<TRelogio::time_point> Falhas; // within the window, oldest first
    TRelogio::time_point BloqueadoAte{};
  };
  void Limpar(TRelogio::time_point AAgora);

  const int FMaximo;
  const std::chrono::seconds FJanela, FBloqueio;
  std::mutex FLock;
  std::unordered_map<std::string, TEstado> FEstados;
};

enum class TAutenticacao : std::uint8_t { auAceito, auRecusado, auBloqueado };

class TAutenticadorApi {
public:
  // The user of a name, nullopt when there is none.
  using TBuscaUsuario = std::function<std::optional<TUsuarioApi>(const std::string&)>;

  explicit TAutenticadorApi(TBuscaUsuario ABusca) : FBusca(std::move(ABusca)) {}
  // AAutorizacao: the Authorization header (empty when missing); AEndereco: the client's
  // address. AUsuario receives the user name when accepted. ADataHoje: today (local).
  TAutenticacao Autenticar(std::string_view AAutorizacao, const std::string& AEndereco,
                           std::string& AUsuario, TLimitadorFalhas::TRelogio::time_point AAgora,
                           TDateTime AHoje);

private:
  TBuscaUsuario FBusca;
  TLimitadorFalhas FLimitador;
};

} // namespace vc
