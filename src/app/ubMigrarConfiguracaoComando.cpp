/*
 * Carries out the configuration migration command. It parses the URL and the optional history
 * flag, then opens the folder's own SQLite store as the source and the PostgreSQL store of the URL
 * as the target. When asked, it also opens the run history after upgrading it. All of these go to
 * CopiarStore, and the row and table counts are reported on the log and on the command's output.
 */
#include "app/ubMigrarConfiguracaoComando.h"

#include <cstdio>
#include <filesystem>

#include "base/ubIntegrador.h"
#include "store/ubHistorico.h"
#include "store/ubMigrarConfiguracao.h"
#include "store/ubSession.h"
#include "store/ubStoreConfig.h"

namespace vc {

int OperacaoMigrarConfiguracao(const TContextoOperacao& AContexto) {
  std::string LUrl;
  bool LComHistorico = false;
  // Each argument is accepted once and order is free. The flag given twice, a second URL, an empty
  // word or any other hyphen word throws the usage text.
  for (const std::string& LArg : AContexto.Args) {
    if (LArg == "--com-historico" && !LComHistorico)
      LComHistorico = true;
    else if (LUrl.empty() && !LArg.empty() && LArg.front() != '-')
      LUrl = LArg;
    else
      throw Exception("Uso: VarentimConnect --migrar-configuracao URL [--com-historico]");
  }
  if (LUrl.empty())
    throw Exception("Uso: VarentimConnect --migrar-configuracao URL [--com-historico]");
  const std::string LServidor = ServidorDaUrl(LUrl);
  // The folder's own store, whatever the settings name, through a session of its own.
  TSession LSessao;
  LSessao.SetDatabaseUrl({});
  auto LOrigem = LSessao.CreateStoreConnection();
  const std::shared_ptr<TStore> LStoreDestino = AbrirStoreConfigurado(LUrl);
  std::unique_ptr<TDbConnection> LDestino;
  // A failed connection is raised as ESession naming only ServidorDaUrl's part of the URL, with
  // the database error's message after it.
  try {
    LDestino = LStoreDestino->Conectar();
  } catch (const EDatabase& e) {
    throw ESession(Format("O banco PostgreSQL em %s não está acessível: %s", LServidor.c_str(),
                          e.Message().c_str()));
  }
  std::unique_ptr<TDbConnection> LHistorico;
  if (LComHistorico) {
    // Checked before anything is copied, so asking for history in a folder without one copies
    // nothing at all.
    if (!std::filesystem::exists(THistoricoBanco::ArquivoHistorico))
      throw EMigrarConfiguracao(std::string("Esta pasta não tem histórico de execuções (") +
                                THistoricoBanco::ArquivoHistorico + "); nada foi copiado.");
    // Opened through the history's own object: a file of an older version is brought up to
    // date first.
    { const THistoricoBanco LAtualizado(std::string("./") + THistoricoBanco::ArquivoHistorico); }
    LHistorico = TDbConnection::OpenSQLite(THistoricoBanco::ArquivoHistorico);
  }
  // LHistorico stays null without --com-historico, and CopiarStore then gets no history
  // connection.
  const TResultadoMigracao LResultado =
      CopiarStore(*LSessao.Store(), *LOrigem, *LStoreDestino, *LDestino, LHistorico.get());
  const std::string LTexto =
      Format("Configuração copiada para %s: %lld linhas em %lld tabelas.", LServidor.c_str(),
             static_cast<long long>(LResultado.Linhas), static_cast<long long>(LResultado.Tabelas));
  LogInfo(LTexto);
  std::fprintf(AContexto.Saida, "%s\n", LTexto.c_str());
  return 0;
}

} // namespace vc
