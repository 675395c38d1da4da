#pragma once
// The run environment: what a face's entry builds once and hands down, so a reader sees in
// the entry what talks to what. It owns the session (the loaded configuration, its
// connection definitions and its store) and carries the services every run takes from
// outside the engine:
//   - ConnectionFactory: the session's named connections;
//   - Ambiente: the session as the actions see it (BI headers, notification settings,
//     e-mail accounts, the CA bundle of the network clients);
//   - Notificador: run notifications by e-mail with the session's accounts;
//   - Acoes: the actions layer's bodies of the kinds that reach outside the engine.
// The session's module catalogue is fetched with the network client.
//
//   TAmbienteExecucao ambiente;        // in the instance folder
//   ambiente.Sessao().Load();
//   TOpcoesExecucao opcoes;
//   opcoes.Servicos = ambiente.Servicos();

#include <memory>

#include "engine/ubAmbienteAcoes.h"

namespace vc {

class TSession;

class TAmbienteExecucao {
public:
  // Over a new session of the current folder (the instance folder), not loaded yet.
  TAmbienteExecucao();
  // Over ASessao, with the program's services over it.
  explicit TAmbienteExecucao(std::unique_ptr<TSession> ASessao);
  ~TAmbienteExecucao();
  TAmbienteExecucao(const TAmbienteExecucao&) = delete;
  TAmbienteExecucao& operator=(const TAmbienteExecucao&) = delete;

  TSession& Sessao() const { return *FSessao; }
  // The services handed to every run (copied into its options).
  const TServicosExecucao& Servicos() const { return FServicos; }
  // Replaces the services (a test builds exactly the ones it needs).
  void SetServicos(TServicosExecucao AServicos) { FServicos = std::move(AServicos); }

private:
  std::unique_ptr<TSession> FSessao;
  TServicosExecucao FServicos;
};

// The program's services over ASessao (which must outlive them): its connections, its
// surroundings, e-mail notifications and the actions layer's kinds.
TServicosExecucao ServicosDoPrograma(TSession& ASessao);

} // namespace vc
