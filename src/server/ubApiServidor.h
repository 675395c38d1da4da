#pragma once
// The API's routes: health, metrics, the processes, starting a run (answered when it
// starts, or with aguardar=1 when it ends), a run's record, stopping it, the latest runs,
// and the OpenAPI document. Everything under /api/v1 needs an API user, checked before the
// body is read; only a run's start, a schedule's replacement and a backfill take a body, and
// only JSON. The schedule routes: ubApiServidor_Agenda.cpp.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "server/ubAutenticacaoApi.h"
#include "server/ubServidorHttp.h"

namespace vc {

class TCatalogoServidor;
class TSolicitacaoParada;
class TFilaExecucoes;
class TMetricasServidor;
struct TExecucaoApi;

// The OpenAPI 3 document of the routes.
const std::string& DocumentoOpenApi();

class TApiServidor {
public:
  TApiServidor(TCatalogoServidor& ACatalogo, TFilaExecucoes& AFila, TMetricasServidor& AMetricas,
               std::string AArquivoHistorico);

  // At the end of the request head, before any body byte: refuses a request from another
  // site (403), one under /api/v1 that did not log in (401/429; Usuario is set otherwise),
  // a body where none is read (400) and a body that is not JSON (415).
  std::optional<TRespostaHttp> Admitir(TPedidoHttp& APedido);
  std::optional<TRespostaHttp> Atender(const TPedidoHttp& APedido,
                                       const std::shared_ptr<TRespostaAdiada>& AAdiar);
  ~TApiServidor();
  // From now on every request is answered 503; a backfill going on is stopped.
  void Encerrar();

private:
  std::optional<TRespostaHttp> Autenticar(const TPedidoHttp& APedido, std::string& AUsuario);
  TRespostaHttp Processos();
  std::optional<TRespostaHttp> IniciarExecucao(const TPedidoHttp& APedido, const std::string& ANome,
                                               const std::string& AUsuario,
                                               const std::shared_ptr<TRespostaAdiada>& AAdiar);
  TRespostaHttp Execucao(const std::string& ATextoId);
  TRespostaHttp PararExecucao(const std::string& ATextoId);
  TRespostaHttp Execucoes(const TPedidoHttp& APedido);
  // Every schedule (ANome null) or a process's, with its last and next ticks.
  TRespostaHttp Agenda(const std::string* ANome);
  // Replaces (or removes) a process's schedules.
  TRespostaHttp GravarAgenda(const TPedidoHttp& APedido, const std::string& ANome, bool AExcluir);
  // Starts a backfill in the background; answers the ticks it will run.
  TRespostaHttp Recuperar(const TPedidoHttp& APedido, const std::string& ANome);
  // The record of a run the queue knows, as the API shows it.
  TRespostaHttp RegistroDaFila(TExecucaoApi& AExecucao);

  TCatalogoServidor& FCatalogo;
  TFilaExecucoes& FFila;
  TMetricasServidor& FMetricas;
  std::string FArquivoHistorico;
  TAutenticadorApi FAutenticador;
  std::atomic<bool> FEncerrando{false};
  // One backfill at a time on this server.
  std::mutex FLockRecuperacao;
  bool FRecuperando = false;
  std::thread FRecuperacao;
  std::shared_ptr<TSolicitacaoParada> FParadaRecuperacao;
};

// Answers of the API.
TRespostaHttp RespostaJson(unsigned AStatus, std::string ACorpo);
TRespostaHttp RespostaErro(unsigned AStatus, const std::string& AMensagem);

} // namespace vc
