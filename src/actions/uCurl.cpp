/*
 * Shared libcurl plumbing for the clients: owned easy and multi handles, a once-only global
 * initialisation, list building, error checks and TLS options. CurlPerform either performs a
 * transfer directly or drives it through a private multi handle. In that second path it polls
 * while watching a thread-bound stop request and an idle clock fed by BytesMovidos. Errors reach
 * callers as ECurlError, whose text prefers the error buffer NewCurlHandle binds and otherwise
 * falls back to curl_easy_strerror.
 */
#include "actions/uCurl.h"

#include <algorithm>

#include <openssl/evp.h>

#include <chrono>
#include <mutex>

#include "base/uParada.h"

namespace vc {

namespace {

struct TCurlMultiDeleter {
  void operator()(CURLM* AMulti) const noexcept { curl_multi_cleanup(AMulti); }
};
using TCurlMulti = std::unique_ptr<CURLM, TCurlMultiDeleter>;

void GlobalInit() {
  static std::once_flag once;
  // If the initialisation throws, call_once leaves the flag unset, so the next handle tries again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw Exception("Não foi possível inicializar a biblioteca libcurl.");
  });
}

// Bytes moved so far in either direction, headers included.
curl_off_t BytesMovidos(CURL* AHandle) {
  curl_off_t baixados = 0, enviados = 0;
  long cabecalhos = 0, pedido = 0;
  curl_easy_getinfo(AHandle, CURLINFO_SIZE_DOWNLOAD_T, &baixados);
  curl_easy_getinfo(AHandle, CURLINFO_SIZE_UPLOAD_T, &enviados);
  curl_easy_getinfo(AHandle, CURLINFO_HEADER_SIZE, &cabecalhos);
  curl_easy_getinfo(AHandle, CURLINFO_REQUEST_SIZE, &pedido);
  // Only a change in this sum matters: any byte moved in either direction restarts the idle clock.
  return baixados + enviados + cabecalhos + pedido;
}

} // namespace

TCurlHandle NewCurlHandle(char* AErro) {
  GlobalInit();
  TCurlHandle h(curl_easy_init());
  if (!h) throw Exception("Não foi possível criar o cliente libcurl.");
  // Cleared so that an empty buffer after a failure means libcurl wrote nothing, which CurlCheck
  // and CurlCheckPerform test.
  AErro[0] = '\0';
  curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, AErro);
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  return h;
}

void SlistAppend(TCurlSlist& ALista, const std::string& ALinha) {
  curl_slist* nova = curl_slist_append(ALista.get(), ALinha.c_str());
  if (!nova) throw Exception("Memória insuficiente para a lista do cliente libcurl.");
  (void)ALista.release();
  ALista.reset(nova);
}

void CurlCheck(CURLcode ACodigo, const char* AErro, const std::string& AContexto) {
  if (ACodigo == CURLE_OK) return;
  std::string detalhe = (AErro && *AErro) ? AErro : curl_easy_strerror(ACodigo);
  throw ECurlError(ACodigo, AContexto + ": " + detalhe);
}

void CurlCheckPerform(CURLcode ACodigo, const char* AErro, const std::string& AContexto,
                      int AReadTimeoutMs) {
  // CurlPerform's own time-out breaks out without libcurl writing the buffer; a time-out that
  // libcurl reports fills the buffer and goes through CurlCheck instead.
  if (ACodigo == CURLE_OPERATION_TIMEDOUT && (AErro == nullptr || *AErro == '\0'))
    throw ECurlError(ACodigo, Format("%s: tempo de leitura esgotado (%d ms).", AContexto.c_str(),
                                     AReadTimeoutMs));
  CurlCheck(ACodigo, AErro, AContexto);
}

