/*
 * The HTTP server is built on libmicrohttpd (MHD). MHD calls the static functions of
 * TServidorHttpInterno, and each request's state lives in a TEstado that is reached through a
 * heap-held shared_ptr in MHD's per-request context. The first call for a request reads its head,
 * checks its framing and size, and asks the gatekeeper. Later calls gather the body under a
 * per-request limit and a server-wide byte budget (FCorpos). The final empty call runs the
 * handler, which either answers at once or keeps a TAdiada to answer after the connection is
 * suspended. Connection events and a sweeping thread feed TGuardaConexoes, which admits and closes
 * sockets. GPendentes counts live request slots so that shutdown can wait on them.
 */
#include "server/ubServidorHttp.h"

#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/ubIntegrador.h"
#include "server/ubMetricasServidor.h"

namespace vc {

namespace {

// This counts the live request slots of the whole process. Acesso increments it when it creates a
// slot, Concluido decrements it, and AguardarPendentes polls it.
std::atomic<int> GPendentes{0};

// Value of one hexadecimal digit in either case, or -1 for any other character.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Trims only spaces and tabs, at both ends; an all-blank text becomes empty.
std::string Aparado(std::string_view ATexto) {
  while (!ATexto.empty() && (ATexto.front() == ' ' || ATexto.front() == '\t'))
    ATexto.remove_prefix(1);
  while (!ATexto.empty() && (ATexto.back() == ' ' || ATexto.back() == '\t'))
    ATexto.remove_suffix(1);
  return std::string(ATexto);
}

// Numeric text of an IPv4 or IPv6 address; a null pointer or another address family gives an empty
// string.
std::string TextoEndereco(const sockaddr* AEndereco) {
  char texto[INET6_ADDRSTRLEN] = {0};
  if (!AEndereco) return {};
  if (AEndereco->sa_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(AEndereco)->sin_addr, texto,
                sizeof texto);
  else if (AEndereco->sa_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(AEndereco)->sin6_addr, texto,
                sizeof texto);
  return texto;
}

} // namespace

const char* const KPrioridadesTls =
    "SECURE:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-256-GCM:+AES-128-GCM:"
    "+CHACHA20-POLY1305:-MAC-ALL:+AEAD:-KX-ALL:+ECDHE-RSA:+ECDHE-ECDSA:+DHE-RSA";

std::string EnderecoCliente(const std::string& APar, const std::string& AEncaminhado,
                            const std::vector<std::string>& AConfiaveis) {
  const auto confiavel = [&](const std::string& AEndereco) {
    return std::find(AConfiaveis.begin(), AConfiaveis.end(), AEndereco) != AConfiaveis.end();
  };
  if (AEncaminhado.empty() || !confiavel(APar)) return APar;
  std::vector<std::string> enderecos;
  size_t inicio = 0;
  // The `<=` keeps the piece after the last comma even when it is empty, so "a," yields "a" and
  // "".
  while (inicio <= AEncaminhado.size()) {
    size_t fim = AEncaminhado.find(',', inicio);
    if (fim == std::string::npos) fim = AEncaminhado.size();
    enderecos.push_back(Aparado(std::string_view(AEncaminhado).substr(inicio, fim - inicio)));
    inicio = fim + 1;
  }
  // Each proxy appends the address it saw, so the right-most entry that is not a trusted proxy is
  // the nearest hop outside them.
  for (auto it = enderecos.rbegin(); it != enderecos.rend(); ++it) {
    if (confiavel(*it)) continue;
    // What the proxy added is an address; anything else means the header cannot be trusted.
    in6_addr v6{};
    in_addr v4{};
    const bool valido =
        ::inet_pton(AF_INET, it->c_str(), &v4) == 1 || ::inet_pton(AF_INET6, it->c_str(), &v6) == 1;
    return valido ? *it : APar;
  }
  // Every entry is itself a trusted proxy: nobody else is named.
  return APar;
}

// tolower goes through unsigned char so that bytes above 127 are not passed as negative values.
std::string Minusculas(std::string ATexto) {
  for (char& c : ATexto)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ATexto;
}

// Examples: "a%2Fb" gives "a/b"; "a+b" gives "a b" in a query but stays "a+b" in a path; "%4" and
// "%zz" return false. Decoded bytes can be any value, NUL included.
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
  // Corpo grows here as the body's pieces arrive.
  TPedidoHttp Pedido;
  // Set on the first final call, so the call after resumption only sends the stored answer.
  bool Iniciado = false;
  // Set when the body passes CorpoMaximo; the rest is read and discarded, and 413 is sent once the
  // body ends.
  bool CorpoGrande = false;
  std::size_t CorpoReservado = 0; // counted in the server's FCorpos
  // The adjourned answer.
  std::mutex Lock;
  // Fase is changed only under Lock. faProcessando means the handler has not finished; faSuspensa
  // means Acesso suspended the connection; faPronta means Responder stored the answer.
  enum class TFase : std::uint8_t {
    faProcessando,
    faSuspensa,
    faPronta
  } Fase = TFase::faProcessando;
  std::optional<TRespostaHttp> Resposta;
  // Responder needs this to resume the connection from another thread.
  MHD_Connection* Conexao = nullptr;
};

