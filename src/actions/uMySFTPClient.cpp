/*
 * Opens an SSH connection and logs in over libssh2. The TCP connect runs on a worker thread while
 * the caller polls for completion, Cancel, a run's stop request or the session timeout. The
 * session is then given its timeout, banner and compression, handshaken and checked against the
 * known-hosts file. Login uses the methods that both the client's modes and the server's list
 * allow. libssh2's global init and exit are counted across live clients under one mutex.
 */
#include "actions/uMySFTPClient.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "actions/uSSH2Api.h"
#include "actions/uSSH2KnownHosts.h"
#include "base/uParada.h"

namespace vc {

namespace {

// libssh2 is started with the first client and shut down with the last one.
std::mutex GLibLock;
// Live clients, changed only under GLibLock: init runs for the first, exit after the last.
int GLibClientes = 0;

// The TCP connect, shared between the client and its worker thread. When the client stops
// waiting (cancel), the worker closes whatever socket it still gets.
struct TConexaoTCP {
  std::mutex Lock;
  // Owned here and freed with this object, so whichever of worker or client drops its shared
  // pointer last frees the list.
  addrinfo* Enderecos = nullptr;
  int BufLen = 0;
  bool KeepAlive = false;
  int Socket = -1;
  int Erro = 0;
  std::atomic<bool> Fim{false};
  bool Abandonada = false;
  ~TConexaoTCP() {
    if (Enderecos) ::freeaddrinfo(Enderecos);
  }
};

// Keeps the first resolved address that connects; a failed socket, option or connect closes that
// descriptor and remembers its errno (ECONNREFUSED if nothing was tried). Fim is set while the
// lock is held, so a client seeing Fim under the lock also sees Socket and Erro.
void ConectarTCP(const std::shared_ptr<TConexaoTCP>& AConexao) {
  int fd = -1;
  int erro = ECONNREFUSED;
  for (addrinfo* a = AConexao->Enderecos; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      erro = errno;
      continue;
    }
    int buf = AConexao->BufLen, ka = AConexao->KeepAlive ? 1 : 0;
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &ka, sizeof ka) != 0) {
      erro = errno;
      ::close(fd);
      fd = -1;
      continue;
    }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    erro = errno;
    ::close(fd);
    fd = -1;
  }
  std::lock_guard<std::mutex> g(AConexao->Lock);
  if (AConexao->Abandonada) {
    if (fd >= 0) ::close(fd);
  } else {
    AConexao->Socket = fd;
    AConexao->Erro = fd >= 0 ? 0 : erro;
  }
  AConexao->Fim = true;
}

bool ListaContem(const std::string& ALista, const char* AMetodo) {
  size_t i = 0;
  // Exact match against one comma-separated item; i <= size lets the last item be checked. In
  // "publickey,password", "password" fails against 0..9 and matches 10..18.
  while (i <= ALista.size()) {
    size_t fim = ALista.find(',', i);
    if (fim == std::string::npos) fim = ALista.size();
    if (ALista.compare(i, fim - i, AMetodo) == 0) return true;
    i = fim + 1;
  }
  return false;
}

} // namespace

TSSH2Client::TSSH2Client() {
  TSSH2Api& api = SSH2Api();
  VerificarSSH2Biblioteca(api);
  // The count rises only after init succeeds, so a failed first init leaves zero and the next
  // client tries again.
  std::lock_guard<std::mutex> g(GLibLock);
  if (GLibClientes == 0 && api.libssh2_init(0) != 0)
    throw ESSH2Exception("Error initializing libssh2.");
  ++GLibClientes;
}

TSSH2Client::~TSSH2Client() {
  TSSH2Client::Disconnect();
  std::lock_guard<std::mutex> g(GLibLock);
  if (--GLibClientes == 0) SSH2Api().libssh2_exit();
}

std::string TSSH2Client::SocketErrorText() const {
  return std::strerror(FSocketErro != 0 ? FSocketErro : errno);
}

