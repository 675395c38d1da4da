#include "app/ubMigrarConfiguracaoComando.h"

#include <cstdio>

#include "base/ubIntegrador.h"
#include "store/ubMigrarConfiguracao.h"
#include "store/ubSession.h"
#include "store/ubStoreBackend.h"
#include "store/ubStoreConfig.h"

namespace vc {

int ExecutarMigrarConfiguracao(const std::vector<std::string>& AArgs) {
  std::string LUrl;
  bool LComHistorico = false, LErroUso = false;
  for (size_t i = 1; i < AArgs.size(); ++i) {
    if (AArgs[i] == "--com-historico")
      LComHistorico = true;
    else if (LUrl.empty() && !AArgs[i].empty() && AArgs[i].front() != '-')
      LUrl = AArgs[i];
    else
      LErroUso = true;
  }
  if (LUrl.empty() || LErroUso) {
    std::fprintf(stderr, "Uso: VarentimConnect --migrar-configuracao URL [--com-historico]\n");
    return 1;
  }
  const std::string LServidor = ServidorDaUrl(LUrl);
  try {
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
    std::printf("%s\n", LTexto.c_str());
    return 0;
  } catch (const std::exception& e) {
    const std::string LTexto = ExceptionMessage(e);
    LogError(LTexto);
    std::fprintf(stderr, "%s\n", LTexto.c_str());
    return 1;
  }
}

} // namespace vc