// These are the MHD callbacks; as a friend of TServidorHttp they reach its private fields.
struct TServidorHttpInterno {
  // What MHD keeps per request: a handle on the shared state.
  using TSlot = std::shared_ptr<TServidorHttp::TEstado>;

  // Holding the shared_ptr keeps the TEstado alive for a late Responder even after Concluido
  // deletes the slot.
  class TAdiada final : public TRespostaAdiada {
  public:
    explicit TAdiada(TSlot AEstado) : FEstado(std::move(AEstado)) {}
    void Responder(TRespostaHttp AResposta) override {
      std::lock_guard<std::mutex> g(FEstado->Lock);
      if (FEstado->Resposta) return; // answered already
      FEstado->Resposta = std::move(AResposta);
      // If the handler's thread has not suspended the connection yet, faPronta makes Acesso send
      // the answer at once instead of suspending.
      if (FEstado->Fase == TServidorHttp::TEstado::TFase::faSuspensa)
        MHD_resume_connection(FEstado->Conexao);
      FEstado->Fase = TServidorHttp::TEstado::TFase::faPronta;
    }

  private:
    TSlot FEstado;
  };

  // MUST_COPY lets MHD keep its own copy of the body. AFechar adds "Connection: close", which
  // refusals use because the body was never read and must not be taken for the next request.
  static MHD_Result Enviar(TServidorHttp& AServidor, MHD_Connection* AConexao,
                           const TRespostaHttp& AResposta, bool AFechar = false) {
    MHD_Response* r = MHD_create_response_from_buffer(
        AResposta.Corpo.size(), const_cast<char*>(AResposta.Corpo.data()), MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, AResposta.Tipo.c_str());
    MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    for (const auto& [nome, valor] : AResposta.Cabecalhos)
      MHD_add_response_header(r, nome.c_str(), valor.c_str());
    if (AFechar) MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result rc = MHD_queue_response(AConexao, AResposta.Status, r);
    // MHD holds its own reference once the response is queued; this drops ours.
    MHD_destroy_response(r);
    AServidor.FMetricas.Requisicao(AResposta.Status);
    return rc;
  }

  // Body {"erro": message}, with the default JSON content type.
  static TRespostaHttp Erro(unsigned AStatus, const std::string& AMensagem) {
    TRespostaHttp r;
    r.Status = AStatus;
    r.Corpo = nlohmann::json({{"erro", AMensagem}}).dump();
    return r;
  }

  // Query pairs arrive undecoded because of SemDecodificar. A broken escape only flags
  // ConsultaInvalida, and a repeated key keeps its last value.
  static MHD_Result Consulta(void* ACls, MHD_ValueKind, const char* AChave, const char* AValor) {
    auto* pedido = static_cast<TPedidoHttp*>(ACls);
    std::string chave, valor;
    if (!DecodificarPercentual(AChave ? AChave : "", true, chave) ||
        !DecodificarPercentual(AValor ? AValor : "", true, valor))
      pedido->ConsultaInvalida = true;
    pedido->Consulta[chave] = valor;
    return MHD_YES;
  }

  // The head's fields, with every Content-Length and Transfer-Encoding kept to judge the
  // framing.
  struct TCabecalhos {
    TPedidoHttp* Pedido = nullptr;
    std::vector<std::string> Tamanhos, Codificacoes;
  };