void TSSH2Client::ConectarSocket() {
  addrinfo dicas{};
  dicas.ai_family = FIPVersion == TIPVersion::IPv4   ? AF_INET
                    : FIPVersion == TIPVersion::IPv6 ? AF_INET6
                                                     : AF_UNSPEC;
  dicas.ai_socktype = SOCK_STREAM;
  dicas.ai_protocol = IPPROTO_TCP;
  auto conexao = std::make_shared<TConexaoTCP>();
  conexao->BufLen = FSockSndRcvBufLen;
  conexao->KeepAlive = FKeepAlive;
  const std::string porta = std::to_string(FPort);
  int r = ::getaddrinfo(FHost.c_str(), porta.c_str(), &dicas, &conexao->Enderecos);
  if (r != 0) throw ESSH2Exception(r == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(r));

  // The connect runs on a worker; this thread watches it, the cancel flag and the time.
  std::thread trabalhador(ConectarTCP, conexao);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(FSessionTimeout);
  bool esgotado = false;
  // Polls in 1 ms steps; the deadline counts only when FSessionTimeout is above zero.
  while (!conexao->Fim && !FCanceled && !ParadaSolicitada() && !esgotado) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    esgotado = FSessionTimeout > 0 && std::chrono::steady_clock::now() >= limite;
  }
  std::unique_lock<std::mutex> g(conexao->Lock);
  // Rechecked under the lock. An unfinished worker is marked abandoned so it closes any socket it
  // still gets, and it can be detached because it holds its own shared pointer. A stop raises, a
  // timeout raises, a cancel returns with FSocket still -1.
  if (!conexao->Fim) {
    conexao->Abandonada = true;
    g.unlock();
    trabalhador.detach();
    VerificarParada(); // a stopped run leaves with the stop, a cancel quietly
    if (esgotado && !FCanceled)
      throw ESSH2Exception(Format("Tempo esgotado ao conectar (%d ms).", FSessionTimeout));
    return;
  }
  g.unlock();
  trabalhador.join();
  // Kept in FSocketErro so SocketErrorText still reports it after errno changes.
  if (conexao->Socket < 0) {
    FSocketErro = conexao->Erro;
    throw ESSH2Exception(std::strerror(conexao->Erro));
  }
  FSocket = conexao->Socket;
}

std::string TSSH2Client::GetLastSSHError() const {
  if (!FSession) return SocketErrorText();
  char* texto = nullptr;
  SSH2Api().libssh2_session_last_error(FSession, &texto, nullptr, 0);
  return texto ? texto : "";
}

