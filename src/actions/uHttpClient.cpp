#include "actions/uHttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <optional>

#include "base/uMascara.h"
#include "base/ubIntegrador.h"

namespace vc {

namespace {

std::string Lower(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
  return r;
}

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t'))
    ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
    --b;
  return std::string(s.substr(a, b - a));
}

void MascararSegredos(std::string& ATexto, const std::vector<std::string>& ASegredos) {
  for (const auto& s : ASegredos) {
    if (s.empty()) continue;
    for (size_t p = ATexto.find(s); p != std::string::npos; p = ATexto.find(s, p + 3))
      ATexto.replace(p, s.size(), KMascara);
  }
}

using Clock = std::chrono::steady_clock;

// What the libcurl callbacks of one request fill in.
struct TTransfer {
  THttpResponse* Resposta = nullptr;
  std::string Head; // request head being sent
  bool HeadLogged = false;
  std::string_view Body;
  bool TemBody = false;
  const TRequestLogHook* Hook = nullptr;
  const std::vector<std::string>* Segredos = nullptr;
  bool MascararBody = false;
  // Limits, and why a callback ended the transfer (empty: it did not).
  CURL* Handle = nullptr;
  std::int64_t Limite = KLimiteRespostaPadrao;
  int TotalMs = 0;
  int RespostaMs = 0;
  Clock::time_point Inicio = Clock::now();
  std::optional<Clock::time_point> Enviado; // the request's last byte went out
  std::string Motivo;
  CURLcode MotivoCodigo = CURLE_WRITE_ERROR;
};

std::string TextoLimite(std::int64_t ALimite) {
  return Format("%lld bytes ([HTTP] LIMITE_RESPOSTA)", static_cast<long long>(ALimite));
}

// The capacity the body grows to: doubling while that stays under a quarter of the limit,
// then the limit itself. A reallocation copies the old bytes, so the memory a body takes
// never passes the limit by much, even for answers that stop just under it.
size_t ProximaCapacidade(size_t AAtual, size_t ANecessario, std::int64_t ALimite) {
  const auto limite = static_cast<size_t>(ALimite);
  size_t nova = std::max<size_t>(AAtual * 2, 4096);
  if (nova * 2 >= limite) nova = limite;
  return std::max(nova, ANecessario);
}

size_t OnWrite(char* ADados, size_t ATam, size_t ANum, void* AUser) {
  auto* t = static_cast<TTransfer*>(AUser);
  const size_t n = ATam * ANum;
  std::string& corpo = t->Resposta->Body;
  if (static_cast<std::int64_t>(corpo.size() + n) > t->Limite) {
    t->Motivo = "resposta cortada: passou do limite de " + TextoLimite(t->Limite) + ".";
    return 0;
  }
  if (corpo.size() + n > corpo.capacity())
    corpo.reserve(ProximaCapacidade(corpo.capacity(), corpo.size() + n, t->Limite));
  corpo.append(ADados, n);
  return n;
}

// A header line's value of Content-Length, -1 when the line is another header.
std::int64_t ContentLength(const std::string& ALinha) {
  static constexpr std::string_view nome = "content-length:";
  if (ALinha.size() <= nome.size() ||
      Lower(std::string_view(ALinha).substr(0, nome.size())) != nome)
    return -1;
  const std::string valor = Trim(std::string_view(ALinha).substr(nome.size()));
  std::int64_t n = 0;
  for (const char c : valor) {
    if (c < '0' || c > '9') return -1;
    if (n > (INT64_MAX - 9) / 10) return INT64_MAX;
    n = n * 10 + (c - '0');
  }
  return valor.empty() ? -1 : n;
}

size_t OnHeader(char* ADados, size_t ATam, size_t ANum, void* AUser) {
  auto* t = static_cast<TTransfer*>(AUser);
  std::string_view bruta(ADados, ATam * ANum);
  // The line's own end is CR LF (or a bare LF); a CR or NUL before it would let the header
  // be read as two by someone down the line.
  if (!bruta.empty() && bruta.back() == '\n') bruta.remove_suffix(1);
  if (!bruta.empty() && bruta.back() == '\r') bruta.remove_suffix(1);
  if (bruta.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    t->Motivo = "resposta HTTP inválida: cabeçalho com CR, LF ou NUL no meio da linha.";
    return 0;
  }
  const std::string linha = Trim(bruta);
  if (linha.rfind("HTTP/", 0) == 0) {
    // A new status line (after 100 Continue, for instance) starts a new answer.
    t->Resposta->StatusLine = linha;
    t->Resposta->Headers.clear();
  } else if (!linha.empty()) {
    const std::int64_t tamanho = ContentLength(linha);
    if (tamanho > t->Limite) {
      t->Motivo = Format("resposta recusada: Content-Length de %lld bytes passa do limite de ",
                         static_cast<long long>(tamanho)) +
                  TextoLimite(t->Limite) + ".";
      return 0;
    }
    // The body that was announced is kept in one piece from the start.
    if (tamanho > 0 && t->Resposta->Body.empty())
      t->Resposta->Body.reserve(static_cast<size_t>(tamanho));
    const auto p = linha.find(':');
    if (p != std::string::npos)
      t->Resposta->Headers.emplace_back(linha.substr(0, p),
                                        Trim(std::string_view(linha).substr(p + 1)));
  }
  return ATam * ANum;
}

// Called by libcurl at least once a second while the transfer runs: the time limits.
int OnProgresso(void* AUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t AEnviados) {
  auto* t = static_cast<TTransfer*>(AUser);
  const auto agora = Clock::now();
  auto ms = [&](Clock::time_point ADesde) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(agora - ADesde).count();
  };
  if (t->TotalMs > 0 && ms(t->Inicio) >= t->TotalMs) {
    t->Motivo = Format("tempo total da requisição esgotado (%d ms).", t->TotalMs);
    t->MotivoCodigo = CURLE_OPERATION_TIMEDOUT;
    return 1;
  }
  if (t->RespostaMs > 0) {
    if (!t->Enviado) {
      // Sent once the connection is up and the whole body is out.
      curl_off_t conectado = 0;
      curl_easy_getinfo(t->Handle, CURLINFO_PRETRANSFER_TIME_T, &conectado);
      if (conectado > 0 && AEnviados >= static_cast<curl_off_t>(t->Body.size())) t->Enviado = agora;
    } else if (ms(*t->Enviado) >= t->RespostaMs) {
      t->Motivo = Format("tempo de resposta esgotado (%d ms após o envio).", t->RespostaMs);
      t->MotivoCodigo = CURLE_OPERATION_TIMEDOUT;
      return 1;
    }
  }
  return 0;
}