  // Header names are lowered. Every Content-Length and Transfer-Encoding value is collected for
  // FramingAmbiguo, while emplace keeps only the first of repeated names.
  static MHD_Result Cabecalho(void* ACls, MHD_ValueKind, const char* AChave, const char* AValor) {
    auto& c = *static_cast<TCabecalhos*>(ACls);
    const std::string nome = Minusculas(AChave ? AChave : "");
    const std::string valor = AValor ? AValor : "";
    if (nome == "content-length") c.Tamanhos.push_back(Aparado(valor));
    if (nome == "transfer-encoding") c.Codificacoes.push_back(Minusculas(Aparado(valor)));
    c.Pedido->Cabecalhos.emplace(nome, valor);
    return MHD_YES;
  }

  // A framing a proxy in front could read another way: refused (400) with the reason.
  static std::string FramingAmbiguo(const TCabecalhos& ACabecalhos, std::uint64_t& ATamanho) {
    ATamanho = 0;
    if (!ACabecalhos.Codificacoes.empty() && !ACabecalhos.Tamanhos.empty())
      return "Content-Length e Transfer-Encoding na mesma requisição.";
    // "gzip, chunked" arrives as one value that is not "chunked", so it is refused.
    if (ACabecalhos.Codificacoes.size() > 1 ||
        (!ACabecalhos.Codificacoes.empty() && ACabecalhos.Codificacoes[0] != "chunked"))
      return "Transfer-Encoding não suportado; use chunked ou Content-Length.";
    for (const std::string& t : ACabecalhos.Tamanhos) {
      // At most 19 digits keeps stoull in range: the largest, 9999999999999999999, is below 2^64.
      if (t.empty() || t.size() > 19 || t.find_first_not_of("0123456789") != std::string::npos)
        return "Content-Length inválido.";
      // Repeated lengths must match as text, so "5" and "05" are refused.
      if (t != ACabecalhos.Tamanhos[0]) return "Content-Length repetido com valores diferentes.";
    }
    if (!ACabecalhos.Tamanhos.empty()) ATamanho = std::stoull(ACabecalhos.Tamanhos[0]);
    return {};
  }

