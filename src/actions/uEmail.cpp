/*
 * Builds and sends one e-mail over libcurl's SMTP. TVEmail::New validates the parameters. The
 * fluent setters then fill a TMensagemEmail: addresses are parsed, the subject and file names are
 * cleaned, and body images become inline parts. Enviar renders the MIME text once, derives the TLS
 * mode and envelope, and uploads the message from memory in a single attempt. TEmailUtils maps a
 * stored account to parameters and runs that whole chain.
 */
#include "actions/uEmail.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "actions/uCurl.h"

namespace vc {

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  // The cast to unsigned char is needed because isspace on a negative char is undefined.
  while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
    ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
    --b;
  return s.substr(a, b - a);
}

// The name without its folder (either separator).
std::string SemPasta(const std::string& ANome) {
  // Both separators count, so "C:\docs\a.pdf" and "docs/a.pdf" both give "a.pdf".
  const auto p = ANome.find_last_of("/\\");
  return p == std::string::npos ? ANome : ANome.substr(p + 1);
}

std::string NovoBoundary() {
  std::random_device rd;
  // Three random 32-bit values become 24 hex digits, fresh for each message.
  return Format("=_VarentimConnect_%08x%08x%08x", rd(), rd(), rd());
}

// The EHLO name: this machine's host name.
std::string NomeDaMaquina() {
  char nome[256] = {};
  // The buffer is zeroed and one byte is held back, so the name stays terminated even when
  // truncated; a failure or an empty name gives "localhost".
  if (::gethostname(nome, sizeof nome - 1) != 0 || !nome[0]) return "localhost";
  return nome;
}

} // namespace

// Checks run in order and stop at the first failure; user and password are required only when
// ConexaoSegura is set.
void TParametroConfiguracaoEmail::Validar() const {
  if (FIsAtivo != TNaoSim::tSim)
    throw EEnvioEmailException("A configuração de e-mail não está habilitada");
  if (FServidorSMTP.empty())
    throw EEnvioEmailException("Servidor SMTP para envio de e-mail não definido.");
  if (FConexaoSegura && FUsuario.empty())
    throw EEnvioEmailException("Usuário do e-mail não definido.");
  if (FConexaoSegura && FSenha.empty()) throw EEnvioEmailException("Senha do e-mail não definida.");
  if (FPorta <= 0) throw EEnvioEmailException("Porta não definida");
}

long VersaoTLSMinima(TProtocoloSeguranca AProtocolo) {
  switch (AProtocolo) {
  case TProtocoloSeguranca::psSSLv2:
  case TProtocoloSeguranca::psSSLv23:
  case TProtocoloSeguranca::psSSLv3:
  case TProtocoloSeguranca::psAutomatico: return CURL_SSLVERSION_DEFAULT;
  case TProtocoloSeguranca::psTLSv1: return CURL_SSLVERSION_TLSv1_0;
  case TProtocoloSeguranca::psTLSv1_1: return CURL_SSLVERSION_TLSv1_1;
  case TProtocoloSeguranca::psTLSv1_2: return CURL_SSLVERSION_TLSv1_2;
  }
  // Reached only for a value outside the enumerators, since every case returns.
  throw Exception("Protocolo de segurança não encontrado em: TIdSSLVersion");
}

// ---- TVEmail -------------------------------------------------------------------------

TVEmail::TVEmail(const TParametroConfiguracaoEmail& AParametros) : FParametros(AParametros) {
  // From starts as the account address; De may override it.
  FMensagem.De = AParametros.Conta();
}

std::unique_ptr<IEmail> TVEmail::New(const TParametroConfiguracaoEmail* AParametroConfiguracao) {
  if (!AParametroConfiguracao)
    throw EEnvioEmailException("Parâmetro de configuração de envio de e-mail não definido.");
  AParametroConfiguracao->Validar();
  if (AParametroConfiguracao->UsaTLS())
    VersaoTLSMinima(AParametroConfiguracao->ProtocoloSeguranca());
  return std::unique_ptr<IEmail>(new TVEmail(*AParametroConfiguracao));
}

IEmail& TVEmail::De(const std::string& ADe) {
  FMensagem.De = ADe;
  return *this;
}

