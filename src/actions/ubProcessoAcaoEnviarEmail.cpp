// The e-mail action: a configured message sent with a stored account, with the run's JSON,
// the CSV of the preceding select or a file as its attachment.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "actions/uArquivoAcao.h"
#include "actions/uEmail.h"
#include "actions/ubExecutarAcoes.h"
#include "base/uAnsi.h"
#include "base/uDateUtils.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoEnums.h"
#include "engine/ubProcessoManager.h"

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

// A missing account throws EProcessoAcao before the account is touched.
void ExecutarAcao(TProcessoAcaoEnviarEmail& AAcao, TProcessoManager& AProcessoManager) {
  TEmail* LEmail = AProcessoManager.AmbienteAcoes().Email(AAcao.IdEmail());
  if (LEmail == nullptr)
    throw EProcessoAcao(
        Format("Conta de e-mail [%lld] não encontrada, revise o cadastro do processo.",
               static_cast<long long>(AAcao.IdEmail())));

  // Built before the recipient is replaced, so the shared account gets its unsubstituted text back
  // even when substitution, reading the file or sending throws.
  TDestinatarioRestaurado LRestaurar(*LEmail);
  LEmail->SetDestinatario(AAcao.SubstituirVariaveis(LEmail->Destinatario(), AProcessoManager));
  const std::string LAssunto = AAcao.SubstituirVariaveis(AAcao.Assunto(), AProcessoManager);
  const std::string LMensagem = AAcao.SubstituirVariaveis(AAcao.Mensagem(), AProcessoManager);
  const std::string LArquivo = AAcao.SubstituirVariaveis(AAcao.Arquivo(), AProcessoManager);

  std::optional<std::string> LAnexo;
  // eecNenhum leaves LAnexo empty, so Send gets nullptr. JSON and CSV text go from UTF-8 to ANSI,
  // and eecArquivo takes what LerArquivoAcao returns for LArquivo.
  switch (AAcao.Conteudo()) {
  case TEnviarEmailConteudo::eecNenhum: break;
  case TEnviarEmailConteudo::eecJson: LAnexo = Utf8ToAnsi(AProcessoManager.Json()); break;
  // The preceding select sets this CSV text just before it runs this action.
  case TEnviarEmailConteudo::eecCsv: LAnexo = Utf8ToAnsi(AProcessoManager.RequestContent()); break;
  case TEnviarEmailConteudo::eecArquivo: LAnexo = LerArquivoAcao(LArquivo); break;
  default:
    throw EProcessoAcao(Format("TProcessoAcaoEnviarEmail.Executar.Conteudo \"%d\" não configurado.",
                               static_cast<int>(AAcao.Conteudo())));
  }
  TEmailUtils::Send(*LEmail, LAssunto, LMensagem, Now(), LArquivo, LAnexo ? &*LAnexo : nullptr,
                    AProcessoManager.AmbienteAcoes().CaBundle());
  // Counted only after Send returns without throwing.
  AProcessoManager.SomarFigura(TFiguraAcao::faEmailsEnviados, 1);
}

} // namespace vc