void CurlSetTls(CURL* AHandle, const std::string& ACaBundle, long AMinVersion) {
  curl_easy_setopt(AHandle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(AHandle, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl copies the text, so the temporary may go.
  if (!ACaBundle.empty()) curl_easy_setopt(AHandle, CURLOPT_CAINFO, ACaBundle.c_str());
  if (AMinVersion != 0) curl_easy_setopt(AHandle, CURLOPT_SSLVERSION, AMinVersion);
}

CURLcode CurlPerform(CURL* AHandle, int AReadTimeoutMs) {
  // A run's transfer gives way to its stop request: the request's descriptor wakes the
  // wait, and the stop leaves as EExecucaoInterrompida.
  const TSolicitacaoParada* parada = ParadaDaThread();
  // With no limit and no stop request, a blocking perform is enough.
  if (AReadTimeoutMs <= 0 && !parada) return curl_easy_perform(AHandle);

  using Clock = std::chrono::steady_clock;
  TCurlMulti multi(curl_multi_init());
  if (!multi) throw Exception("Não foi possível criar o cliente libcurl.");
  if (curl_multi_add_handle(multi.get(), AHandle) != CURLM_OK)
    throw Exception("Não foi possível preparar a transferência libcurl.");
  struct TRetirar {
    CURLM* Multi;
    CURL* Handle;
    // Declared after multi, so it is destroyed first: the handle leaves the multi handle before
    // cleanup, including when Verificar throws.
    ~TRetirar() { curl_multi_remove_handle(Multi, Handle); }
  } retirar{multi.get(), AHandle};
  curl_waitfd aviso{parada ? parada->Descritor() : -1, CURL_WAIT_POLLIN, 0};

  CURLcode resultado = CURLE_OK;
  auto ultimaAtividade = Clock::now();
  // -1 never equals a real count, so the first sample always counts as activity.
  curl_off_t movidos = -1;
  const auto limite = std::chrono::milliseconds(AReadTimeoutMs > 0 ? AReadTimeoutMs : 0);
  for (;;) {
    if (parada) parada->Verificar();
    int ativos = 0;
    if (curl_multi_perform(multi.get(), &ativos) != CURLM_OK) {
      resultado = CURLE_FAILED_INIT;
      break;
    }
    if (ativos == 0) {
      int restantes = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi.get(), &restantes))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == AHandle) resultado = msg->data.result;
      break;
    }
    long long esperaMs = 1000;
    if (AReadTimeoutMs > 0) {
      const curl_off_t agora = BytesMovidos(AHandle);
      if (agora != movidos) {
        movidos = agora;
        ultimaAtividade = Clock::now();
      }
      const auto parado = Clock::now() - ultimaAtividade;
      if (parado >= limite) {
        resultado = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      const auto espera = std::chrono::duration_cast<std::chrono::milliseconds>(limite - parado);
      // The wait ends just past the idle deadline: a 5000 ms limit with 4200 ms idle gives 801 ms,
      // while 200 ms idle of 10000 is capped at 1000.
      esperaMs = std::min<long long>(espera.count() + 1, 1000);
    }
    curl_multi_poll(multi.get(), parada ? &aviso : nullptr, parada ? 1 : 0,
                    static_cast<int>(esperaMs), nullptr);
  }
  return resultado;
}

bool HasLineBreak(std::string_view AText) {
  // Length 3 so that NUL is in the set; a plain literal would end before it.
  return AText.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string Sha256Hex(std::string_view ABytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(ABytes.data(), ABytes.size(), md, &n, EVP_sha256(), nullptr) != 1)
    throw Exception("Falha ao calcular SHA-256.");
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(static_cast<size_t>(n) * 2);
  for (unsigned int i = 0; i < n; ++i) {
    // High nibble first, so byte 0xa7 gives "a7"; SHA-256 yields n = 32 bytes, so 64 digits.
    s.push_back(hex[md[i] >> 4]);
    s.push_back(hex[md[i] & 15]);
  }
  return s;
}

size_t CurlLerMemoria(char* ABuffer, size_t ATam, size_t ANum, void* AUser) {
  auto* l = static_cast<TCurlLeitura*>(AUser);
  // Returns 0 once Posicao reaches the end, which libcurl takes as the end of the upload.
  const size_t n = std::min(ATam * ANum, l->Dados.size() - l->Posicao);
  std::copy_n(l->Dados.data() + l->Posicao, n, ABuffer);
  l->Posicao += n;
  return n;
}

} // namespace vc
