#include "store/ubSQLiteMigrationEmail.h"

#include "store/uVManager.h"
#include "store/ubConexaoDBConfig.h"
#include "store/ubEmailDAO.h"

namespace vc {

void TSQLiteMigrationEmail::Execute() {
  // The legacy settings through definitions of their own: the file's, as a session loads them.
  TVManager LManager;
  TConexaoDBConfig LConfig(LManager, 0);
  if (LConfig.EmailServidor().empty()) return;
  TEmail LEmail;
  LEmail.SetHost(LConfig.EmailServidor());
  LEmail.SetPorta(LConfig.EmailPorta());
  LEmail.SetConta(LConfig.EmailConta());
  LEmail.SetUsuario(LConfig.EmailUsuario());
  LEmail.SetSenha(LConfig.EmailSenha());
  LEmail.SetDestinatario(LConfig.EmailDestinatario());
  LEmail.SetUsaTLS(LConfig.EmailTLS());
  LEmail.SetTipoTLS(LConfig.EmailTipoTLS());
  LEmail.SetVersaoTLS(LConfig.EmailVersaoTLS());
  TEmailDAO(FConnection).Insert(LEmail);
  LConfig.SetEmailId(LEmail.Id());
  LConfig.SalvarArquivos();
}

} // namespace vc
