#include "app/ubMigrarConfiguracaoComando.h"

#include <cstdio>

#include "base/ubIntegrador.h"
#include "store/ubMigrarConfiguracao.h"
#include "store/ubSession.h"
#include "store/ubStoreBackend.h"
#include "store/ubStoreConfig.h"

namespace vc {

int OperacaoMigrarConfiguracao(const TContextoOperacao& AContexto) {
  std::string LUrl;
  bool LComHistorico = false;
  for (const std::string& LArg : AContexto.Args) {
    if (LArg == "--com-historico" && !LComHistorico)
      LComHistorico = true;
    else if (LUrl.empty() && !LArg.empty() && LArg.front() != '-')
      LUrl = LArg;
    else
      throw Exception("Uso: VarentimConnect --migrar-configuracao URL [--com-historico]");
  }
  if (LUrl.empty()) throw Exception("Uso: VarentimConnect --migrar-configuracao URL [--com-historico]");
  const std::string LServidor = ServidorDaUrl(LUrl);
  // The folder's own store, whatever the settings name.
  TSession& LSessao = TSession::Instance();
  LSessao.SetDatabaseUrl({});
  auto LOrigem = LSessao.CreateStoreConnection();
  std::unique_ptr<TDbConnection> LDestino;
  try {
    LDestino = StoreAbrirPostgres(LUrl);
  } catch (const EDatabase& e) {
    throw ESession(Format("O banco PostgreSQL em %s não está acessível: %s", LServidor.c_str(),
                          e.Message().c_str()));
  }
  if (LComHistorico)
    throw EMigrarConfiguracao("O histórico de execuções ainda não é copiado para o PostgreSQL; "
                              "nada foi copiado.");
  const TResultadoMigracao LResultado = CopiarStore(*LOrigem, *LDestino);
  const std::string LTexto = Format("Configuração copiada para %s: %lld linhas em %lld tabelas.",
                                    LServidor.c_str(), static_cast<long long>(LResultado.Linhas),
                                    static_cast<long long>(LResultado.Tabelas));
  LogInfo(LTexto);
  std::fprintf(AContexto.Saida, "%s\n", LTexto.c_str());
  return 0;
}

} // namespace vc
