#include "actions/uHttpClient.h"

#include <algorithm>
#include <cctype>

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
};

size_t OnWrite(char* ADados, size_t ATam, size_t ANum, void* AUser) {
  auto* t = static_cast<TTransfer*>(AUser);
  t->Resposta->Body.append(ADados, ATam * ANum);
  return ATam * ANum;
}

size_t OnHeader(char* ADados, size_t ATam, size_t ANum, void* AUser) {
  auto* t = static_cast<TTransfer*>(AUser);
  const std::string linha = Trim(std::string_view(ADados, ATam * ANum));
  if (linha.rfind("HTTP/", 0) == 0) {
    // A new status line (after 100 Continue, for instance) starts a new answer.
    t->Resposta->StatusLine = linha;
    t->Resposta->Headers.clear();
  } else if (!linha.empty()) {
    const auto p = linha.find(':');
    if (p != std::string::npos)
      t->Resposta->Headers.emplace_back(linha.substr(0, p),
                                        Trim(std::string_view(linha).substr(p + 1)));
  }
  return ATam * ANum;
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

EHttpProtocolError::EHttpProtocolError(int ACodigo, std::string AStatusLine, std::string ABody)
    : Exception(AStatusLine.empty() ? Format("HTTP %d", ACodigo) : AStatusLine),
      FErrorCode(ACodigo), FStatusLine(std::move(AStatusLine)), FBody(std::move(ABody)) {}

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
  if (FLogHook) {
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &t);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  }

  const CURLcode r = CurlPerform(c, FReadTimeout);
  CurlCheckPerform(r, erro, Format("Falha na requisição HTTP %s", AMetodo), FReadTimeout);

  long codigo = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &codigo);
  resposta.StatusCode = static_cast<int>(codigo);
  if (codigo >= 400 && codigo <= 599)
    throw EHttpProtocolError(resposta.StatusCode, resposta.StatusLine, resposta.Body);
  return resposta;
}

bool RespostaOk(const THttpResponse& AResposta) {
  return AResposta.StatusCode >= 200 && AResposta.StatusCode <= 299;
}

void FalhaResposta(const THttpResponse& AResposta, const std::string& ATexto) {
  // Values under secret-looking names are masked and the text is cut to 2 KB: the message
  // reaches the log, the history, the failure e-mail and the error box.
  throw IntegradorException(6, Format(IntegradorMensagens[6], AResposta.StatusLine.c_str(),
                                      TextoSeguroResposta(ATexto).c_str()));
}

void ExigirRespostaOk(const THttpResponse& AResposta) {
  if (!RespostaOk(AResposta)) FalhaResposta(AResposta, AResposta.Body);
}

} // namespace vc