void TSSH2Client::Connect(const std::string& ARemoteDir) {
  (void)ARemoteDir;
  Disconnect();
  FCanceled = false;
  FSocketErro = 0;
  TSSH2Api& api = SSH2Api();
  ConectarSocket();
  // ConectarSocket returns without a socket only after a cancel; every other failure raised.
  if (FSocket < 0) return; // cancelled
  try {
    if (const TSolicitacaoParada* parada = ParadaDaThread()) {
      FVigia = std::make_unique<TVigiaParada>(*parada);
      FVigia->Registrar([s = FSocket] { ::shutdown(s, SHUT_RDWR); });
    }
    // The last argument becomes the session's abstract pointer, through which KbdCallback finds
    // this client.
    FSession = api.libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
    if (!FSession) throw ESSH2Exception("Could not create the SSH session.");
    // Every blocking step below waits at most this long for the server.
    api.libssh2_session_set_timeout(FSession, static_cast<long>(FSessionTimeout));
    if (api.libssh2_session_banner_set(FSession, FClientBanner.c_str()) != 0)
      throw ESSH2Exception(GetLastSSHError());
    if (FCompression) {
      api.libssh2_session_flag(FSession, LIBSSH2_FLAG_COMPRESS, 1);
      api.libssh2_session_method_pref(FSession, LIBSSH2_METHOD_COMP_CS, "zlib,none");
      api.libssh2_session_method_pref(FSession, LIBSSH2_METHOD_COMP_SC, "zlib,none");
    }
    // The stop is checked first, so a handshake cut by the stop watcher raises the stop rather
    // than an SSH error.
    if (api.libssh2_session_handshake(FSession, FSocket) != 0) {
      VerificarParada();
      throw ESSH2Exception(GetLastSSHError());
    }
    // Checked after the handshake, once the server's host key is known, and before any credential
    // is sent.
    if (!FKnownHostsFile.empty()) VerificarKnownHost(FSession, FKnownHostsFile, FHost, FPort);
    api.libssh2_session_set_blocking(FSession, 1);
    if (FKeepAlive) api.libssh2_keepalive_config(FSession, 1, static_cast<unsigned>(FTimeOut));

    const char* lista = api.libssh2_userauth_list(FSession, FUserName.c_str(),
                                                  static_cast<unsigned>(FUserName.size()));
    if (!lista) {
      VerificarParada();
      throw ESSH2Exception("Could not get user auth list.");
    }
    const std::string metodos = lista;
    // A pass counts only when a method reported success and libssh2 confirms authentication.
    // Without OnAuthFailed there is one pass; a handler gets retry=true and may clear it.
    while (!FCanceled) {
      const bool entrou = LoginPass(metodos);
      VerificarParada(); // a login that failed because the stop cut the connection
      if (entrou && api.libssh2_userauth_authenticated(FSession)) {
        FConnected = true;
        if (FOnConnected) FOnConnected(*this);
        return;
      }
      // Another pass only when a handler asks for it.
      bool retry = static_cast<bool>(FOnAuthFailed);
      if (FOnAuthFailed) FOnAuthFailed(*this, retry);
      if (!retry) break;
    }
  } catch (...) {
    Disconnect();
    throw;
  }
  // Reached on a refused login or a cancel: closed without raising, so Connected() stays false.
  Disconnect();
}

bool TSSH2Client::LoginPass(const std::string& ALista) {
  // amTryAll tries every method regardless of modes and the server's list; otherwise a method
  // needs both. Order is password, keyboard-interactive, key file, agent, and the first success
  // ends it. Modes {amPublicKey} against the list "password" try nothing and raise.
  const bool todos = FAuthModes.count(TAuthMode::amTryAll) != 0;
  bool tentou = false;
  auto usa = [&](TAuthMode AModo, const char* AMetodo) {
    bool sim = todos || (FAuthModes.count(AModo) != 0 && ListaContem(ALista, AMetodo));
    tentou = tentou || sim;
    return sim;
  };
  if (usa(TAuthMode::amPassword, "password") && LoginPassword()) return true;
  if (usa(TAuthMode::amKeyboardInteractive, "keyboard-interactive") && LoginKeyboardInteractive())
    return true;
  if (usa(TAuthMode::amPublicKey, "publickey") && LoginPublicKey()) return true;
  if (usa(TAuthMode::amPublicKeyViaAgent, "publickey") && LoginAgent()) return true;
  if (!tentou) throw ESSH2Exception("Server does not support requested auth mode(s)");
  return false;
}

bool TSSH2Client::LoginPassword() {
  return SSH2Api().libssh2_userauth_password_ex(
             FSession, FUserName.c_str(), static_cast<unsigned>(FUserName.size()),
             FPassword.c_str(), static_cast<unsigned>(FPassword.size()), nullptr) == 0;
}