  // The first call for a request: its head is complete, no body byte was read yet.
  static MHD_Result Cabeca(TServidorHttp& AServidor, MHD_Connection* AConexao, const TSlot& ASlot) {
    TServidorHttp::TEstado& e = *ASlot;
    TPedidoHttp& pedido = e.Pedido;
    // Tells the guard the head has arrived; Varrer closes connections whose head is overdue.
    AServidor.FGuarda->CabecalhoRecebido(AConexao);
    TCabecalhos cabecalhos{&pedido, {}, {}};
    MHD_get_connection_values(AConexao, MHD_HEADER_KIND, &Cabecalho, &cabecalhos);
    pedido.Autorizacao = pedido.Cabecalho("authorization");
    MHD_get_connection_values(AConexao, MHD_GET_ARGUMENT_KIND, &Consulta, &pedido);
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(AConexao, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    // The peer's own address, replaced by the forwarded one only behind a trusted proxy.
    pedido.Endereco =
        EnderecoCliente(TextoEndereco(info ? info->client_addr : nullptr),
                        pedido.Cabecalho("x-forwarded-for"), AServidor.FOpcoes.ProxiesConfiaveis);

    std::uint64_t tamanho = 0;
    const std::string ambiguo = FramingAmbiguo(cabecalhos, tamanho);
    if (!ambiguo.empty()) return Enviar(AServidor, AConexao, Erro(400, ambiguo), true);
    // A chunked body has no length, so nothing is reserved here; its room is taken as the chunks
    // arrive.
    pedido.TemCorpo = tamanho > 0 || !cabecalhos.Codificacoes.empty();
    // A body announced too large is refused before it is read.
    if (tamanho > AServidor.FOpcoes.CorpoMaximo)
      return Enviar(AServidor, AConexao, Erro(413, "Corpo da requisição maior que 1 MiB."), true);

    // A gatekeeper that throws is answered with 500, and the connection is closed.
    std::optional<TRespostaHttp> recusa;
    try {
      recusa = AServidor.FPorteiro(pedido);
    } catch (const std::exception& ex) {
      LogError("Erro ao admitir " + pedido.Metodo + " " + pedido.Caminho + ": " +
               ExceptionMessage(ex));
      recusa = Erro(500, "Erro interno.");
    }
    if (recusa) return Enviar(AServidor, AConexao, *recusa, true);
    // The guard counts connections without a login apart (ConexoesSemLogin).
    if (!pedido.Usuario.empty()) AServidor.FGuarda->Logou(AConexao);
    // The announced body is promised room among all the bodies held, or refused now.
    if (tamanho > 0) {
      // The announced length is reserved whole; when the budget lacks room, the answer is 503 with
      // "Retry-After: 5".
      if (!Reservar(AServidor, e, tamanho)) {
        TRespostaHttp r = Erro(503, "Servidor ocupado; tente mais tarde.");
        r.Cabecalhos.emplace_back("Retry-After", "5");
        return Enviar(AServidor, AConexao, r, true);
      }
      pedido.Corpo.reserve(tamanho);
    }
    return MHD_YES;
  }

  // fetch_add comes first, so concurrent reservations see each other's bytes. Example: with a 64
  // MiB budget and 63.5 MiB held, 1 MiB more would make 64.5, so it is subtracted back and false
  // is returned.
  static bool Reservar(TServidorHttp& AServidor, TServidorHttp::TEstado& AEstado,
                       std::size_t ABytes) {
    if (AServidor.FCorpos.fetch_add(ABytes) + ABytes > AServidor.FOpcoes.CorposMaximo) {
      AServidor.FCorpos.fetch_sub(ABytes);
      return false;
    }
    AEstado.CorpoReservado += ABytes;
    return true;
  }

  // MHD calls this several times per request. The first call has a null context and reads the
  // head. Calls with *ATamanho above zero bring body pieces, which must be marked consumed by
  // setting it to 0. A call with 0 comes once the body is complete, and another follows a resume.
  static MHD_Result Acesso(void* ACls, MHD_Connection* AConexao, const char* AUrl,
                           const char* AMetodo, const char*, const char* ADados, size_t* ATamanho,
                           void** AContexto) {
    auto& servidor = *static_cast<TServidorHttp*>(ACls);
    auto* slot = static_cast<TSlot*>(*AContexto);
    if (!slot) {
      // The slot is on the heap because MHD keeps only a void*; Concluido deletes it.
      slot = new TSlot(std::make_shared<TServidorHttp::TEstado>());
      GPendentes.fetch_add(1);
      *AContexto = slot;
      TServidorHttp::TEstado& e = **slot;
      e.Conexao = AConexao;
      e.Pedido.Metodo = AMetodo;
      e.Pedido.Caminho = AUrl;
      return Cabeca(servidor, AConexao, *slot);
    }
    TServidorHttp::TEstado& e = **slot;
    if (*ATamanho != 0) {
      // The bytes already reserved stay counted until Concluido releases them.
      if (e.Pedido.Corpo.size() + *ATamanho > servidor.FOpcoes.CorpoMaximo) {
        e.CorpoGrande = true;
        e.Pedido.Corpo.clear();
        e.Pedido.Corpo.shrink_to_fit();
      } else if (!e.CorpoGrande) {
        // Chunks come without a length announced: room is taken as they arrive, and a body
        // that finds none ends its connection.
        const std::size_t total = e.Pedido.Corpo.size() + *ATamanho;
        // A body announced at 1000 bytes already holds 1000, so its pieces reserve nothing more. A
        // chunked body reserves each increase, and returning MHD_NO closes the connection when
        // there is no room.
        if (total > e.CorpoReservado && !Reservar(servidor, e, total - e.CorpoReservado))
          return MHD_NO;
        e.Pedido.Corpo.append(ADados, *ATamanho);
      }
      *ATamanho = 0;
      return MHD_YES;
    }
    // The 413 waits until the whole body has been read.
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
      // The handler took what it needed of the body: a caller waiting for a long run holds
      // none of it meanwhile.
      std::string().swap(e.Pedido.Corpo);
      // The reservation is released as soon as the handler returns, so the budget no longer counts
      // the emptied body.
      servidor.FCorpos.fetch_sub(e.CorpoReservado);
      e.CorpoReservado = 0;
      if (resposta) return Enviar(servidor, AConexao, *resposta);
      // The lock is taken before checking Fase, so Responder cannot slip in between the check and
      // the suspension.
      std::lock_guard<std::mutex> g(e.Lock);
      if (e.Fase == TServidorHttp::TEstado::TFase::faPronta)
        return Enviar(servidor, AConexao, *e.Resposta);
      e.Fase = TServidorHttp::TEstado::TFase::faSuspensa;
      // A suspended connection holds no thread. Responder resumes it, and MHD then calls Acesso
      // again, which reaches the end of this function.
      MHD_suspend_connection(AConexao);
      return MHD_YES;
    }
    // Resumed: the answer is there.
    std::lock_guard<std::mutex> g(e.Lock);
    if (!e.Resposta) return MHD_NO;
    return Enviar(servidor, AConexao, *e.Resposta);
  }

