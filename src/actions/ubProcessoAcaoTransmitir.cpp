// The transmit action: the run's JSON, the CSV of the preceding select or a file, sent to
// the BI server or any HTTP endpoint (POST), to FTP/FTPS, SFTP or Amazon S3. One function
// per road; the HTTP road tries again through EnviarComNovasTentativas.

#include <algorithm>
#include <chrono>

#include "actions/uArquivoAcao.h"
#include "actions/uFtpClient.h"
#include "actions/uHttpClient.h"
#include "actions/uS3Client.h"
#include "actions/ubConfiguracaoRede.h"
#include "actions/ubExecutarAcoes.h"
#include "actions/ubTransmitirSFTP.h"
#include "base/uAnsi.h"
#include "base/uParada.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc {

namespace {

constexpr const char* KNenhumaConexao = "Nenhuma conexão configurada! > Configuração de BD <";
constexpr std::size_t KTamanhoResposta = 128;
// Pauses between the attempts of a transmission: doubling from the first to the largest.
constexpr std::chrono::milliseconds KPrimeiraPausa{1000};
constexpr std::chrono::milliseconds KMaiorPausa{60000};

// The answer read as ANSI text, cut to 128 characters followed by "...".
std::string TextoResposta(const std::string& ABody) {
  if (ABody.size() <= KTamanhoResposta) return AnsiToUtf8(ABody);
  return AnsiToUtf8(std::string_view(ABody).substr(0, KTamanhoResposta)) + "...";
}

// What one transmission sends and where, with the variables already put in.
struct TEnvio {
  TProcessoAcaoTransmitir& Acao;
  TProcessoManager& Manager;
  std::string Url;
  std::string Origem;
  TConfiguracaoRede Rede;

