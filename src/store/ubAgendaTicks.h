#pragma once
// SCHEDULETICK and SERVERNODE: the ticks of the schedules and the servers that run them.
// A tick is claimed by inserting its row (schedule, instant) under the table's uniqueness
// rule: whoever inserted it runs the tick, everyone else moves on. Every later change of a
// row is conditional on what its writer saw, so two servers never both win a takeover or a
// retry. Times are ms UTC.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "store/ubHistorico.h"

namespace vc {

class TDbConnection;

enum class TEstadoTick : std::uint8_t {
  etReivindicado, // claimed, its run not started yet
  etExecutando,
  etSucesso,
  etFalha,       // failed; tried again while the schedule's tries last
  etParado,      // its run was stopped
  etIgnorado,    // not run: the previous run went on, or the process was running elsewhere
  etPerdido,     // not run: missed while no server was up (NRSKIPPED ticks up to this one)
  etAguardando,  // waits for the schedule's previous run to end
  etInterrompido // its server died during the run and no try is left
};
inline constexpr std::array<const char*, 9> EstadoTickNomes = {
    "reivindicado", "executando", "sucesso",    "falha",       "parado",
    "ignorado",     "perdido",    "aguardando", "interrompido"};
inline constexpr std::array<const char*, 9> EstadoTickDescricao = {
    "Reivindicado", "Executando", "Sucesso",    "Falha",       "Parado",
    "Ignorado",     "Perdido",    "Aguardando", "Interrompido"};

// Whether a tick in that state is still to be decided (it may run, or run again).
bool TickAberto(TEstadoTick AEstado);

// What a schedule's alerts last said: nothing, "failing", "recovered".
enum class TAlertaTick : std::uint8_t { atNenhum, atFalhando, atRecuperado };

struct TTick {
  std::int64_t Id = 0;
  std::int64_t IdAgenda = 0;
  std::int64_t IdProcesso = 0;
  std::int64_t TickMs = 0;
  TEstadoTick Estado = TEstadoTick::etReivindicado;
  TOrigemExecucao Origem = TOrigemExecucao::oeAgenda;
  std::int32_t Tentativa = 0; // 0 for the first run, 1 for the first retry, ...
  std::int32_t Ignorados = 0; // etPerdido: how many ticks this row stands for
  std::int32_t Tomadas = 0;   // times another server took the claim over
  std::string Servidor;
  std::int64_t ReivindicadoMs = 0, InicioMs = 0, FimMs = 0;
  std::int64_t IdExecucao = 0;
  std::string Erro;
  TAlertaTick Alerta = TAlertaTick::atNenhum;
};

// One tick to claim.
struct TPedidoTick {
  std::int64_t IdAgenda = 0;
  std::int64_t IdProcesso = 0;
  std::int64_t TickMs = 0;
  TEstadoTick Estado = TEstadoTick::etReivindicado;
  TOrigemExecucao Origem = TOrigemExecucao::oeAgenda;
  std::int32_t Ignorados = 0;
};

class TTicksAgenda {
public:
  explicit TTicksAgenda(TDbConnection& AConexao) : FConexao(AConexao) {}

  // Inserts the rows that are not there yet (each in its own statement's batch, committed);
  // answers the ids of the rows this call inserted, by request (0: someone else's).
  std::vector<std::int64_t> Reivindicar(const std::vector<TPedidoTick>& APedidos,
                                        const std::string& AServidor, std::int64_t AAgoraMs);
  void Iniciar(std::int64_t AId, std::int64_t AIdExecucao, std::int64_t AAgoraMs);
  // Ends the tick's try (only while the row is still this server's).
  void Concluir(std::int64_t AId, const std::string& AServidor, TEstadoTick AEstado,
                const std::string& AErro, std::int64_t AAgoraMs);
  // The open ticks (TickAberto) at or after ADesdeMs.
  std::vector<TTick> Abertos(std::int64_t ADesdeMs);
  // The ticks of a process in [ADeMs, AAteMs].
  std::vector<TTick> DoProcesso(std::int64_t AIdProcesso, std::int64_t ADeMs, std::int64_t AAteMs);
  // The last ticks of every schedule: schedule id -> its newest tick's instant.
  std::vector<std::pair<std::int64_t, std::int64_t>> Ultimos();
  // The newest ticks of every schedule, newest first, at most ALimite in all.
  std::vector<TTick> Recentes(std::size_t ALimite);

  // Conditional changes; true when this call made it.
  // A claim whose server is gone passes to AServidor.
  bool Tomar(const TTick& ATick, const std::string& AServidor, std::int64_t AAgoraMs);
  // A run whose server is gone ends as failed (to be tried again) or interrupted.
  bool Interromper(const TTick& ATick, TEstadoTick AEstado, std::int64_t AAgoraMs);
  // A failed tick is claimed again for its next try.
  bool TentarDeNovo(const TTick& ATick, const std::string& AServidor, std::int64_t AAgoraMs);
  // A waiting tick is claimed once the schedule's previous run ended.
  bool Liberar(const TTick& ATick, const std::string& AServidor, std::int64_t AAgoraMs);
  // A backfill's tick already recorded is claimed again (any state but running or claimed).
  bool Refazer(const TTick& ATick, const std::string& AServidor, std::int64_t AAgoraMs);

  // The alert the process's scheduled runs last gave, and the final outcomes of its
  // scheduled ticks, newest first (at most ALimite).
  TAlertaTick UltimoAlerta(std::int64_t AIdProcesso);
  std::vector<TTick> Finais(std::int64_t AIdProcesso, std::size_t ALimite);
  void MarcarAlerta(std::int64_t AId, TAlertaTick AAlerta);

  // Removes the decided ticks older than AAntesMs (the newest of each schedule is kept: it
  // says where the schedule stands).
  void RemoverAntigos(std::int64_t AAntesMs);

private:
  TDbConnection& FConexao;
};

// A server on the store and when it was last seen.
struct TServidorStore {
  std::string Servidor; // its identity (host, process, start)
  std::string Host;
  std::int64_t InicioMs = 0, VistoMs = 0;
};

class TServidoresStore {
public:
  explicit TServidoresStore(TDbConnection& AConexao) : FConexao(AConexao) {}
  // Says the server is alive now.
  void Anunciar(const TServidorStore& AServidor);
  std::vector<TServidorStore> Ler();
  // Forgets the servers not seen since AAntesMs.
  void Esquecer(std::int64_t AAntesMs);

private:
  TDbConnection& FConexao;
};

} // namespace vc
