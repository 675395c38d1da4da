#include "server/ubServidorHttp.h"

#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/ubIntegrador.h"
#include "server/ubMetricasServidor.h"

namespace vc {

namespace {

std::atomic<int> GPendentes{0};

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

bool DecodificarPercentual(std::string_view ATexto, bool AConsulta, std::string& ASaida) {
  ASaida.clear();
  ASaida.reserve(ATexto.size());
  for (size_t i = 0; i < ATexto.size(); ++i) {
    const char c = ATexto[i];
    if (c == '%') {
      if (i + 2 >= ATexto.size()) return false;
      const int a = Hex(ATexto[i + 1]), b = Hex(ATexto[i + 2]);
      if (a < 0 || b < 0) return false;
      ASaida.push_back(static_cast<char>(a * 16 + b));
      i += 2;
    } else if (c == '+' && AConsulta) {
      ASaida.push_back(' ');
    } else {
      ASaida.push_back(c);
    }
  }
  return true;
}

// One request: its body as it arrives, then its answer when the handler adjourned it.
struct TServidorHttp::TEstado {
  TPedidoHttp Pedido;
  bool Iniciado = false;
  bool CorpoGrande = false;
  // The adjourned answer.
  std::mutex Lock;
  enum class TFase : std::uint8_t {
    faProcessando,
    faSuspensa,
    faPronta
  } Fase = TFase::faProcessando;
  std::optional<TRespostaHttp> Resposta;
  MHD_Connection* Conexao = nullptr;
};

struct TServidorHttpInterno {
  // What MHD keeps per request: a handle on the shared state.
  using TSlot = std::shared_ptr<TServidorHttp::TEstado>;

  class TAdiada final : public TRespostaAdiada {
  public:
    explicit TAdiada(TSlot AEstado) : FEstado(std::move(AEstado)) {}
    void Responder(TRespostaHttp AResposta) override {
      std::lock_guard<std::mutex> g(FEstado->Lock);
      if (FEstado->Resposta) return; // answered already
      FEstado->Resposta = std::move(AResposta);
      if (FEstado->Fase == TServidorHttp::TEstado::TFase::faSuspensa)
        MHD_resume_connection(FEstado->Conexao);
      FEstado->Fase = TServidorHttp::TEstado::TFase::faPronta;
    }

  private:
    TSlot FEstado;
  };

  static MHD_Result Enviar(TServidorHttp& AServidor, MHD_Connection* AConexao,
                           const TRespostaHttp& AResposta, bool AFechar = false) {
    MHD_Response* r = MHD_create_response_from_buffer(
        AResposta.Corpo.size(), const_cast<char*>(AResposta.Corpo.data()), MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, AResposta.Tipo.c_str());
    for (const auto& [nome, valor] : AResposta.Cabecalhos)
      MHD_add_response_header(r, nome.c_str(), valor.c_str());
    if (AFechar) MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result rc = MHD_queue_response(AConexao, AResposta.Status, r);
    MHD_destroy_response(r);
    AServidor.FMetricas.Requisicao(AResposta.Status);
    return rc;
  }

  static TRespostaHttp Erro(unsigned AStatus, const std::string& AMensagem) {
    TRespostaHttp r;
    r.Status = AStatus;
    r.Corpo = nlohmann::json({{"erro", AMensagem}}).dump();
    return r;
  }

  static MHD_Result Consulta(void* ACls, MHD_ValueKind, const char* AChave, const char* AValor) {
    auto* pedido = static_cast<TPedidoHttp*>(ACls);
    std::string chave, valor;
    if (!DecodificarPercentual(AChave ? AChave : "", true, chave) ||
        !DecodificarPercentual(AValor ? AValor : "", true, valor))
      pedido->ConsultaInvalida = true;
    pedido->Consulta[chave] = valor;
    return MHD_YES;
  }

