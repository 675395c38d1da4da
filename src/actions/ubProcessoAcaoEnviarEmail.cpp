// The e-mail action: a configured message sent with a stored account, with the run's JSON,
// the CSV of the preceding select or a file as its attachment.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "actions/uArquivoAcao.h"
#include "actions/uEmail.h"
#include "base/uAnsi.h"
#include "base/uDateUtils.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoEnums.h"
#include "engine/ubProcessoManager.h"
#include "store/ubSession.h"

namespace vc {

namespace {

// Puts the account's stored recipient text back when the sending ends, also on failure.
class TDestinatarioRestaurado {
public:
  explicit TDestinatarioRestaurado(TEmail& AEmail)
      : FEmail(AEmail), FOriginal(AEmail.Destinatario()) {}
  ~TDestinatarioRestaurado() { FEmail.SetDestinatario(std::move(FOriginal)); }
  TDestinatarioRestaurado(const TDestinatarioRestaurado&) = delete;
  TDestinatarioRestaurado& operator=(const TDestinatarioRestaurado&) = delete;

private:
  TEmail& FEmail;
  std::string FOriginal;
};

} // namespace

void TProcessoAcaoEnviarEmail::Executar(TProcessoManager& AProcessoManager) {
  TEmail* LEmail = TSession::Instance().GetEmail(FIdEmail);
  if (LEmail == nullptr)
    throw EProcessoAcao(Format("Conta de e-mail [%lld] não encontrada, revise o cadastro do processo.",
                               static_cast<long long>(FIdEmail)));

  TDestinatarioRestaurado LRestaurar(*LEmail);
  LEmail->SetDestinatario(SubstituirVariaveis(LEmail->Destinatario(), AProcessoManager));
  const std::string LAssunto = SubstituirVariaveis(FAssunto, AProcessoManager);
  const std::string LMensagem = SubstituirVariaveis(FMensagem, AProcessoManager);
  const std::string LArquivo = SubstituirVariaveis(FArquivo, AProcessoManager);

  std::optional<std::string> LAnexo;
  switch (FConteudo) {
    case TEnviarEmailConteudo::eecNenhum:
      break;
    case TEnviarEmailConteudo::eecJson:
      LAnexo = Utf8ToAnsi(AProcessoManager.Json());
      break;
    case TEnviarEmailConteudo::eecCsv:
      LAnexo = Utf8ToAnsi(AProcessoManager.RequestContent());
      break;
    case TEnviarEmailConteudo::eecArquivo:
      LAnexo = LerArquivoAcao(LArquivo);
      break;
    default:
      throw EProcessoAcao(Format("TProcessoAcaoEnviarEmail.Executar.Conteudo \"%d\" não configurado.",
                                 static_cast<int>(FConteudo)));
  }
  TEmailUtils::Send(*LEmail, LAssunto, LMensagem, Now(), LArquivo, LAnexo ? &*LAnexo : nullptr);
}

} // namespace vc