IEmail& TVEmail::Para(const std::string& APara) {
  // Replaces any earlier list; CC and CCO behave the same way.
  FMensagem.Para = ParseAddressList(APara);
  return *this;
}

IEmail& TVEmail::CC(const std::string& ACC) {
  FMensagem.CC = ParseAddressList(ACC);
  return *this;
}

IEmail& TVEmail::CCO(const std::string& ACCO) {
  FMensagem.CCO = ParseAddressList(ACCO);
  return *this;
}

IEmail& TVEmail::Assunto(const std::string& AAssunto) {
  std::string a = Trim(AAssunto);
  // Line breaks become spaces so the subject cannot start a new header line.
  for (char& c : a)
    if (c == '\r' || c == '\n') c = ' ';
  FMensagem.Assunto = std::move(a);
  return *this;
}

IEmail& TVEmail::Corpo(const std::string& ACorpo) {
  TCorpoPreparado p = PrepararCorpo(ACorpo);
  for (size_t i = 0; i < p.Imagens.size(); ++i)
    AnexarStreams("imagem" + std::to_string(i) + ".jpg", p.Imagens[i], "image/jpeg", true);
  return Corpo(p.Corpo, p.ContentType);
}

IEmail& TVEmail::Corpo(const std::string& ACorpo, const std::string& AContentType) {
  TParteEmail parte;
  parte.Texto = true;
  parte.ContentType = AContentType;
  parte.Conteudo = ACorpo;
  FMensagem.Partes.push_back(std::move(parte));
  return *this;
}

IEmail& TVEmail::Data(TDateTime AData) {
  FMensagem.Data = AData;
  return *this;
}

IEmail& TVEmail::AnexarArquivos(const std::string& AFileName) {
  std::error_code ec;
  // A missing, non-regular or unreadable file is skipped without error, and nothing is attached.
  if (!std::filesystem::is_regular_file(AFileName, ec)) return *this;
  std::ifstream in(AFileName, std::ios::binary);
  if (!in) return *this;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The full path is passed on; AnexarStreams keeps only the name, and the empty type means the
  // part is typed by that name.
  return AnexarStreams(AFileName, bytes, "", false);
}

IEmail& TVEmail::AnexarStreams(const std::string& AFileName, const std::string& ABytes,
                               const std::string& AContentType, bool AInline) {
  TParteEmail parte;
  parte.FileName = SemPasta(AFileName);
  // Line breaks and NUL would corrupt the header carrying the name, so they become underscores.
  for (char& c : parte.FileName)
    if (c == '\r' || c == '\n' || c == '\0') c = '_';
  parte.Conteudo = ABytes;
  parte.Inline = AInline;
  // An inline part takes the given type; any other is typed by its file name.
  if (AInline) parte.ContentType = AContentType;
  FMensagem.Partes.push_back(std::move(parte));
  return *this;
}

