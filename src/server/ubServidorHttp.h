#pragma once
// The HTTP side of the server face, on libmicrohttpd: one epoll event loop per thread of a
// small pool, a bound on connections, a time-out for silent ones (slow or hostile clients
// hold no thread), request bodies bounded in size, TLS through GnuTLS. A request that waits
// for a run is suspended (it holds no thread either) and answered later from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/uException.h"

struct MHD_Daemon;

namespace vc {

class TMetricasServidor;

class EServidorHttp : public Exception {
public:
  using Exception::Exception;
};

struct TPedidoHttp {
  std::string Metodo;
  std::string Caminho;                         // still percent-encoded
  std::map<std::string, std::string> Consulta; // decoded
  bool ConsultaInvalida = false;               // a query text that is not valid UTF-8/escaping
  std::string Autorizacao;                     // the Authorization header, empty when missing
  std::string Endereco;                        // the client's address
  std::string Corpo;
};

struct TRespostaHttp {
  unsigned Status = 200;
  std::string Corpo;
  std::string Tipo = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> Cabecalhos;
};

// The answer of a suspended request; Responder may be called from any thread, once.
class TRespostaAdiada {
public:
  virtual ~TRespostaAdiada() = default;
  virtual void Responder(TRespostaHttp AResposta) = 0;
};

// Answers at once, or returns nullopt after keeping AAdiar to answer later.
using TManipuladorHttp = std::function<std::optional<TRespostaHttp>(
    const TPedidoHttp&, const std::shared_ptr<TRespostaAdiada>& AAdiar)>;

struct TOpcoesServidorHttp {
  std::string Endereco = "127.0.0.1";
  std::uint16_t Porta = 0;
  std::string CertificadoPem, ChavePem; // both set: HTTPS
  unsigned Threads = 2;
  unsigned Conexoes = 1000;
  unsigned InatividadeSegundos = 30;
  std::size_t CorpoMaximo = 1 << 20;
};

class TServidorHttp {
public:
  // Starts listening; raises EServidorHttp when it cannot.
  TServidorHttp(const TOpcoesServidorHttp& AOpcoes, TManipuladorHttp AManipulador,
                TMetricasServidor& AMetricas);
  ~TServidorHttp();
  TServidorHttp(const TServidorHttp&) = delete;
  TServidorHttp& operator=(const TServidorHttp&) = delete;

  // Closes the listening socket: no new connections; the open ones are still served.
  void PararDeAceitar();
  // Waits up to AMs milliseconds until no request is suspended or being answered.
  void AguardarPendentes(int AMs);
  // The port listened on (the one picked when 0 was asked).
  std::uint16_t Porta() const { return FPorta; }

  struct TEstado; // one request's state (internal)

private:
  TOpcoesServidorHttp FOpcoes;
  TManipuladorHttp FManipulador;
  TMetricasServidor& FMetricas;
  MHD_Daemon* FDaemon = nullptr;
  std::uint16_t FPorta = 0;

  friend struct TServidorHttpInterno;
};

// Percent-decoding of a path segment or a query part ("+" is a blank in a query). False
// for a broken escape.
bool DecodificarPercentual(std::string_view ATexto, bool AConsulta, std::string& ASaida);

} // namespace vc
