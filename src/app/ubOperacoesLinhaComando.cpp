/*
 * Dispatches the double-hyphen commands through one constant table, which also feeds --ajuda and
 * the help window. ExecutarOperacao picks the table line by exact name, checks the argument count
 * against its bounds and builds a TContextoOperacao with the remaining arguments. For a line with
 * UsaSessao, it also builds a run environment whose session is loaded before the command runs.
 * Exceptions from a command become a line on the log and on the error stream, with exit code 2, 5
 * or 1.
 */
#include "app/ubOperacoesLinhaComando.h"

#include <array>
#include <filesystem>

#include "app/ubCommandLineExecutor.h"
#include "app/ubMigrarConfiguracaoComando.h"
#include "app/ubOperacoesAgenda.h"
#include "app/ubOperacoesProcesso.h"
#include "base/ubIntegrador.h"
#include "execucao/ubAmbienteExecucao.h"
#include "store/ubSession.h"

namespace vc {

namespace {

// Declared ahead because the table names it while its body walks the table.
int Ajuda(const TContextoOperacao& AContexto);

// Servidor and Agendador differ only in the flag passed to the server entry: true listens on a
// port, false only runs the schedules.
int Servidor(const TContextoOperacao& AContexto) {
  if (!AContexto.ExecutarServidor)
    throw Exception("Esta montagem do programa não tem a face de servidor.");
  return AContexto.ExecutarServidor(true);
}

int Agendador(const TContextoOperacao& AContexto) {
  if (!AContexto.ExecutarServidor)
    throw Exception("Esta montagem do programa não tem a face de servidor.");
  return AContexto.ExecutarServidor(false);
}

// The one table of commands. A new face adds its line here.
constexpr std::array<TOperacaoLinhaComando, 10> KOperacoes = {{
    {"--listar", "", "os processos, um por linha: id, tabulação, nome", 0, 0, true, OperacaoListar},
    {"--exportar", "NOME [ARQUIVO]",
     "o processo NOME em JSON, no ARQUIVO (gravado por inteiro) ou na saída padrão", 1, 2, true,
     OperacaoExportar},
    {"--importar", "ARQUIVO",
     "um processo em JSON (\"-\": da entrada padrão) como novo processo; mostra o novo id", 1, 1,
     true, OperacaoImportar},
    {"--execucoes", "[NOME]",
     "as últimas execuções (de NOME, ou de todos), uma linha JSON cada, a mais nova primeiro", 0, 1,
     true, OperacaoExecucoes},
    {"--migrar-configuracao", "URL [--com-historico]",
     "copia a configuração desta pasta (e o histórico) para o banco PostgreSQL vazio de URL", 1, 2,
     false, OperacaoMigrarConfiguracao},
    {"--agenda", "", "os agendamentos com o próximo disparo de cada um, uma linha JSON cada", 0, 0,
     true, OperacaoAgenda},
    {"--recuperar", "NOME --de DATA --ate DATA [--refazer]",
     "executa NOME uma vez por disparo da sua agenda no intervalo, o mais antigo primeiro", 5, 6,
     true, OperacaoRecuperar},
    {"--servidor", "",
     "serve a API HTTP e executa os agendamentos até SIGTERM ou SIGINT (docs/api.md)", 0, 0, false,
     Servidor},
    {"--agendador", "", "executa os agendamentos sem escutar porta alguma, até SIGTERM ou SIGINT",
     0, 0, false, Agendador},
    {"--ajuda", "", "este texto", 0, 0, false, Ajuda},
}};

// Builds the usage from a table line; an empty Argumentos adds nothing, e.g. --agenda gives
// "VarentimConnect --agenda".
std::string Uso(const TOperacaoLinhaComando& AOperacao) {
  std::string uso = std::string("VarentimConnect ") + AOperacao.Nome;
  if (*AOperacao.Argumentos) uso += std::string(" ") + AOperacao.Argumentos;
  return uso;
}

int Ajuda(const TContextoOperacao& AContexto) {
  std::string t = "Uso:\n"
                  "  VarentimConnect                 abre a janela\n"
                  "  VarentimConnect -NOME           executa o processo NOME\n";
  for (const TOperacaoLinhaComando& o : KOperacoes) {
    std::string uso = "  " + Uso(o);
    // Pads the usage column to 34 characters, keeping at least one space. For example, "
    // VarentimConnect --listar" (26 characters) grows to 34, while a usage longer than 33 gets a
    // single trailing space.
    uso.resize(std::max<size_t>(uso.size() + 1, 34), ' ');
    t += uso + o.Descricao + "\n";
  }
  t += "\nCódigos de saída:\n";
  // Each listed code is shown with its message from IntegradorMensagens, which is indexed by the
  // code itself.
  for (int c : KCodigosAjudaLinhaComando)
    t += "  " + std::to_string(c) + "  " + IntegradorMensagens[static_cast<size_t>(c)] + "\n";
  t += "\nOs comandos terminam com 0 (feito), 2 (processo inexistente), 5 (arquivo recusado,\n"
       "o motivo na saída de erros) ou 1 (qualquer outro erro).\n"
       "A pasta da instância é a de VARENTIM_CONNECT_HOME ou, sem ela, a do programa.\n"
       "Mais em: man varentim-connect; docs/guia.md.\n";
  std::fputs(t.c_str(), AContexto.Saida);
  return KSaidaSucesso;
}

} // namespace

// An absolute path, or an empty start folder, leaves the name as given. Otherwise it is joined to
// PastaInicial, e.g. "dados.json" with "/pasta" gives "/pasta/dados.json".
std::string TContextoOperacao::Caminho(const std::string& AArquivo) const {
  const std::filesystem::path p(AArquivo);
  if (p.is_absolute() || PastaInicial.empty()) return AArquivo;
  return (std::filesystem::path(PastaInicial) / p).string();
}

std::span<const TComandoAjuda> ComandosAjuda() {
  // Built once on the first call and kept for the whole process, so the span handed to the windows
  // module stays valid.
  static const std::vector<TComandoAjuda> comandos = [] {
    std::vector<TComandoAjuda> c;
    for (const TOperacaoLinhaComando& o : KOperacoes)
      c.push_back({o.Nome, o.Argumentos, o.Descricao});
    return c;
  }();
  return comandos;
}

// Dereferences Ambiente, which ExecutarOperacao sets only for table lines with UsaSessao.
TSession& TContextoOperacao::Sessao() const { return Ambiente->Sessao(); }

// Needs at least three characters, so a bare "--" is not a command.
bool EhOperacao(const std::string& AArg) { return AArg.size() > 2 && AArg.starts_with("--"); }

void EscreverErro(std::FILE* AErros, const std::string& AMensagem) {
  std::fprintf(AErros, "VarentimConnect: %s\n", AMensagem.c_str());
  // Flushed at once, since AErros may be any stream, buffered or not.
  std::fflush(AErros);
}

int ExecutarOperacao(const std::vector<std::string>& AArgs, const std::string& APastaInicial,
                     TExecutarServidor AExecutarServidor, std::FILE* ASaida, std::FILE* AErros) {
  const TOperacaoLinhaComando* operacao = nullptr;
  for (const TOperacaoLinhaComando& o : KOperacoes)
    if (!AArgs.empty() && AArgs.front() == o.Nome) operacao = &o;
  // An empty AArgs also ends here, reporting an empty command name.
  if (!operacao) {
    EscreverErro(AErros, "Comando desconhecido: " + (AArgs.empty() ? "" : AArgs.front()) +
                             " (VarentimConnect --ajuda lista os comandos).");
    return KSaidaComandoFalhou;
  }
  TContextoOperacao contexto{
      {AArgs.begin() + 1, AArgs.end()}, APastaInicial, ASaida, AErros, nullptr, AExecutarServidor};
  const int n = static_cast<int>(contexto.Args.size());
  // Checked before any session is loaded, e.g. --exportar followed by three words is refused with
  // its usage and code 1.
  if (n < operacao->MinimoArgs || n > operacao->MaximoArgs) {
    EscreverErro(AErros, "Uso: " + Uso(*operacao));
    return KSaidaComandoFalhou;
  }
  std::unique_ptr<TAmbienteExecucao> ambiente;
  try {
    // The environment is owned by this frame, so it lives through the command's call and is freed
    // on return or after a throw.
    if (operacao->UsaSessao) {
      ambiente = std::make_unique<TAmbienteExecucao>();
      contexto.Ambiente = ambiente.get();
      ambiente->Sessao().Load();
      LogInfo("Iniciando: " + ParametrosComoTexto(AArgs));
    }
    return operacao->Executar(contexto);
  } catch (const IntegradorException& e) {
    // 2 and 5 say which code-table case it is, then why.
    const int codigo = e.Codigo();
    const std::string mensagem =
        codigo == KSaidaProcessoInexistente || codigo == KSaidaDadosInvalidos
            ? std::string(IntegradorMensagens[static_cast<size_t>(codigo)]) + " " + e.Message()
            : e.Message();
    LogError(mensagem);
    EscreverErro(AErros, mensagem);
    // Only 2 and 5 pass through; any other thrown code becomes 1. A code the command returns
    // normally, such as 9 from --recuperar, is kept unchanged.
    return codigo == KSaidaProcessoInexistente || codigo == KSaidaDadosInvalidos
               ? codigo
               : KSaidaComandoFalhou;
  } catch (const std::exception& e) {
    const std::string mensagem = ExceptionMessage(e);
    LogError(mensagem);
    EscreverErro(AErros, mensagem);
    return KSaidaComandoFalhou;
  }
}

} // namespace vc
