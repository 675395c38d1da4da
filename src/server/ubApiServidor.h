#pragma once
// The API's routes: health, metrics, the processes, starting a run (answered when it
// starts, or with aguardar=1 when it ends), a run's record, stopping it, the latest runs,
// and the OpenAPI document. Everything under /api/v1 needs an API user.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "server/ubAutenticacaoApi.h"
#include "server/ubServidorHttp.h"

namespace vc {

class TCatalogoServidor;
class TFilaExecucoes;
class TMetricasServidor;
struct TExecucaoApi;

// The OpenAPI 3 document of the routes.
const std::string& DocumentoOpenApi();

class TApiServidor {
public:
  TApiServidor(TCatalogoServidor& ACatalogo, TFilaExecucoes& AFila, TMetricasServidor& AMetricas,
               std::string AArquivoHistorico);

  std::optional<TRespostaHttp> Atender(const TPedidoHttp& APedido,
                                       const std::shared_ptr<TRespostaAdiada>& AAdiar);
  // From now on every request is answered 503.
  void Encerrar() { FEncerrando.store(true); }

private:
  std::optional<TRespostaHttp> Autenticar(const TPedidoHttp& APedido, std::string& AUsuario);
  TRespostaHttp Processos();
  std::optional<TRespostaHttp> IniciarExecucao(const TPedidoHttp& APedido, const std::string& ANome,
                                               const std::string& AUsuario,
                                               const std::shared_ptr<TRespostaAdiada>& AAdiar);
  TRespostaHttp Execucao(const std::string& ATextoId);
  TRespostaHttp PararExecucao(const std::string& ATextoId);
  TRespostaHttp Execucoes(const TPedidoHttp& APedido);
  // The record of a run the queue knows, as the API shows it.
  TRespostaHttp RegistroDaFila(TExecucaoApi& AExecucao);

  TCatalogoServidor& FCatalogo;
  TFilaExecucoes& FFila;
  TMetricasServidor& FMetricas;
  std::string FArquivoHistorico;
  TAutenticadorApi FAutenticador;
  std::atomic<bool> FEncerrando{false};
};

// Answers of the API.
TRespostaHttp RespostaJson(unsigned AStatus, std::string ACorpo);
TRespostaHttp RespostaErro(unsigned AStatus, const std::string& AMensagem);

} // namespace vc