  std::string Texto(const std::string& AModelo) const {
    return Acao.SubstituirVariaveis(AModelo, Manager);
  }
};

// Posts until the answer is 2xx, at most 1 + TentarNovamente times. Error statuses
// (400-599), connection and TLS failures are raised by the client and leave at once; other
// statuses outside 200-299 are tried again after a pause of 1 s, 2 s, 4 s ... (at most 60 s),
// which a stop request cuts short. The last answer fails with code 6.
THttpResponse EnviarComNovasTentativas(THttpClient& ACliente, const TEnvio& AEnvio,
                                       std::string& ATexto) {
  THttpResponse LResposta;
  std::chrono::milliseconds LPausa = KPrimeiraPausa;
  for (std::int32_t i = 0;; ++i) {
    LResposta = ACliente.Post(AEnvio.Url, AEnvio.Origem);
    ATexto = TextoResposta(LResposta.Body);
    if (RespostaOk(LResposta)) return LResposta;
    if (AEnvio.Acao.TentarNovamente() < i + 1) break;
    EsperarOuParar(LPausa);
    LPausa = std::min(LPausa * 2, KMaiorPausa);
  }
  FalhaResposta(LResposta, ATexto);
}

void EnviarHttp(const TEnvio& AEnvio) {
  const TProcessoAcaoTransmitir& LAcao = AEnvio.Acao;
  const auto LCabecalhosBI = AEnvio.Manager.AmbienteAcoes().CabecalhosServidorBI();
  if (!LCabecalhosBI) throw EProcessoAcao(KNenhumaConexao);
  const bool LServidorBI = LAcao.TransmitirProtocolo() == TTransmitirProtocolo::tfVarentim;

  THttpClient LCliente;
  LCliente.SetCaBundle(AEnvio.Manager.AmbienteAcoes().CaBundle());
  LCliente.SetRequestLogHook(IntegradorRequestLogHook());
  // An https address gets TLS 1.2 or later with the server's certificate checked.
  LCliente.SetReadTimeout(AEnvio.Rede.TimeoutLeitura);
  // However long the upload takes, the answer after it must come within the same time.
  LCliente.SetAnswerTimeout(AEnvio.Rede.TimeoutLeitura);
  LCliente.SetResponseLimit(AEnvio.Rede.LimiteResposta);
  if (LServidorBI) {
    AEnvio.Manager.DoLog(
        Format("Iniciando processo de envio para o servidor do BI [%s].", AEnvio.Url.c_str()),
        TLogLevel::llTrace);
    for (const auto& [LNome, LValor] : *LCabecalhosBI)
      LCliente.AddHeader(LNome, LValor);
  } else {
    AEnvio.Manager.DoLog(
        Format("Iniciando processo de envio para um serviço[%s].", AEnvio.Url.c_str()),
        TLogLevel::llTrace);
  }
  if (LAcao.TransmitirConteudo() == TTransmitirConteudo::ttJson)
    LCliente.AddHeader("Content-Type", "application/json; charset=utf-8");
  else if (LAcao.TransmitirConteudo() == TTransmitirConteudo::ttCsv)
    LCliente.AddHeader("Content-Type", "text/csv; charset=utf-8");
  LCliente.AddHeader("Content-Encoding", "utf-8");

  std::string LTexto;
  EnviarComNovasTentativas(LCliente, AEnvio, LTexto);
  // The BI server answers "102" when it refuses the content.
  if (LServidorBI && LTexto == "102") throw ERespostaServidor(LTexto);
}

void EnviarFtp(const TEnvio& AEnvio) {
  const TProcessoAcaoTransmitir& LAcao = AEnvio.Acao;
  TFtpClient LCliente;
  std::string LHost;
  int LPorta = 0;
  SplitHostPort(AEnvio.Url, LHost, LPorta);
  LCliente.SetHost(LHost);
  LCliente.SetPort(LPorta);
  LCliente.SetUsername(AEnvio.Texto(LAcao.Usuario()));
  LCliente.SetPassword(AEnvio.Texto(LAcao.Senha()));
  LCliente.SetConnectTimeout(30000);
  LCliente.SetReadTimeout(AEnvio.Rede.TimeoutLeitura);
  LCliente.SetUseTLS(LAcao.FtpSSL());
  LCliente.SetCaBundle(AEnvio.Manager.AmbienteAcoes().CaBundle());
  LCliente.Put(AEnvio.Origem, AEnvio.Texto(LAcao.FtpArquivo()));
}

void EnviarSFtp(const TEnvio& AEnvio) {
  const TProcessoAcaoTransmitir& LAcao = AEnvio.Acao;
  std::string LHost;
  int LPorta = 0;
  SplitHostPort(AEnvio.Url, LHost, LPorta);
  TransmitirSFTP(LHost, LPorta, AEnvio.Texto(LAcao.Usuario()), AEnvio.Texto(LAcao.Senha()),
                 LAcao.ArquivoChave(), LAcao.ArquivoChaveSenha(), AEnvio.Texto(LAcao.FtpArquivo()),
                 std::string_view(AEnvio.Origem), AEnvio.Manager);
}

void EnviarS3(const TEnvio& AEnvio) {
  const TProcessoAcaoTransmitir& LAcao = AEnvio.Acao;
  TS3Client LCliente(AEnvio.Texto(LAcao.Usuario()), AEnvio.Texto(LAcao.Senha()));
  LCliente.SetEndpoint(AEnvio.Rede.S3Endpoint);
  LCliente.SetRegion(AEnvio.Rede.S3Regiao);
  LCliente.SetReadTimeout(AEnvio.Rede.TimeoutLeitura);
  LCliente.SetCaBundle(AEnvio.Manager.AmbienteAcoes().CaBundle());
  // The content type follows the configured name, before substitution.
  LCliente.Enviar(AEnvio.Texto(LAcao.ArquivoGrupo()), AEnvio.Texto(LAcao.FtpArquivo()),
                  AEnvio.Origem, {{"Content-Type", S3ContentType(LAcao.FtpArquivo())}});
}

void Enviar(const TEnvio& AEnvio) {
  switch (AEnvio.Acao.TransmitirProtocolo()) {
  case TTransmitirProtocolo::tfVarentim:
  case TTransmitirProtocolo::tfHttp: return EnviarHttp(AEnvio);
  case TTransmitirProtocolo::tfFtp: return EnviarFtp(AEnvio);
  case TTransmitirProtocolo::tfSFtp: return EnviarSFtp(AEnvio);
  case TTransmitirProtocolo::tfAWSS3: return EnviarS3(AEnvio);
  }
  throw EProcessoAcao("Transmissão para este protocolo não implementada.");
}

} // namespace

void ExecutarAcao(TProcessoAcaoTransmitir& AAcao, TProcessoManager& AProcessoManager) {
  TEnvio LEnvio{
      AAcao, AProcessoManager, AAcao.SubstituirVariaveis(AAcao.Url(), AProcessoManager), {}, {}};
  if (LEnvio.Url.empty() && AAcao.TransmitirProtocolo() != TTransmitirProtocolo::tfAWSS3)
    throw EProcessoAcao("Host não pode ser vazio.");

  // Text inside the program is already UTF-8 (no byte-order mark).
  switch (AAcao.TransmitirConteudo()) {
  case TTransmitirConteudo::ttJson:
    if (AProcessoManager.Json().empty()) return;
    LEnvio.Origem = AProcessoManager.Json();
    break;
  case TTransmitirConteudo::ttCsv: LEnvio.Origem = AProcessoManager.RequestContent(); break;
  case TTransmitirConteudo::ttFile:
    LEnvio.Origem = LerArquivoAcao(LEnvio.Texto(AAcao.FtpArquivoOrigem()));
    break;
  default:
    throw EProcessoAcao(Format("Conteúdo de transmissão [%d] não implementado.",
                               static_cast<int>(AAcao.TransmitirConteudo())));
  }

  LEnvio.Rede = LerConfiguracaoRede();
  Enviar(LEnvio);
  AProcessoManager.SomarFigura(TFiguraAcao::faBytesEnviados,
                               static_cast<std::int64_t>(LEnvio.Origem.size()));
}

} // namespace vc