// The request head goes through the debug callback when libcurl writes it, after the
// connection is made and before the body: the moment the log entry is written.
int OnDebug(CURL*, curl_infotype ATipo, char* ADados, size_t ATam, void* AUser) {
  auto* t = static_cast<TTransfer*>(AUser);
  if (ATipo != CURLINFO_HEADER_OUT || t->HeadLogged) return 0;
  t->Head.append(ADados, ATam);
  if (t->Head.find("\r\n\r\n") == std::string::npos) return 0;
  t->HeadLogged = true;
  try {
    (*t->Hook)(FormatRequestLog(t->Head, t->TemBody ? t->Body : std::string_view(), *t->Segredos,
                                t->MascararBody));
  } catch (...) {
    // A failing log must not break the request.
  }
  return 0;
}

} // namespace

EHttpProtocolError::EHttpProtocolError(int ACodigo, std::string AStatusLine, std::string ABody,
                                       const std::string& APeer, const std::string& ADetalhe)
    : Exception((AStatusLine.empty() ? Format("HTTP %d", ACodigo) : AStatusLine) +
                (APeer.empty() ? std::string() : " (" + APeer + ")") +
                (ADetalhe.empty() ? std::string() : ": " + ADetalhe + ".")),
      FErrorCode(ACodigo), FStatusLine(std::move(AStatusLine)), FBody(std::move(ABody)) {}

std::string PeerDaUrl(const std::string& AUrl) {
  struct TUrlDeleter {
    void operator()(CURLU* AUrl) const noexcept { curl_url_cleanup(AUrl); }
  };
  std::unique_ptr<CURLU, TUrlDeleter> url(curl_url());
  auto parte = [&](CURLUPart AParte, unsigned AFlags) {
    char* texto = nullptr;
    if (curl_url_get(url.get(), AParte, &texto, AFlags) != CURLUE_OK || !texto)
      return std::string();
    std::string r(texto);
    curl_free(texto);
    return r;
  };
  if (url &&
      curl_url_set(url.get(), CURLUPART_URL, AUrl.c_str(), CURLU_GUESS_SCHEME) == CURLUE_OK) {
    const std::string esquema = parte(CURLUPART_SCHEME, 0);
    const std::string host = parte(CURLUPART_HOST, 0);
    const std::string porta = parte(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!esquema.empty() && !host.empty())
      return esquema + "://" + host + (porta.empty() ? "" : ":" + porta);
  }
  return AUrl.substr(0, std::min<size_t>(AUrl.find_first_of("?#"), 64));
}

TRequestLogHook IntegradorRequestLogHook() {
  return [](const std::string& AEntrada) { LogInfo(AEntrada); };
}

std::string FormatRequestLog(std::string_view AHeaderBlock, std::string_view ABody,
                             const std::vector<std::string>& ASegredos, bool AMascararBody) {
  std::string entrada;
  size_t pos = 0;
  bool primeira = true;
  while (pos < AHeaderBlock.size()) {
    size_t fim = AHeaderBlock.find("\r\n", pos);
    if (fim == std::string_view::npos) fim = AHeaderBlock.size();
    const std::string linha(AHeaderBlock.substr(pos, fim - pos));
    pos = fim + 2;
    if (primeira) {
      // "METHOD TARGET HTTP/1.1" -> "METHOD TARGET"
      primeira = false;
      const auto ultimoEspaco = linha.rfind(' ');
      const auto primeiroEspaco = linha.find(' ');
      entrada += MascararUrl((ultimoEspaco != std::string::npos && ultimoEspaco > primeiroEspaco)
                                 ? linha.substr(0, ultimoEspaco)
                                 : linha);
      entrada += "\r\n";
      continue;
    }
    if (linha.empty()) continue;
    entrada += MascararCabecalho(linha);
    entrada += "\r\n";
  }
  entrada += "\r\n";
  if (!ABody.empty()) entrada += AMascararBody ? std::string(KMascara) : std::string(ABody);
  MascararSegredos(entrada, ASegredos);
  return entrada;
}

