// The transmit action: the run's JSON, the CSV of the preceding select or a file, sent to
// the BI server or any HTTP endpoint (POST), to FTP/FTPS, SFTP or Amazon S3.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "actions/uArquivoAcao.h"
#include "actions/uFtpClient.h"
#include "actions/uHttpClient.h"
#include "actions/uS3Client.h"
#include "actions/ubConfiguracaoRede.h"
#include "actions/ubTransmitirSFTP.h"
#include "base/uAnsi.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"
#include "store/ubSession.h"

namespace vc {

namespace {

constexpr const char* KNenhumaConexao = "Nenhuma conexão configurada! > Configuração de BD <";
constexpr std::size_t KTamanhoResposta = 128;

// The answer read as ANSI text, cut to 128 characters followed by "...".
std::string TextoResposta(const std::string& ABody) {
  if (ABody.size() <= KTamanhoResposta) return AnsiToUtf8(ABody);
  return AnsiToUtf8(std::string_view(ABody).substr(0, KTamanhoResposta)) + "...";
}

} // namespace

void TProcessoAcaoTransmitir::Executar(TProcessoManager& AProcessoManager) {
  const std::string LUrl = SubstituirVariaveis(FUrl, AProcessoManager);
  if (LUrl.empty() && FTransmitirProtocolo != TTransmitirProtocolo::tfAWSS3)
    throw EProcessoAcao("Host não pode ser vazio.");

  // Text inside the program is already UTF-8 (no byte-order mark).
  std::string LOrigem;
  switch (FTransmitirConteudo) {
    case TTransmitirConteudo::ttJson:
      if (AProcessoManager.Json().empty()) return;
      LOrigem = AProcessoManager.Json();
      break;
    case TTransmitirConteudo::ttCsv:
      LOrigem = AProcessoManager.RequestContent();
      break;
    case TTransmitirConteudo::ttFile:
      LOrigem = LerArquivoAcao(SubstituirVariaveis(FFtpArquivoOrigem, AProcessoManager));
      break;
    default:
      throw EProcessoAcao(Format("Conteúdo de transmissão [%d] não implementado.",
                                 static_cast<int>(FTransmitirConteudo)));
  }

  const TConfiguracaoRede LRede = LerConfiguracaoRede();
  switch (FTransmitirProtocolo) {
    case TTransmitirProtocolo::tfVarentim:
    case TTransmitirProtocolo::tfHttp: {
      const auto& LConfigs = TSession::Instance().ConexaoDBConfigList();
      if (LConfigs.empty()) throw EProcessoAcao(KNenhumaConexao);
      THttpClient LCliente;
      LCliente.SetRequestLogHook(IntegradorRequestLogHook());
      // An https address gets TLS 1.2 or later with the server's certificate checked.
      LCliente.SetReadTimeout(LRede.TimeoutLeitura);
      if (FTransmitirProtocolo == TTransmitirProtocolo::tfVarentim) {
        AProcessoManager.DoLog(
            Format("Iniciando processo de envio para o servidor do BI [%s].", LUrl.c_str()),
            TLogLevel::llTrace);
        for (const auto& [LNome, LValor] : LConfigs.front()->ServerAuthCustoms())
          LCliente.AddHeader(LNome, LValor);
      } else {
        AProcessoManager.DoLog(
            Format("Iniciando processo de envio para um serviço[%s].", LUrl.c_str()),
            TLogLevel::llTrace);
      }
      if (FTransmitirConteudo == TTransmitirConteudo::ttJson)
        LCliente.AddHeader("Content-Type", "application/json; charset=utf-8");
      else if (FTransmitirConteudo == TTransmitirConteudo::ttCsv)
        LCliente.AddHeader("Content-Type", "text/csv; charset=utf-8");
      LCliente.AddHeader("Content-Encoding", "utf-8");

      // Error statuses (400-599), connection and TLS failures are raised by the client and
      // leave at once; other statuses outside 200-299 are tried again.
      THttpResponse LResposta;
      std::string LTexto;
      for (std::int32_t i = 0;; ++i) {
        LResposta = LCliente.Post(LUrl, LOrigem);
        LTexto = TextoResposta(LResposta.Body);
        if (LResposta.StatusCode >= 200 && LResposta.StatusCode <= 299) {
          if (FTransmitirProtocolo == TTransmitirProtocolo::tfVarentim && LTexto == "102")
            throw IntegradorException(7, Format(IntegradorMensagens[7], LTexto.c_str()));
          return;
        }
        if (FTentarNovamente < i + 1) break;
      }
      throw IntegradorException(6, Format(IntegradorMensagens[6], LResposta.StatusLine.c_str(),
                                          LTexto.c_str()));
    }
    case TTransmitirProtocolo::tfFtp: {
      TFtpClient LCliente;
      std::string LHost;
      int LPorta = 0;
      SplitHostPort(LUrl, LHost, LPorta);
      LCliente.SetHost(LHost);
      LCliente.SetPort(LPorta);
      LCliente.SetUsername(SubstituirVariaveis(FUsuario, AProcessoManager));
      LCliente.SetPassword(SubstituirVariaveis(FSenha, AProcessoManager));
      LCliente.SetConnectTimeout(30000);
      LCliente.SetReadTimeout(LRede.TimeoutLeitura);
      LCliente.SetUseTLS(FFtpSSL);
      LCliente.Put(LOrigem, SubstituirVariaveis(FFtpArquivo, AProcessoManager));
      return;
    }
    case TTransmitirProtocolo::tfSFtp: {
      std::string LHost;
      int LPorta = 0;
      SplitHostPort(LUrl, LHost, LPorta);
      FFtpAuthAttempts = 0;
      TransmitirSFTP(LHost, LPorta, SubstituirVariaveis(FUsuario, AProcessoManager),
                     SubstituirVariaveis(FSenha, AProcessoManager), FArquivoChave,
                     FArquivoChaveSenha, SubstituirVariaveis(FFtpArquivo, AProcessoManager),
                     std::string_view(LOrigem), AProcessoManager);
      return;
    }
    case TTransmitirProtocolo::tfAWSS3: {
      TS3Client LCliente(SubstituirVariaveis(FUsuario, AProcessoManager),
                         SubstituirVariaveis(FSenha, AProcessoManager));
      LCliente.SetEndpoint(LRede.S3Endpoint);
      LCliente.SetRegion(LRede.S3Regiao);
      LCliente.SetReadTimeout(LRede.TimeoutLeitura);
      // The content type follows the configured name, before substitution.
      LCliente.Enviar(SubstituirVariaveis(FArquivoGrupo, AProcessoManager),
                      SubstituirVariaveis(FFtpArquivo, AProcessoManager), LOrigem,
                      {{"Content-Type", S3ContentType(FFtpArquivo)}});
      return;
    }
  }
  throw EProcessoAcao("Transmissão para este protocolo não implementada.");
}

} // namespace vc