  // MHD calls this however a request ends. It releases any reservation still held (a refusal, a
  // 413, an aborted body), tells the guard, and frees the slot. The TEstado survives if a TAdiada
  // still holds it.
  static void Concluido(void* ACls, MHD_Connection* AConexao, void** AContexto,
                        MHD_RequestTerminationCode) {
    auto& servidor = *static_cast<TServidorHttp*>(ACls);
    auto* slot = static_cast<TSlot*>(*AContexto);
    if (!slot) return;
    servidor.FCorpos.fetch_sub((*slot)->CorpoReservado);
    (*slot)->CorpoReservado = 0;
    servidor.FGuarda->PedidoConcluido(AConexao, TGuardaConexoes::TRelogio::now());
    delete slot;
    GPendentes.fetch_sub(1);
    *AContexto = nullptr;
  }

  // A start registers the socket and the peer address with the guard; any other notification is
  // taken as the close.
  static void Conexao(void* ACls, MHD_Connection* AConexao, void**,
                      MHD_ConnectionNotificationCode ACodigo) {
    auto& servidor = *static_cast<TServidorHttp*>(ACls);
    if (ACodigo != MHD_CONNECTION_NOTIFY_STARTED) {
      servidor.FGuarda->Fechada(AConexao);
      return;
    }
    const MHD_ConnectionInfo* socket =
        MHD_get_connection_info(AConexao, MHD_CONNECTION_INFO_CONNECTION_FD);
    const MHD_ConnectionInfo* endereco =
        MHD_get_connection_info(AConexao, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    servidor.FGuarda->Aberta(AConexao, socket ? socket->connect_fd : -1,
                             TextoEndereco(endereco ? endereco->client_addr : nullptr),
                             TGuardaConexoes::TRelogio::now());
  }

  // The descriptor still belongs to MHD. shutdown ends both directions, so MHD sees the connection
  // fail and closes it itself.
  static void Encerrar(int ASocket) {
    if (ASocket >= 0) ::shutdown(ASocket, SHUT_RDWR);
  }

  // Runs on accept, before any byte is read; the guard decides by the peer's address.
  static MHD_Result Admitir(void* ACls, const sockaddr* AEndereco, socklen_t) {
    auto& servidor = *static_cast<TServidorHttp*>(ACls);
    return servidor.FGuarda->Admitir(TextoEndereco(AEndereco), &Encerrar) ? MHD_YES : MHD_NO;
  }

  // The path and the query reach us as sent; we decode them ourselves so that an encoded
  // "/" inside a process name stays inside its path segment.
  static size_t SemDecodificar(void*, MHD_Connection*, char* ATexto) { return std::strlen(ATexto); }

  // Routes MHD's own messages to the debug log, cut to 511 characters and stripped of trailing
  // line breaks.
  static void Registrar(void*, const char* AFormato, va_list AArgumentos) {
    char texto[512];
    std::vsnprintf(texto, sizeof texto, AFormato, AArgumentos);
    std::string linha = texto;
    while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r'))
      linha.pop_back();
    LogDebug("HTTP: " + linha);
  }
};

// The constructor builds the guard from the options, resolves the address, starts the daemon, and
// then starts the sweeping thread.
TServidorHttp::TServidorHttp(const TOpcoesServidorHttp& AOpcoes, TPorteiroHttp APorteiro,
                             TManipuladorHttp AManipulador, TMetricasServidor& AMetricas)
    : FOpcoes(AOpcoes), FPorteiro(std::move(APorteiro)), FManipulador(std::move(AManipulador)),
      FMetricas(AMetricas) {
  TGuardaConexoes::TLimites limites;
  limites.Total = FOpcoes.Conexoes;
  limites.PorEndereco = FOpcoes.ConexoesPorEndereco;
  limites.SemLogin = FOpcoes.ConexoesSemLogin;
  limites.Cabecalho = std::chrono::seconds(FOpcoes.CabecalhoSegundos);
  limites.Inatividade = std::chrono::seconds(FOpcoes.InatividadeSegundos);
  FGuarda = std::make_unique<TGuardaConexoes>(limites, FOpcoes.ProxiesConfiaveis);

  addrinfo dica{};
  dica.ai_family = AF_UNSPEC;
  dica.ai_socktype = SOCK_STREAM;
  dica.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* enderecos = nullptr;
  const std::string porta = std::to_string(FOpcoes.Porta);
  // AI_NUMERICSERV means the port is always numeric; the address may be a name, and only the first
  // result is used.
  if (const int rc = ::getaddrinfo(FOpcoes.Endereco.c_str(), porta.c_str(), &dica, &enderecos))
    throw EServidorHttp("Endereço inválido: " + FOpcoes.Endereco + " (" + gai_strerror(rc) + ").");
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guarda(enderecos, &::freeaddrinfo);

  const bool https = !FOpcoes.CertificadoPem.empty();
  if (https && !MHD_is_feature_supported(MHD_FEATURE_TLS))
    throw EServidorHttp("Esta libmicrohttpd não tem suporte a TLS.");
  unsigned flags =
      MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ITC | MHD_USE_ERROR_LOG;
  if (https) flags |= MHD_USE_TLS;
  // The IPv6 flag must match the family of the first resolved address.
  if (enderecos->ai_family == AF_INET6) flags |= MHD_USE_IPv6;

  // The library's own bound is a backstop: the guard keeps the count, and the library splits
  // its bound between the threads, so it gets room for an uneven split and for connections
  // the guard closed that are still ending.
  std::vector<MHD_OptionItem> opcoes = {
      {MHD_OPTION_SOCK_ADDR, 0, enderecos->ai_addr},
      {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(FOpcoes.Threads), nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(FOpcoes.Conexoes * 2), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(FOpcoes.InatividadeSegundos), nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&TServidorHttpInterno::Concluido),
       this},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&TServidorHttpInterno::Conexao),
       this},
      {MHD_OPTION_UNESCAPE_CALLBACK,
       reinterpret_cast<intptr_t>(&TServidorHttpInterno::SemDecodificar), nullptr},
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&TServidorHttpInterno::Registrar),
       nullptr},
  };
  // These pointers point into FOpcoes, a member, so they stay valid for as long as the server
  // exists.
  if (https) {
    opcoes.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, FOpcoes.CertificadoPem.data()});
    opcoes.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, FOpcoes.ChavePem.data()});
    opcoes.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, FOpcoes.PrioridadesTls.data()});
  }
  opcoes.push_back({MHD_OPTION_END, 0, nullptr});
  // Admitir is the accept policy and Acesso handles each request; both receive this.
  FDaemon = MHD_start_daemon(flags, FOpcoes.Porta, &TServidorHttpInterno::Admitir, this,
                             &TServidorHttpInterno::Acesso, this, MHD_OPTION_ARRAY, opcoes.data(),
                             MHD_OPTION_END);
  if (!FDaemon)
    throw EServidorHttp("Não foi possível escutar em " + FOpcoes.Endereco + ":" + porta +
                        (https ? " (confira o certificado, a chave e TLS_PRIORIDADES)." : "."));
  const MHD_DaemonInfo* info = MHD_get_daemon_info(FDaemon, MHD_DAEMON_INFO_BIND_PORT);
  // When port 0 was asked, this reads back the port that was picked.
  FPorta = info ? info->port : FOpcoes.Porta;
  // The sweep runs every 500 ms until FParando is set; wait_for returns true as soon as the
  // predicate holds.
  FVarredura = std::thread([this] {
    std::unique_lock<std::mutex> g(FVarreduraLock);
    while (
        !FVarreduraSinal.wait_for(g, std::chrono::milliseconds(500), [this] { return FParando; }))
      FGuarda->Varrer(TGuardaConexoes::TRelogio::now(), &TServidorHttpInterno::Encerrar);
  });
}

// The sweep is joined before the daemon stops, so it never shuts down sockets after MHD has closed
// them.
TServidorHttp::~TServidorHttp() {
  {
    std::lock_guard<std::mutex> g(FVarreduraLock);
    FParando = true;
  }
  FVarreduraSinal.notify_all();
  if (FVarredura.joinable()) FVarredura.join();
  if (FDaemon) MHD_stop_daemon(FDaemon);
}

void TServidorHttp::PararDeAceitar() {
  if (!FDaemon) return;
  // MHD hands back the listening socket, and the caller must close it; open connections keep being
  // served.
  const MHD_socket s = MHD_quiesce_daemon(FDaemon);
  if (s != MHD_INVALID_SOCKET) ::close(s);
}

// Polls every 10 ms and returns early once no request slot is live, whether suspended or still
// being read.
void TServidorHttp::AguardarPendentes(int AMs) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  while (GPendentes.load() > 0 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace vc