void THttpClient::AddHeader(const std::string& ANome, const std::string& AValor) {
  if (ANome.empty() || HasLineBreak(ANome) || HasLineBreak(AValor) ||
      ANome.find(':') != std::string::npos)
    throw Exception(Format("Cabeçalho HTTP inválido: \"%s\".", ANome.c_str()));
  FHeaders.emplace_back(ANome, AValor);
}

void THttpClient::AddLogSecret(std::string AValor) {
  if (!AValor.empty()) FLogSecrets.push_back(std::move(AValor));
}

THttpResponse THttpClient::Get(const std::string& AUrl) { return Executar("GET", AUrl, nullptr); }

THttpResponse THttpClient::Post(const std::string& AUrl, std::string_view ABody) {
  return Executar("POST", AUrl, &ABody);
}

THttpResponse THttpClient::Executar(const char* AMetodo, const std::string& AUrl,
                                    const std::string_view* ABody) {
  char erro[CURL_ERROR_SIZE];
  TCurlHandle h = NewCurlHandle(erro);
  CURL* c = h.get();
  THttpResponse resposta;
  TTransfer t;
  t.Resposta = &resposta;
  t.Hook = &FLogHook;
  t.Segredos = &FLogSecrets;
  t.MascararBody = FMaskLogBody;
  t.Handle = c;
  t.Limite = FResponseLimit;
  t.TotalMs = FTotalTimeout;
  t.RespostaMs = FAnswerTimeout;
  const std::string peer = PeerDaUrl(AUrl);

  curl_easy_setopt(c, CURLOPT_URL, AUrl.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  CurlSetTls(c, FCaBundle, CURL_SSLVERSION_TLSv1_2);
  if (FConnectTimeout > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FConnectTimeout));

  TCurlSlist cabecalhos;
  bool temContentType = false;
  for (const auto& [nome, valor] : FHeaders) {
    // libcurl drops "Name:" (empty value); "Name;" sends it empty.
    SlistAppend(cabecalhos, valor.empty() ? nome + ";" : nome + ": " + valor);
    if (Lower(nome) == "content-type") temContentType = true;
  }
  if (ABody) {
    // No form content type of libcurl's own, and no 100-continue round trip.
    if (!temContentType) SlistAppend(cabecalhos, "Content-Type:");
    SlistAppend(cabecalhos, "Expect:");
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ABody->size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, ABody->data());
    t.Body = *ABody;
    t.TemBody = true;
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());

  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  if (FTotalTimeout > 0 || FAnswerTimeout > 0) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgresso);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  if (FLogHook) {
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &t);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  }

  const CURLcode r = CurlPerform(c, FReadTimeout);
  const std::string contexto = Format("Falha na requisição HTTP %s a %s", AMetodo, peer.c_str());
  if (r != CURLE_OK && !t.Motivo.empty())
    throw ECurlError(t.MotivoCodigo, contexto + ": " + t.Motivo);
  CurlCheckPerform(r, erro, contexto, FReadTimeout);

  long codigo = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &codigo);
  resposta.StatusCode = static_cast<int>(codigo);
  if (codigo >= 400 && codigo <= 599)
    throw EHttpProtocolError(resposta.StatusCode, resposta.StatusLine, resposta.Body, peer);
  // A redirect is not followed (the request and its credentials would go to another
  // server); trying it again would only be redirected again.
  if (codigo >= 300 && codigo <= 399) {
    for (const auto& [nome, valor] : resposta.Headers)
      if (Lower(nome) == "location")
        throw EHttpProtocolError(
            resposta.StatusCode, resposta.StatusLine, resposta.Body, peer,
            Format("redirecionamento para %s não seguido", PeerDaUrl(valor).c_str()));
  }
  return resposta;
}

bool RespostaOk(const THttpResponse& AResposta) {
  return AResposta.StatusCode >= 200 && AResposta.StatusCode <= 299;
}

void FalhaResposta(const THttpResponse& AResposta, const std::string& ATexto) {
  // Values under secret-looking names are masked and the text is cut to 2 KB: the message
  // reaches the log, the history, the failure e-mail and the error box.
  throw ERespostaHttp(AResposta.StatusLine, TextoSeguroResposta(ATexto));
}

void ExigirRespostaOk(const THttpResponse& AResposta) {
  if (!RespostaOk(AResposta)) FalhaResposta(AResposta, AResposta.Body);
}

} // namespace vc
