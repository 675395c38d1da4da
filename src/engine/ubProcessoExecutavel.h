#pragma once
// The runnable copy of a process: walks the actions with a program counter, runs loops and
// for-each blocks, keeps the run's database connections and turns failures into a failed
// run.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/uException.h"
#include "engine/ubProcesso.h"

namespace vc {

class TDbConnection;
class TProcessoManager;
class TSolicitacaoParada;
class TVigiaParada;

class EProcessoExecutavel : public Exception {
public:
  using Exception::Exception;
};

// Opens the named connection with that identity, connected and ready for use.
using TConnectionFactory = std::function<std::unique_ptr<TDbConnection>(std::int64_t AIdConexao)>;

// Settings of the run notifications found through the process's named connection.
struct TConfiguracaoNotificacao {
  bool Notificacao = true;  // notification switched on
  std::int64_t IdEmail = 0; // the notification account; 0 for none
};

// The e-mail side of run notifications (the run environment's; see TServicosExecucao).
class TNotificador {
public:
  virtual ~TNotificador() = default;
  // Settings of the named connection AIdConexao. Raises EProcessoExecutavel("Nenhuma conexão
  // configurada! > Configuração de BD <") when the connection or its configuration is missing.
  virtual TConfiguracaoNotificacao Configuracao(std::int64_t AIdConexao) = 0;
  // Whether an e-mail account with that identity exists.
  virtual bool EmailExiste(std::int64_t AIdEmail) = 0;
  // Builds and sends the message with that account. Any error is ignored by the caller.
  virtual void Enviar(std::int64_t AIdEmail, const std::string& AAssunto,
                      const std::string& ACorpo) = 0;
};

class TProcessoExecutavel : public TProcesso {
public:
  TProcessoExecutavel();
  ~TProcessoExecutavel() override; // closes the run's connections
  std::unique_ptr<TProcesso> Clone() const override;

  // Copies the stored process's settings (not IdTemplate) and clones of its actions.
  void Assign(const TProcesso& AProcesso);
  // Runs the process. Returns normally whether it succeeded or failed (the outcome is in
  // the run context); only a process marked Transacao is refused with an exception.
  // A stop request is honoured before every action (also inside loops) and inside the long
  // waits: the running statement of the run's connections is cancelled, transfers and retry
  // pauses give way; a Python script ends its own work first. A stopped run is a failed
  // run: the open transactions are rolled back, the request's message is logged at ERROR
  // and the failure notification goes out.
  void Executar(TProcessoManager& AProcessoManager);

  // Requests the stop of the run, from any thread (the desktop's "Parar"). A request made
  // before Executar stops the run before its first action; the request stays made, so a
  // stopped runnable process is not run again.
  void SolicitarParada() noexcept;
  const TSolicitacaoParada& Parada() const { return *FParada; }
  // Replaces the stop request (before Executar): the headless face hands over the one its
  // signal handlers trigger.
  void SetParada(std::shared_ptr<TSolicitacaoParada> AParada) { FParada = std::move(AParada); }
  // The action after the current one, nullptr after the last.
  TProcessoAcao* GetProximaAcao() const;
  // Runs ACorpo as the work of the action after the current one (a consumer the current
  // action runs itself), so that a recorder sees that action start and end.
  void ExecutarComoProxima(TProcessoManager& AProcessoManager, const std::function<void()>& ACorpo);
  // The run's connection for a named connection (-1: the process's own), opened once.
  TDbConnection& GetConexao(std::int64_t Key);

  // Ways of opening connections and notifying for this process only (before those of the
  // run context's services).
  void SetConnectionFactory(TConnectionFactory AFactory) {
    FConnectionFactory = std::move(AFactory);
  }
  void SetNotificador(std::shared_ptr<TNotificador> ANotificador) {
    FNotificador = std::move(ANotificador);
  }

private:
  enum class TMarcador : std::uint8_t {
    mOutra,
    mInicioLoop,
    mFimLoop,
    mInicioForEach,
    mFimForEach
  };

  void Percorrer(TProcessoManager& AProcessoManager);
  void ExecutarPasso(TProcessoManager& AProcessoManager);
  void ExecutarAcao(TProcessoManager& AProcessoManager);
  template <typename TCorpo>
  void Registrar(TProcessoManager& AProcessoManager, std::int32_t AIndice, TCorpo ACorpo);
  void ExecutarLoop(TProcessoManager& AProcessoManager);
  void ExecutarForEach(TProcessoManager& AProcessoManager);
  std::int32_t AcharFim(std::int32_t AInicio, TMarcador AAbre, TMarcador AFecha);
  template <typename TCondicao, typename TAvanco>
  void RepetirCorpo(TProcessoManager& AProcessoManager, std::int32_t AFim, TCondicao ACondicao,
                    TAvanco AAvanco);
  void NotificarSucesso(TProcessoManager& AProcessoManager);
  void NotificarFalha(TProcessoManager& AProcessoManager, const std::string& AErro);
  void DesfazerTransacoesAbertas() noexcept;
  std::shared_ptr<TNotificador> Notificador(const TProcessoManager& AProcessoManager) const;

  void AvisarAcao(TProcessoManager& AProcessoManager) const;

  std::map<std::int64_t, std::unique_ptr<TDbConnection>> FConexoes;
  std::shared_ptr<TSolicitacaoParada> FParada;
  TVigiaParada* FVigia = nullptr;             // while Executar walks the actions
  const TProcessoManager* FManager = nullptr; // while Executar runs: its services open connections
  std::int32_t FProgramCounter = 0;
  std::vector<TMarcador> FMarcadores; // class of each action, for the walk
  std::vector<std::int32_t> FFins;    // matching end of each start marker, -1 not yet found
  std::vector<bool> FSemSelect;       // fed by a select but without one before it, not yet told
  TConnectionFactory FConnectionFactory;
  std::shared_ptr<TNotificador> FNotificador;
};

} // namespace vc
