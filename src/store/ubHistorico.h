#pragma once
// The run history: its own SQLite file beside the configuration ("VarentimConnect.historico.db",
// WAL), one row per run and one per action that ran, with the action's figures. Kept apart
// from the configuration database, whose schema and backups it never touches. A run's row
// is written when it starts ("Executando") and completed with its actions when it ends; a
// program killed in between leaves the row as it started, read back as "Interrompida" once
// the program that wrote it is gone.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/uException.h"
#include "engine/ubRegistroExecucao.h"
#include "store/ubStore.h"

namespace vc {

class EHistorico : public Exception {
public:
  using Exception::Exception;
};

// Stored by ordinal: new values go at the end.
// How a run came to start: asked for by a face, started by a schedule's tick, or run again
// for a past tick (a backfill).
enum class TOrigemExecucao : std::uint8_t {
  oeLinhaComando,
  oeJanela,
  oeApi,
  oeAgenda,
  oeRecuperacao
};
enum class TResultadoExecucao : std::uint8_t {
  reSucesso,
  reFalha,
  reParada,
  reExecutando,  // started, not ended yet
  reInterrompida // started, and the program that ran it ended without recording the end
};

// Display texts by ordinal.
inline constexpr std::array<const char*, 5> OrigemExecucaoDescricao = {
    "Linha de comando", "Janela", "API", "Agendamento", "Recuperação"};
inline constexpr std::array<const char*, 5> ResultadoExecucaoDescricao = {
    "Sucesso", "Falha", "Parada", "Executando", "Interrompida"};
// The outcome's text in the server face's answers and the command line's listings.
inline constexpr std::array<const char*, 5> ResultadoExecucaoApi = {"sucesso", "falha", "parada",
                                                                    "executando", "interrompida"};
// The origin's text in the same answers and listings.
inline constexpr std::array<const char*, 5> OrigemExecucaoApi = {"linha_de_comando", "janela",
                                                                 "api", "agenda", "recuperacao"};

using TFiguras = std::array<std::int64_t, KFigurasAcao>; // by TFiguraAcao ordinal

// One action of a run. An action run several times (inside a loop) is one row: its first
// start, the sum of its durations, how many times it ran, its figures summed, and the first
// error it raised.
struct THistoricoAcao {
  std::int32_t Posicao = 0; // 0-based place in the process
  std::int64_t Tipo = 0;    // TProcessoAcaoTipo ordinal
  std::string Descricao;
  std::int64_t InicioMs = 0; // milliseconds since 1970-01-01 UTC
  std::int64_t DuracaoUs = 0;
  std::int64_t Execucoes = 0;
  TResultadoExecucao Resultado = TResultadoExecucao::reSucesso;
  std::string Erro;
  TFiguras Figuras{};
};

struct THistoricoExecucao {
  std::int64_t Id = 0;
  std::int64_t IdProcesso = 0;
  std::string NomeProcesso;
  std::int64_t InicioMs = 0; // milliseconds since 1970-01-01 UTC
  std::int64_t FimMs = 0;
  std::int64_t DuracaoUs = 0;
  TResultadoExecucao Resultado = TResultadoExecucao::reSucesso;
  std::optional<std::int32_t> CodigoSaida; // command-line runs only
  std::string Erro;                        // the run's first error message
  TOrigemExecucao Origem = TOrigemExecucao::oeLinhaComando;
  std::string Usuario;               // who asked (the server face's API user); empty otherwise
  std::vector<THistoricoAcao> Acoes; // in position order
};

// Milliseconds since 1970-01-01 UTC, now.
std::int64_t AgoraUtcMs();

class TDbConnection;
class TDbQuery;

// One open history file. Every write is one short transaction that waits for another
// program's (busy time-out), so programs started together all get their rows. Errors of
// the file raise EDatabase; a schema newer than this program's raises EHistorico.
class THistoricoBanco {
public:
  static constexpr const char* ArquivoHistorico = "VarentimConnect.historico.db";
  static constexpr std::int32_t Versao = 2; // PRAGMA user_version of our schema

  // Opens (creating when missing) the file and brings the schema up to date. The instance's
  // history (AArquivo ArquivoHistorico) is the configured store's (the store's tables when it
  // is shared).
  explicit THistoricoBanco(const std::string& AArquivo = ArquivoHistorico, int AEsperaMs = 10000);
  // The history of AStore.
  THistoricoBanco(std::shared_ptr<const TStore> AStore, int AEsperaMs);
  ~THistoricoBanco();
  THistoricoBanco(const THistoricoBanco&) = delete;
  THistoricoBanco& operator=(const THistoricoBanco&) = delete;

  // Writes the start row of a run (Resultado "Executando", no actions); sets AExecucao.Id.
  void Iniciar(THistoricoExecucao& AExecucao);
  // Completes the run started by Iniciar: its end, outcome and error, and its actions, in
  // one transaction.
  void Concluir(const THistoricoExecucao& AExecucao);
  // Writes a whole run with its actions in one transaction; sets AExecucao.Id.
  void Gravar(THistoricoExecucao& AExecucao);
  // Removes the runs started before ALimiteMs, with their actions.
  void RemoverAnteriores(std::int64_t ALimiteMs);
  // The process's runs (every process's with AIdProcesso 0), newest first, at most ALimite,
  // without their actions. A run still "Executando" whose program is gone reads as
  // "Interrompida".
  std::vector<THistoricoExecucao> Execucoes(std::int64_t AIdProcesso, std::int32_t ALimite);
  // True for the tables of a shared store (PostgreSQL), false for the file.
  bool Compartilhado() const;
  // The run's actions in position order.
  std::vector<THistoricoAcao> Acoes(std::int64_t AIdExecucao);
  // One run with its actions, read as Execucoes reads it; nullopt when there is no such run.
  std::optional<THistoricoExecucao> Execucao(std::int64_t AIdExecucao);
  // Records as "Interrompida" the process's runs still "Executando": for the holder of the
  // process's exclusive run, which knows that no other run of it is alive. Answers how many.
  std::int64_t MarcarInterrompidas(std::int64_t AIdProcesso);

private:
  // The runs AFiltro ("WHERE column = :ID ", with AValor, or "") selects, newest first.
  std::vector<THistoricoExecucao> Ler(const std::string& AFiltro, std::int64_t AValor,
                                      std::int32_t ALimite);
  std::string Marca();                  // what identifies this program's runs while alive
  bool Vivo(const std::string& AMarca); // whether the program of a run's mark still runs
  void GravarAcoes(std::int64_t AIdExecucao, const std::vector<THistoricoAcao>& AAcoes);
  std::shared_ptr<const TStore> FStore;
  std::unique_ptr<TDbConnection> FBanco;
  // The inserts of action rows, prepared at their first use (gone before FBanco).
  std::unique_ptr<TDbQuery> FInsertLote, FInsertUma;
  std::function<std::string()> FMarcador; // the mark of this connection's runs
};

// Makes or brings up to date the history's tables on a connection to AStore.
void PrepararHistorico(const TStore& AStore, TDbConnection& ABanco);
// The store whose history AArquivo is: AStore (the configured store when null) for the
// instance's history, else the history file AArquivo alone.
std::shared_ptr<const TStore> StoreDoHistorico(const std::string& AArquivo,
                                               std::shared_ptr<const TStore> AStore);

} // namespace vc