void TSSH2Client::KbdCallback(const char*, int, const char*, int, int ANumPrompts,
                              const LIBSSH2_USERAUTH_KBDINT_PROMPT* APrompts,
                              LIBSSH2_USERAUTH_KBDINT_RESPONSE* AResponses, void** AAbstract) {
  auto* self = static_cast<TSSH2Client*>(*AAbstract);
  // A prompt whose lowercased text contains "password" gets FKbdPassword; any other prompt, or a
  // failed allocation, gets an empty answer.
  for (int i = 0; i < ANumPrompts; ++i) {
    std::string texto(APrompts[i].text, APrompts[i].length);
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    AResponses[i].text = nullptr;
    AResponses[i].length = 0;
    if (texto.find("password") == std::string::npos) continue;
    // libssh2 frees the answer with free().
    const std::string& senha = self->FKbdPassword;
    auto* copia = static_cast<char*>(std::malloc(senha.size() + 1));
    if (!copia) continue;
    std::memcpy(copia, senha.c_str(), senha.size() + 1);
    AResponses[i].text = copia;
    AResponses[i].length = static_cast<unsigned>(senha.size());
  }
}

bool TSSH2Client::LoginKeyboardInteractive() {
  // Kept on the object because the static callback reaches it only through the session's abstract
  // pointer; the handler may replace it.
  FKbdPassword = FPassword;
  if (FOnKeybdInteractive) FOnKeybdInteractive(*this, FKbdPassword);
  return SSH2Api().libssh2_userauth_keyboard_interactive_ex(FSession, FUserName.c_str(),
                                                            static_cast<unsigned>(FUserName.size()),
                                                            &TSSH2Client::KbdCallback) == 0;
}

bool TSSH2Client::LoginPublicKey() {
  // Nothing is tried without a private key, yet LoginPass still counts the mode as tried.
  if (FPrivateKeyPath.empty()) return false;
  // libssh2 derives the public key from the private key file when given none; a "public
  // key" that is the private key file itself cannot be read as one.
  const char* publica = (FPublicKeyPath.empty() || FPublicKeyPath == FPrivateKeyPath)
                            ? nullptr
                            : FPublicKeyPath.c_str();
  return SSH2Api().libssh2_userauth_publickey_fromfile_ex(
             FSession, FUserName.c_str(), static_cast<unsigned>(FUserName.size()), publica,
             FPrivateKeyPath.c_str(), FPrivKeyPassPhrase.c_str()) == 0;
}

bool TSSH2Client::LoginAgent() {
  TSSH2Api& api = SSH2Api();
  LIBSSH2_AGENT* agente = api.libssh2_agent_init(FSession);
  if (!agente) return false;
  bool ok = false;
  if (api.libssh2_agent_connect(agente) == 0) {
    if (api.libssh2_agent_list_identities(agente) == 0) {
      libssh2_agent_publickey* anterior = nullptr;
      libssh2_agent_publickey* identidade = nullptr;
      // Each call continues after the previous identity, until one authenticates or none is left.
      while (!ok && api.libssh2_agent_get_identity(agente, &identidade, anterior) == 0) {
        ok = api.libssh2_agent_userauth(agente, FUserName.c_str(), identidade) == 0;
        anterior = identidade;
      }
    }
    api.libssh2_agent_disconnect(agente);
  }
  api.libssh2_agent_free(agente);
  return ok;
}

void TSSH2Client::Disconnect() { FecharSessao(); }

// Each resource is checked and reset, so a repeated call does nothing; the session is freed before
// its socket closes.
void TSSH2Client::FecharSessao() {
  // No shutdown may come after the socket is closed (its number may be reused at once).
  FVigia.reset();
  if (FSession) {
    TSSH2Api& api = SSH2Api();
    const std::string adeus =
        FClientBanner + ": " + ClassName() + " v" + "0.5" + " going to shutdown. Bye.";
    api.libssh2_session_disconnect_ex(FSession, SSH_DISCONNECT_BY_APPLICATION, adeus.c_str(), "");
    api.libssh2_session_free(FSession);
    FSession = nullptr;
  }
  if (FSocket >= 0) {
    ::close(FSocket);
    FSocket = -1;
  }
  FConnected = false;
}

} // namespace vc
