#pragma once
// Who holds the server's connections. A client address may hold only so many (trusted
// proxies excepted); connections that have not logged in share a smaller budget, and when
// it is spent the oldest of them still sending its request head makes room for the newcomer;
// every request head has a deadline: short before log-in, the idle time-out after it. The
// sockets to close are handed to a function while the lock is held, so a socket number is
// never closed after its connection ended and the number went to someone else.

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vc {

class TGuardaConexoes {
public:
  using TRelogio = std::chrono::steady_clock;
  using TFechar = std::function<void(int ASocket)>;

  struct TLimites {
    unsigned Total = 1000;
    unsigned PorEndereco = 64;
    unsigned SemLogin = 500;
    std::chrono::seconds Cabecalho{10};   // for a head before log-in
    std::chrono::seconds Inatividade{30}; // for a head after log-in
  };

  TGuardaConexoes(const TLimites& ALimites, std::vector<std::string> AIsentos);

  // A client at AEndereco wants to connect. False refuses it; AFechar receives the socket
  // of a connection closed to make room.
  bool Admitir(const std::string& AEndereco, const TFechar& AFechar);
  void Aberta(const void* AId, int ASocket, const std::string& AEndereco,
              TRelogio::time_point AAgora);
  // The request head arrived whole.
  void CabecalhoRecebido(const void* AId);
  // The connection presented a valid log-in.
  void Logou(const void* AId);
  // A request ended: the next head's deadline starts now.
  void PedidoConcluido(const void* AId, TRelogio::time_point AAgora);
  void Fechada(const void* AId);
  // Closes (through AFechar) every connection whose head is overdue.
  void Varrer(TRelogio::time_point AAgora, const TFechar& AFechar);

private:
  struct TConexao {
    int Socket = -1;
    std::string Endereco;
    TRelogio::time_point Inicio;
    bool Logada = false;
    bool EmCabecalho = true;
    bool Fechando = false; // closed by us, waiting for the end notice
  };
  using TFilaPrazo = std::set<std::pair<TRelogio::time_point, const void*>>;

  TFilaPrazo& Fila(const TConexao& AConexao) {
    return AConexao.Logada ? FCabecalhoLogadas : FCabecalhoSemLogin;
  }
  void SairDaFila(const void* AId, TConexao& AConexao);
  void Fechar(const void* AId, TConexao& AConexao, const TFechar& AFechar);
  void Descontar(TConexao& AConexao);

  const TLimites FLimites;
  const std::unordered_set<std::string> FIsentos;
  std::mutex FLock;
  std::unordered_map<const void*, TConexao> FConexoes;
  std::unordered_map<std::string, unsigned> FPorEndereco;
  unsigned FTotal = 0, FSemLogin = 0; // counted while open and not being closed by us
  TFilaPrazo FCabecalhoSemLogin, FCabecalhoLogadas;
};

} // namespace vc
