#pragma once
// The HTTP side of the server face, on libmicrohttpd: one epoll event loop per thread of a
// small pool, a bound on connections (TGuardaConexoes: per address, before log-in, a
// deadline for every request head), a time-out for silent ones (slow or hostile clients hold
// no thread), TLS 1.2/1.3 through GnuTLS. A request is shown to the gatekeeper as soon as its
// head is complete: what it refuses is answered before a byte of the body is read (no
// "100 Continue" either). Bodies are bounded one by one and all together. A request that
// waits for a run is suspended (it holds no thread either) and answered later from any
// thread. Every answer carries "X-Content-Type-Options: nosniff" and "Cache-Control:
// no-store".

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/uException.h"
#include "server/ubGuardaConexoes.h"

struct MHD_Daemon;

namespace vc {

class TMetricasServidor;

class EServidorHttp : public Exception {
public:
  using Exception::Exception;
};

struct TPedidoHttp {
  std::string Metodo;
  std::string Caminho;                           // still percent-encoded
  std::map<std::string, std::string> Consulta;   // decoded
  bool ConsultaInvalida = false;                 // a query text that is not valid UTF-8/escaping
  std::string Autorizacao;                       // the Authorization header, empty when missing
  std::map<std::string, std::string> Cabecalhos; // names in lower case; the first of repeats
  std::string Endereco;  // the client's address (the forwarded one behind a trusted proxy)
  bool TemCorpo = false; // a body was announced (a length above zero, or chunks)
  std::string Usuario;   // who logged in, as the gatekeeper found
  std::string Corpo;

  // The value of a header (ANome in lower case), empty when missing.
  std::string Cabecalho(const std::string& ANome) const {
    const auto it = Cabecalhos.find(ANome);
    return it == Cabecalhos.end() ? std::string() : it->second;
  }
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
// Sees a request when its head is complete, before its body: an answer refuses it (and the
// connection is closed); nullopt lets it in, with Usuario set when it logged in.
using TPorteiroHttp = std::function<std::optional<TRespostaHttp>(TPedidoHttp&)>;

// GnuTLS priorities by default: TLS 1.2 and 1.3, forward-secret key exchange, AEAD ciphers.
extern const char* const KPrioridadesTls;

struct TOpcoesServidorHttp {
  std::string Endereco = "127.0.0.1";
  std::uint16_t Porta = 0;
  std::string CertificadoPem, ChavePem; // both set: HTTPS
  std::string PrioridadesTls = KPrioridadesTls;
  unsigned Threads = 2;
  unsigned Conexoes = 1000;
  unsigned ConexoesPorEndereco = 64;
  unsigned ConexoesSemLogin = 500;
  unsigned InatividadeSegundos = 30;
  unsigned CabecalhoSegundos = 10;
  std::size_t CorpoMaximo = 1 << 20;
  std::size_t CorposMaximo = 64 << 20; // all bodies held at once
  // Proxies whose X-Forwarded-For names the client (they are not limited per address).
  std::vector<std::string> ProxiesConfiaveis;
};

class TServidorHttp {
public:
  // Starts listening; raises EServidorHttp when it cannot.
  TServidorHttp(const TOpcoesServidorHttp& AOpcoes, TPorteiroHttp APorteiro,
                TManipuladorHttp AManipulador, TMetricasServidor& AMetricas);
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
  TPorteiroHttp FPorteiro;
  TManipuladorHttp FManipulador;
  TMetricasServidor& FMetricas;
  std::unique_ptr<TGuardaConexoes> FGuarda;
  std::atomic<std::size_t> FCorpos{0}; // body bytes held (or promised) by all requests
  MHD_Daemon* FDaemon = nullptr;
  std::uint16_t FPorta = 0;
  // Closes the connections whose head is overdue, twice a second.
  std::mutex FVarreduraLock;
  std::condition_variable FVarreduraSinal;
  bool FParando = false;
  std::thread FVarredura;

  friend struct TServidorHttpInterno;
};

// The client behind a trusted proxy: the right-most address of X-Forwarded-For that is not
// itself a trusted proxy; APar when the peer is no trusted proxy or names nobody.
std::string EnderecoCliente(const std::string& APar, const std::string& AEncaminhado,
                            const std::vector<std::string>& AConfiaveis);

// ATexto with its ASCII letters in lower case (header names, media types).
std::string Minusculas(std::string ATexto);

// Percent-decoding of a path segment or a query part ("+" is a blank in a query). False
// for a broken escape.
bool DecodificarPercentual(std::string_view ATexto, bool AConsulta, std::string& ASaida);

} // namespace vc