  static MHD_Result Acesso(void* ACls, MHD_Connection* AConexao, const char* AUrl,
                           const char* AMetodo, const char*, const char* ADados, size_t* ATamanho,
                           void** AContexto) {
    auto& servidor = *static_cast<TServidorHttp*>(ACls);
    auto* slot = static_cast<TSlot*>(*AContexto);
    if (!slot) {
      slot = new TSlot(std::make_shared<TServidorHttp::TEstado>());
      GPendentes.fetch_add(1);
      *AContexto = slot;
      TServidorHttp::TEstado& e = **slot;
      e.Conexao = AConexao;
      e.Pedido.Metodo = AMetodo;
      e.Pedido.Caminho = AUrl;
      const char* autorizacao =
          MHD_lookup_connection_value(AConexao, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
      if (autorizacao) e.Pedido.Autorizacao = autorizacao;
      MHD_get_connection_values(AConexao, MHD_GET_ARGUMENT_KIND, &Consulta, &e.Pedido);
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(AConexao, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
      if (info && info->client_addr) {
        char texto[INET6_ADDRSTRLEN] = {0};
        const sockaddr* a = info->client_addr;
        if (a->sa_family == AF_INET)
          ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, texto,
                      sizeof texto);
        else if (a->sa_family == AF_INET6)
          ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, texto,
                      sizeof texto);
        e.Pedido.Endereco = texto;
      }
      // A body announced too large is refused before it is read.
      const char* tamanho =
          MHD_lookup_connection_value(AConexao, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
      if (tamanho && std::strtoull(tamanho, nullptr, 10) > servidor.FOpcoes.CorpoMaximo)
        return Enviar(servidor, AConexao, Erro(413, "Corpo da requisição maior que 1 MiB."), true);
      return MHD_YES;
    }
    TServidorHttp::TEstado& e = **slot;
    if (*ATamanho != 0) {
      if (e.Pedido.Corpo.size() + *ATamanho > servidor.FOpcoes.CorpoMaximo) {
        e.CorpoGrande = true;
        e.Pedido.Corpo.clear();
      } else if (!e.CorpoGrande) {
        e.Pedido.Corpo.append(ADados, *ATamanho);
      }
      *ATamanho = 0;
      return MHD_YES;
    }
    if (e.CorpoGrande)
      return Enviar(servidor, AConexao, Erro(413, "Corpo da requisição maior que 1 MiB."), true);
    if (!e.Iniciado) {
      e.Iniciado = true;
      std::optional<TRespostaHttp> resposta;
      try {
        resposta = servidor.FManipulador(e.Pedido, std::make_shared<TAdiada>(*slot));
      } catch (const std::exception& ex) {
        LogError("Erro ao atender " + e.Pedido.Metodo + " " + e.Pedido.Caminho + ": " +
                 ExceptionMessage(ex));
        resposta = Erro(500, "Erro interno.");
      }
      if (resposta) return Enviar(servidor, AConexao, *resposta);
      std::lock_guard<std::mutex> g(e.Lock);
      if (e.Fase == TServidorHttp::TEstado::TFase::faPronta)
        return Enviar(servidor, AConexao, *e.Resposta);
      e.Fase = TServidorHttp::TEstado::TFase::faSuspensa;
      MHD_suspend_connection(AConexao);
      return MHD_YES;
    }
    // Resumed: the answer is there.
    std::lock_guard<std::mutex> g(e.Lock);
    if (!e.Resposta) return MHD_NO;
    return Enviar(servidor, AConexao, *e.Resposta);
  }

  static void Concluido(void*, MHD_Connection*, void** AContexto, MHD_RequestTerminationCode) {
    auto* slot = static_cast<TSlot*>(*AContexto);
    if (!slot) return;
    delete slot;
    GPendentes.fetch_sub(1);
    *AContexto = nullptr;
  }

  // The path and the query reach us as sent; we decode them ourselves so that an encoded
  // "/" inside a process name stays inside its path segment.
  static size_t SemDecodificar(void*, MHD_Connection*, char* ATexto) { return std::strlen(ATexto); }

  static void Registrar(void*, const char* AFormato, va_list AArgumentos) {
    char texto[512];
    std::vsnprintf(texto, sizeof texto, AFormato, AArgumentos);
    std::string linha = texto;
    while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r'))
      linha.pop_back();
    LogDebug("HTTP: " + linha);
  }
};

TServidorHttp::TServidorHttp(const TOpcoesServidorHttp& AOpcoes, TManipuladorHttp AManipulador,
                             TMetricasServidor& AMetricas)
    : FOpcoes(AOpcoes), FManipulador(std::move(AManipulador)), FMetricas(AMetricas) {
  addrinfo dica{};
  dica.ai_family = AF_UNSPEC;
  dica.ai_socktype = SOCK_STREAM;
  dica.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* enderecos = nullptr;
  const std::string porta = std::to_string(FOpcoes.Porta);
  if (const int rc = ::getaddrinfo(FOpcoes.Endereco.c_str(), porta.c_str(), &dica, &enderecos))
    throw EServidorHttp("Endereço inválido: " + FOpcoes.Endereco + " (" + gai_strerror(rc) + ").");
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guarda(enderecos, &::freeaddrinfo);

  const bool https = !FOpcoes.CertificadoPem.empty();
  if (https && !MHD_is_feature_supported(MHD_FEATURE_TLS))
    throw EServidorHttp("Esta libmicrohttpd não tem suporte a TLS.");
  unsigned flags =
      MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ITC | MHD_USE_ERROR_LOG;
  if (https) flags |= MHD_USE_TLS;
  if (enderecos->ai_family == AF_INET6) flags |= MHD_USE_IPv6;

  std::vector<MHD_OptionItem> opcoes = {
      {MHD_OPTION_SOCK_ADDR, 0, enderecos->ai_addr},
      {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(FOpcoes.Threads), nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(FOpcoes.Conexoes), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(FOpcoes.InatividadeSegundos), nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&TServidorHttpInterno::Concluido),
       nullptr},
      {MHD_OPTION_UNESCAPE_CALLBACK,
       reinterpret_cast<intptr_t>(&TServidorHttpInterno::SemDecodificar), nullptr},
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&TServidorHttpInterno::Registrar),
       nullptr},
  };
  if (https) {
    opcoes.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, FOpcoes.CertificadoPem.data()});
    opcoes.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, FOpcoes.ChavePem.data()});
  }
  opcoes.push_back({MHD_OPTION_END, 0, nullptr});
  FDaemon = MHD_start_daemon(flags, FOpcoes.Porta, nullptr, nullptr, &TServidorHttpInterno::Acesso,
                             this, MHD_OPTION_ARRAY, opcoes.data(), MHD_OPTION_END);
  if (!FDaemon)
    throw EServidorHttp("Não foi possível escutar em " + FOpcoes.Endereco + ":" + porta +
                        (https ? " (confira o certificado e a chave)." : "."));
  const MHD_DaemonInfo* info = MHD_get_daemon_info(FDaemon, MHD_DAEMON_INFO_BIND_PORT);
  FPorta = info ? info->port : FOpcoes.Porta;
}

TServidorHttp::~TServidorHttp() {
  if (FDaemon) MHD_stop_daemon(FDaemon);
}

void TServidorHttp::PararDeAceitar() {
  if (!FDaemon) return;
  const MHD_socket s = MHD_quiesce_daemon(FDaemon);
  if (s != MHD_INVALID_SOCKET) ::close(s);
}

void TServidorHttp::AguardarPendentes(int AMs) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  while (GPendentes.load() > 0 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace vc
