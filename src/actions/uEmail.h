#pragma once
// The mail module: sending parameters and their checks, the MIME message (built by pure
// functions so it can be checked byte for byte), the sender TVEmail over libcurl's SMTP,
// the retry runner and the sending with a stored account.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actions/uCurl.h"
#include "base/uDateUtils.h"
#include "base/uException.h"
#include "store/ubEmail.h"

namespace vc {

enum class TNaoSim : std::uint8_t { tNao, tSim };

class EEnvioEmailException : public Exception {
public:
  using Exception::Exception;
};

class TParametroConfiguracaoEmail {
public:
  const std::string& ServidorSMTP() const noexcept { return FServidorSMTP; }
  void SetServidorSMTP(std::string AValor) { FServidorSMTP = std::move(AValor); }
  std::int32_t Porta() const noexcept { return FPorta; }
  void SetPorta(std::int32_t AValor) { FPorta = AValor; }
  const std::string& Conta() const noexcept { return FConta; }
  void SetConta(std::string AValor) { FConta = std::move(AValor); }
  const std::string& Usuario() const noexcept { return FUsuario; }
  void SetUsuario(std::string AValor) { FUsuario = std::move(AValor); }
  const std::string& Senha() const noexcept { return FSenha; }
  void SetSenha(std::string AValor) { FSenha = std::move(AValor); }
  bool ConexaoSegura() const noexcept { return FConexaoSegura; }
  void SetConexaoSegura(bool AValor) { FConexaoSegura = AValor; }
  bool UsaTLS() const noexcept { return FUsaTLS; }
  void SetUsaTLS(bool AValor) { FUsaTLS = AValor; }
  TEmailTipo TipoTLS() const noexcept { return FTipoTLS; }
  void SetTipoTLS(TEmailTipo AValor) { FTipoTLS = AValor; }
  TProtocoloSeguranca ProtocoloSeguranca() const noexcept { return FProtocoloSeguranca; }
  void SetProtocoloSeguranca(TProtocoloSeguranca AValor) { FProtocoloSeguranca = AValor; }
  TNaoSim IsAtivo() const noexcept { return FIsAtivo; }
  void SetIsAtivo(TNaoSim AValor) { FIsAtivo = AValor; }
  // PEM file of extra trusted CAs for a private mail server; empty = system store only.
  const std::string& CaBundle() const noexcept { return FCaBundle; }
  void SetCaBundle(std::string AValor) { FCaBundle = std::move(AValor); }