void TVEmail::Enviar() {
  // Rendered once with a fresh boundary; leitura points into these bytes, so they must outlive
  // CurlPerform.
  const std::string mensagem = MontarMensagemMime(FMensagem, NovoBoundary());
  const TParametroConfiguracaoEmail& p = FParametros;

  // TLS: none without UsaTLS; otherwise the mode decides between smtps:// (implicit) and
  // STARTTLS (required, or when offered). A log-in never goes in clear: the explicit mode
  // with a user name requires STARTTLS as the required mode does.
  const bool implicito = p.UsaTLS() && p.TipoTLS() == TEmailTipo::tetImplicito;
  const bool comLogin = p.ConexaoSegura() && !p.Usuario().empty();
  long usarSsl = CURLUSESSL_NONE;
  if (p.UsaTLS() && p.TipoTLS() == TEmailTipo::tetRequerido) usarSsl = CURLUSESSL_ALL;
  if (p.UsaTLS() && p.TipoTLS() == TEmailTipo::tetExplicito)
    usarSsl = comLogin ? CURLUSESSL_ALL : CURLUSESSL_TRY;
  // Characters that would change the URL's structure or break a line are refused before the URL is
  // built.
  if (p.ServidorSMTP().find_first_of("/@?#\r\n ") != std::string::npos)
    throw EEnvioEmailException(Format("Servidor SMTP inválido: \"%s\".", p.ServidorSMTP().c_str()));
  const std::string url = Format("%s://%s:%d/%s", implicito ? "smtps" : "smtp",
                                 p.ServidorSMTP().c_str(), p.Porta(), NomeDaMaquina().c_str());

  TCurlSlist destinatarios;
  // Para, CC and CCO all go into the envelope, in that order, each as <address>.
  for (const auto* lista : {&FMensagem.Para, &FMensagem.CC, &FMensagem.CCO})
    for (const auto& item : *lista)
      SlistAppend(destinatarios, std::string("<").append(EnderecoEnvelope(item)).append(">"));
  const std::string remetente = std::string("<").append(EnderecoEnvelope(FMensagem.De)).append(">");

  // One attempt: a failed sending is reported, never repeated.
  char erro[CURL_ERROR_SIZE];
  TCurlHandle h = NewCurlHandle(erro);
  CURL* c = h.get();
  TCurlLeitura leitura{mensagem, 0};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Restricts the handle to the two mail schemes.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Ten seconds to connect and ten seconds for each server reply.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, 10L);
  curl_easy_setopt(c, CURLOPT_USE_SSL, usarSsl);
  // Certificate checks and the minimum version apply only when TLS is configured.
  if (p.UsaTLS()) CurlSetTls(c, p.CaBundle(), VersaoTLSMinima(p.ProtocoloSeguranca()));
  if (p.ConexaoSegura()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, p.Usuario().c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, p.Senha().c_str());
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, remetente.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, destinatarios.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mensagem.size()));
  curl_easy_setopt(c, CURLOPT_READFUNCTION, CurlLerMemoria);
  curl_easy_setopt(c, CURLOPT_READDATA, &leitura);
  // The 10000 ms read limit is repeated in CurlCheckPerform so that its message names the same
  // value.
  const CURLcode r = CurlPerform(c, 10000);
  const std::string contexto =
      Format("Falha no envio de e-mail por %s:%d", p.ServidorSMTP().c_str(), p.Porta());
  // Required STARTTLS that the server did not offer gets its own message before the general check.
  if (r == CURLE_USE_SSL_FAILED)
    throw ECurlError(r, contexto + ": servidor SMTP não ofereceu STARTTLS");
  CurlCheckPerform(r, erro, contexto, 10000);
}

// ---- TEmailUtils ---------------------------------------------------------------------

TParametroConfiguracaoEmail TEmailUtils::Parametros(const TEmail& AEmail) {
  TParametroConfiguracaoEmail p;
  p.SetServidorSMTP(AEmail.Host());
  p.SetPorta(AEmail.Porta());
  p.SetConta(AEmail.Conta());
  p.SetUsuario(AEmail.Usuario());
  p.SetSenha(AEmail.Senha());
  // An account without TLS never logs in.
  p.SetConexaoSegura(AEmail.UsaTLS());
  p.SetUsaTLS(AEmail.UsaTLS());
  p.SetTipoTLS(AEmail.TipoTLS());
  p.SetProtocoloSeguranca(AEmail.VersaoTLS());
  // Always active, so Validar's first rule passes for a stored account.
  p.SetIsAtivo(TNaoSim::tSim);
  return p;
}

void TEmailUtils::Send(const TEmail& AEmail, const std::string& ASubject,
                       const std::string& AContent, const std::string& ACaBundle) {
  Send(AEmail, ASubject, AContent, Now(), "", nullptr, ACaBundle);
}

void TEmailUtils::Send(const TEmail& AEmail, const std::string& ASubject,
                       const std::string& AContent, TDateTime ADate, const std::string& AFileName,
                       const std::string* AFile, const std::string& ACaBundle) {
  TParametroConfiguracaoEmail p = Parametros(AEmail);
  // Set here because Parametros leaves it empty.
  p.SetCaBundle(ACaBundle);
  std::unique_ptr<IEmail> email = TVEmail::New(&p);
  // The one-argument Corpo takes the PrepararCorpo path, so an HTML body's PNG images become
  // inline parts.
  email->De(AEmail.Conta())
      .Para(AEmail.Destinatario())
      .Assunto(ASubject)
      .Corpo(AContent)
      .Data(ADate);
  // Appended after the body, and typed by its file name because it is not inline.
  if (AFile) email->AnexarStreams(AFileName, *AFile, "", false);
  email->Enviar();
}

} // namespace vc
