#include "app/ubCommandLineExecutor.h"

#include <cstdio>
#include <memory>

#include "app/ubOperacoesLinhaComando.h"
#include "app/ubSinais.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoExecutavel.h"
#include "execucao/ubAmbienteExecucao.h"
#include "execucao/ubExecucaoProcesso.h"
#include "store/ubSession.h"

namespace vc {

namespace {

constexpr const char* KSemConexao = "Nenhuma conexão configurada! > Configuração de BD <";

} // namespace

std::string ParametrosComoTexto(const std::vector<std::string>& AArgs) {
  std::string texto;
  for (size_t i = 0; i < AArgs.size(); ++i) {
    if (i > 0) texto += ' ';
    texto += AArgs[i];
  }
  return texto;
}

bool ExecutarProcessoDoParametro(TAmbienteExecucao& AAmbiente,
                                 const std::vector<std::string>& AArgs, std::string* AErro) {
  const std::string primeiro = AArgs.empty() ? std::string() : AArgs.front();
  if (primeiro.empty() || primeiro.front() != '-')
    throw IntegradorException(KSaidaArgumentoInvalido);
  const std::string nome = primeiro.substr(1);
  TProcesso* processo = AAmbiente.Sessao().GetProcesso(nome);
  if (!processo) throw IntegradorException(KSaidaProcessoInexistente);
  auto executavel = std::make_unique<TProcessoExecutavel>();
  try {
    executavel->Assign(*processo);
  } catch (const std::exception& e) {
    throw IntegradorException(KSaidaFalha, ExceptionMessage(e));
  }
  if (auto parada = ParadaDosSinais()) executavel->SetParada(std::move(parada));
  TOpcoesExecucao opcoes;
  opcoes.Origem = TOrigemExecucao::oeLinhaComando;
  opcoes.Servicos = AAmbiente.Servicos();
  opcoes.RegistrarCodigoSaida = true;
  const TDesfechoExecucao desfecho = ExecutarProcesso(*executavel, opcoes);
  executavel.reset();
  if (desfecho.JaEmExecucao) throw IntegradorException(KSaidaJaEmExecucao, desfecho.Erro);
  if (desfecho.Excecao) throw IntegradorException(KSaidaFalha, desfecho.Erro);
  if (AErro && !desfecho.Sucesso)
    *AErro = desfecho.Erro.empty() ? IntegradorMensagens[KSaidaFalha] : desfecho.Erro;
  return desfecho.Sucesso;
}

int ExecutarLinhaDeComando(const std::vector<std::string>& AArgs) {
  std::unique_ptr<TAmbienteExecucao> ambiente;
  try {
    ambiente = std::make_unique<TAmbienteExecucao>();
    ambiente->Sessao().Load();
  } catch (const std::exception& e) {
    // Nobody is there to close a window: say it where a scheduler looks, and stop.
    const std::string msg = ExceptionMessage(e);
    LogError(msg);
    EscreverErro(stderr, msg);
    return KSaidaArgumentoInvalido;
  }
  LogInfo("Iniciando: " + ParametrosComoTexto(AArgs));
  int resultado = KSaidaSucesso;
  std::string mensagem;
  try {
    // A run that ended in failure answers 9, so that a scheduler sees it.
    if (!ExecutarProcessoDoParametro(*ambiente, AArgs, &mensagem)) resultado = KSaidaFalha;
  } catch (const IntegradorException& e) {
    resultado = e.Codigo();
    mensagem = e.Message();
    // A start refused for an exclusive run is not an error; its INFO line is written.
    if (resultado != KSaidaJaEmExecucao) LogError(mensagem);
  } catch (const std::exception& e) {
    resultado = KSaidaErroDesconhecido;
    mensagem = "Erro desconhecido. " + ExceptionMessage(e);
    LogError(mensagem);
  }
  // The log may be off (it is, without a named connection): a person at a terminal still
  // learns why, and where to begin when nothing is configured yet.
  if (resultado != KSaidaSucesso) {
    EscreverErro(stderr, mensagem);
    if (ambiente->Sessao().Connections().empty())
      EscreverErro(stderr, std::string(KSemConexao) + " Cadastre uma na janela (VarentimConnect "
                                                      "sem argumentos); veja docs/guia.md.");
  }
  return resultado;
}

} // namespace vc