  // Raises EEnvioEmailException with the first failed rule.
  void Validar() const;

private:
  std::string FServidorSMTP;
  std::int32_t FPorta = 25;
  std::string FConta;
  std::string FUsuario;
  std::string FSenha;
  bool FConexaoSegura = false;
  bool FUsaTLS = false;
  TEmailTipo FTipoTLS = TEmailTipo::tetNaoSuportado;
  TProtocoloSeguranca FProtocoloSeguranca = TProtocoloSeguranca::psSSLv2;
  TNaoSim FIsAtivo = TNaoSim::tNao;
  std::string FCaBundle;
};

// The lowest TLS version libcurl may negotiate for a protocol choice (a CURL_SSLVERSION_*
// value; 0 = libcurl's default). SSL 2/3 and "SSLv23" give the default, which never offers
// those broken versions. A value outside the enumeration raises
// "Protocolo de segurança não encontrado em: TIdSSLVersion".
long VersaoTLSMinima(TProtocoloSeguranca AProtocolo);

// ---- The message -------------------------------------------------------------------

struct TParteEmail {
  bool Texto = false;      // a text part (else an attachment)
  std::string ContentType; // empty attachment type: guessed from the file name
  std::string Conteudo;    // text: UTF-8; attachment: the bytes
  std::string FileName;    // attachments: the name, without folder
  bool Inline = false;     // attachments: inline, with Content-ID <FileName>
};

struct TMensagemEmail {
  std::string De; // From and Reply-To
  std::vector<std::string> Para, CC, CCO;
  std::string Assunto;
  TDateTime Data = 0; // 0: no Date header
  std::vector<TParteEmail> Partes;
};

// A comma-separated address list, each item trimmed, empty items dropped. An item with a
// line break raises EEnvioEmailException.
std::vector<std::string> ParseAddressList(std::string_view ALista);
// The bare address of an item: "Nome <a@b>" -> "a@b", "a@b" -> "a@b".
std::string EnderecoEnvelope(std::string_view AItem);

// Body handling of Corpo(body): the content type ("text/html" when the body holds both a
// "<" and a ">", else "text/plain"), the body with each PNG data-URL image of an <img> tag
// replaced by cid:imagemN.jpg, and the decoded images in order.
struct TCorpoPreparado {
  std::string ContentType;
  std::string Corpo;
  std::vector<std::string> Imagens;
};
TCorpoPreparado PrepararCorpo(const std::string& ACorpo);

// The whole message as sent (CR LF line ends): headers, then a multipart/mixed body with
// ABoundary and the parts in order. Text parts are ISO-8859-1, quoted-printable;
// attachments are base64. Header texts outside ASCII are RFC 2047 encoded (UTF-8).
std::string MontarMensagemMime(const TMensagemEmail& AMensagem, const std::string& ABoundary);

// RFC 5322 date of a local date and time, e.g. "Sun, 13 Dec 2026 09:30:00 +0000".
std::string FormatarDataEmail(TDateTime AData);

// ---- Sending -----------------------------------------------------------------------

class IEmail {
public:
  virtual ~IEmail() = default;
  virtual IEmail& De(const std::string& ADe) = 0;
  virtual IEmail& Para(const std::string& APara) = 0;
  virtual IEmail& CC(const std::string& ACC) = 0;
  virtual IEmail& CCO(const std::string& ACCO) = 0;
  virtual IEmail& Assunto(const std::string& AAssunto) = 0;
  virtual IEmail& Corpo(const std::string& ACorpo) = 0;
  virtual IEmail& Corpo(const std::string& ACorpo, const std::string& AContentType) = 0;
  virtual IEmail& Data(TDateTime AData) = 0;
  virtual IEmail& AnexarArquivos(const std::string& AFileName) = 0;
  virtual IEmail& AnexarStreams(const std::string& AFileName, const std::string& ABytes,
                                const std::string& AContentType, bool AInline) = 0;
  virtual void Enviar() = 0;
};

class TVEmail final : public IEmail {
public:
  // Validates the parameters (EEnvioEmailException) and prepares the message.
  static std::unique_ptr<IEmail> New(const TParametroConfiguracaoEmail* AParametroConfiguracao);

  IEmail& De(const std::string& ADe) override;
  IEmail& Para(const std::string& APara) override;
  IEmail& CC(const std::string& ACC) override;
  IEmail& CCO(const std::string& ACCO) override;
  IEmail& Assunto(const std::string& AAssunto) override;
  IEmail& Corpo(const std::string& ACorpo) override;
  IEmail& Corpo(const std::string& ACorpo, const std::string& AContentType) override;
  IEmail& Data(TDateTime AData) override;
  IEmail& AnexarArquivos(const std::string& AFileName) override;
  IEmail& AnexarStreams(const std::string& AFileName, const std::string& ABytes,
                        const std::string& AContentType, bool AInline) override;
  // One SMTP dialogue: connect (TLS as configured), log in when ConexaoSegura, send,
  // quit. Failures raise ECurlError.
  void Enviar() override;

  const TMensagemEmail& Mensagem() const noexcept { return FMensagem; }

private:
  explicit TVEmail(const TParametroConfiguracaoEmail& AParametros);
  TParametroConfiguracaoEmail FParametros;
  TMensagemEmail FMensagem;
};

class TEmailUtils {
public:
  // Sends with a stored account, dated now, without attachment. ACaBundle: the run
  // environment's extra trusted CAs ("" for the system store only).
  static void Send(const TEmail& AEmail, const std::string& ASubject, const std::string& AContent,
                   const std::string& ACaBundle = "");
  // With a date and, when AFile is not null, one attachment named AFileName.
  static void Send(const TEmail& AEmail, const std::string& ASubject, const std::string& AContent,
                   TDateTime ADate, const std::string& AFileName, const std::string* AFile,
                   const std::string& ACaBundle = "");
  // The sending parameters of a stored account.
  static TParametroConfiguracaoEmail Parametros(const TEmail& AEmail);
};

} // namespace vc
