/*
 * Tracks each open connection under an opaque id, counting connections in total, before log-in and
 * per client address, and keeps two time-ordered deadline sets for connections awaiting a request
 * head: one for those before log-in and one for those after. Admitir precedes Aberta;
 * CabecalhoRecebido, Logou and PedidoConcluido follow a request's progress; Fechada ends the
 * record; Varrer runs periodically. A connection the guard closes is uncounted at once and marked
 * Fechando, so the later Fechada does not uncount it again.
 */
#include "server/ubGuardaConexoes.h"

namespace vc {

TGuardaConexoes::TGuardaConexoes(const TLimites& ALimites, std::vector<std::string> AIsentos)
    : FLimites(ALimites), FIsentos(AIsentos.begin(), AIsentos.end()) {}

bool TGuardaConexoes::Admitir(const std::string& AEndereco, const TFechar& AFechar) {
  std::lock_guard<std::mutex> g(FLock);
  // Exempt addresses skip this limit and are never counted per address.
  if (!FIsentos.count(AEndereco)) {
    const auto it = FPorEndereco.find(AEndereco);
    if (it != FPorEndereco.end() && it->second >= FLimites.PorEndereco) return false;
  }
  // The newcomer has not logged in either: when there is no room, the oldest connection
  // still sending its head before log-in gives way.
  while (FTotal >= FLimites.Total || FSemLogin >= FLimites.SemLogin) {
    // Each pass closes the oldest pre-log-in connection still in its head, and Descontar lowers
    // both counters, so the loop ends or refuses.
    if (FCabecalhoSemLogin.empty()) return false;
    const void* id = FCabecalhoSemLogin.begin()->second;
    Fechar(id, FConexoes.at(id), AFechar);
  }
  return true;
}

void TGuardaConexoes::Aberta(const void* AId, int ASocket, const std::string& AEndereco,
                             TRelogio::time_point AAgora) {
  std::lock_guard<std::mutex> g(FLock);
  // The record starts with EmCabecalho true, matching its entry in the pre-log-in set.
  TConexao& c = FConexoes[AId];
  c.Socket = ASocket;
  c.Endereco = AEndereco;
  c.Inicio = AAgora;
  ++FTotal;
  ++FSemLogin;
  if (!FIsentos.count(AEndereco)) ++FPorEndereco[AEndereco];
  FCabecalhoSemLogin.emplace(AAgora, AId);
}

void TGuardaConexoes::SairDaFila(const void* AId, TConexao& AConexao) {
  // The set key is (Inicio, id) and the set is chosen by Logada, so both must be unchanged until
  // the entry is removed.
  if (AConexao.EmCabecalho) Fila(AConexao).erase({AConexao.Inicio, AId});
  AConexao.EmCabecalho = false;
}

void TGuardaConexoes::CabecalhoRecebido(const void* AId) {
  std::lock_guard<std::mutex> g(FLock);
  const auto it = FConexoes.find(AId);
  if (it != FConexoes.end()) SairDaFila(AId, it->second);
}

void TGuardaConexoes::Logou(const void* AId) {
  std::lock_guard<std::mutex> g(FLock);
  const auto it = FConexoes.find(AId);
  if (it == FConexoes.end() || it->second.Logada) return;
  TConexao& c = it->second;
  const bool emCabecalho = c.EmCabecalho;
  SairDaFila(AId, c);
  c.Logada = true;
  // A connection we are closing was already uncounted in Descontar.
  if (!c.Fechando) --FSemLogin;
  if (emCabecalho) {
    c.EmCabecalho = true;
    // It moves to the logged set with its original start, so the idle limit now runs from that
    // same moment.
    Fila(c).emplace(c.Inicio, AId);
  }
}

void TGuardaConexoes::PedidoConcluido(const void* AId, TRelogio::time_point AAgora) {
  std::lock_guard<std::mutex> g(FLock);
  const auto it = FConexoes.find(AId);
  // A connection being closed is not given a new deadline.
  if (it == FConexoes.end() || it->second.Fechando) return;
  TConexao& c = it->second;
  SairDaFila(AId, c);
  c.Inicio = AAgora;
  c.EmCabecalho = true;
  Fila(c).emplace(AAgora, AId);
}

void TGuardaConexoes::Descontar(TConexao& AConexao) {
  --FTotal;
  if (!AConexao.Logada) --FSemLogin;
  const auto it = FPorEndereco.find(AConexao.Endereco);
  // Exempt addresses are absent from the map; entries reaching zero are removed.
  if (it != FPorEndereco.end() && --it->second == 0) FPorEndereco.erase(it);
}

void TGuardaConexoes::Fechar(const void* AId, TConexao& AConexao, const TFechar& AFechar) {
  SairDaFila(AId, AConexao);
  AConexao.Fechando = true;
  Descontar(AConexao);
  AFechar(AConexao.Socket);
}

void TGuardaConexoes::Fechada(const void* AId) {
  std::lock_guard<std::mutex> g(FLock);
  const auto it = FConexoes.find(AId);
  if (it == FConexoes.end()) return;
  SairDaFila(AId, it->second);
  if (!it->second.Fechando) Descontar(it->second);
  FConexoes.erase(it);
}

void TGuardaConexoes::Varrer(TRelogio::time_point AAgora, const TFechar& AFechar) {
  std::lock_guard<std::mutex> g(FLock);
  for (auto* fila : {&FCabecalhoSemLogin, &FCabecalhoLogadas}) {
    const auto prazo = fila == &FCabecalhoSemLogin ? FLimites.Cabecalho : FLimites.Inatividade;
    // Start plus limit at or before now is overdue: opened at t with a 10-second limit, it closes
    // at the first sweep at t+10s or later; Fechar removes the front, so the loop advances.
    while (!fila->empty() && fila->begin()->first + prazo <= AAgora) {
      const void* id = fila->begin()->second;
      Fechar(id, FConexoes.at(id), AFechar);
    }
  }
}

} // namespace vc
