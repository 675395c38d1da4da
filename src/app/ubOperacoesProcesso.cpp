/*
 * Carries out the process commands against the context's session. Each command resolves a named
 * process through ProcessoDoNome and writes its answer through Escrever, which flushes at once so
 * that an output failure becomes an Exception right there. Import takes a file path or "-" for
 * standard input and passes the text to ImportarProcesso. The runs listing reads the history store
 * instead of the session. Each command answers 0 and reports failure only by throwing.
 */
#include "app/ubOperacoesProcesso.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "base/uAtomicFile.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcesso.h"
#include "execucao/ubExecucaoJson.h"
#include "store/ubHistorico.h"
#include "store/ubProcessoJson.h"
#include "store/ubSession.h"

namespace vc {

namespace {

// The most runs OperacaoExecucoes lists, whether for one process or for all of them.
constexpr std::int32_t KUltimasExecucoes = 20;

// Throws instead of answering null, so each caller can use the reference straight away.
TProcesso& ProcessoDoNome(const TSession& ASessao, const std::string& ANome) {
  TProcesso* p = ASessao.GetProcesso(ANome);
  if (!p)
    throw IntegradorException(KSaidaProcessoInexistente,
                              "Nenhum processo se chama \"" + ANome + "\".");
  return *p;
}

void Escrever(std::FILE* ASaida, const std::string& ATexto) {
  // A short fwrite and a failed fflush both count as failure, and errno supplies the reason shown.
  if (std::fwrite(ATexto.data(), 1, ATexto.size(), ASaida) != ATexto.size() ||
      std::fflush(ASaida) != 0)
    throw Exception(std::string("Não foi possível escrever na saída: ") + std::strerror(errno));
}

std::string LerArquivo(const std::string& ACaminho) {
  // Only the literal "-" reads standard input; OperacaoImportar passes it through unchanged, while
  // any other name goes through Caminho first.
  if (ACaminho == "-") {
    std::string texto{std::istreambuf_iterator<char>(std::cin), {}};
    if (std::cin.bad()) throw Exception("Não foi possível ler a entrada padrão.");
    return texto;
  }
  std::ifstream entrada(ACaminho, std::ios::binary);
  if (!entrada) throw Exception("Não foi possível ler " + ACaminho + ": " + std::strerror(errno));
  std::string texto{std::istreambuf_iterator<char>(entrada), {}};
  if (entrada.bad()) throw Exception("Não foi possível ler " + ACaminho + ".");
  return texto;
}

} // namespace

int OperacaoListar(const TContextoOperacao& AContexto) {
  std::string texto;
  for (const auto& p : AContexto.Sessao().Processos())
    texto += std::to_string(p->Id()) + "\t" + p->Nome() + "\n";
  Escrever(AContexto.Saida, texto);
  return 0;
}

int OperacaoExportar(const TContextoOperacao& AContexto) {
  TSession& sessao = AContexto.Sessao();
  const std::string texto = ExportarProcesso(sessao, ProcessoDoNome(sessao, AContexto.Args[0]));
  // With only the process name the text goes to the output; a second argument is a file path
  // resolved by Caminho.
  if (AContexto.Args.size() < 2)
    Escrever(AContexto.Saida, texto);
  else
    WriteFileAtomic(AContexto.Caminho(AContexto.Args[1]), texto); // an older file stays whole
  return 0;
}

int OperacaoImportar(const TContextoOperacao& AContexto) {
  const std::string arquivo = AContexto.Args[0];
  const std::string texto = LerArquivo(arquivo == "-" ? arquivo : AContexto.Caminho(arquivo));
  std::int64_t id = 0;
  try {
    id = ImportarProcesso(AContexto.Sessao(), texto);
  } catch (const EProcessoJson& e) {
    throw IntegradorException(KSaidaDadosInvalidos, e.Message());
  }
  Escrever(AContexto.Saida, std::to_string(id) + "\n");
  return 0;
}

int OperacaoExecucoes(const TContextoOperacao& AContexto) {
  std::int64_t idProcesso = 0; // every process
  if (!AContexto.Args.empty())
    idProcesso = ProcessoDoNome(AContexto.Sessao(), AContexto.Args[0]).Id();
  std::string texto;
  // An id of 0 asks the history for the runs of every process. The replace handler turns invalid
  // UTF-8 in a stored run into replacement characters instead of throwing, so one bad record does
  // not stop the listing.
  for (const THistoricoExecucao& e : THistoricoBanco().Execucoes(idProcesso, KUltimasExecucoes))
    texto += ExecucaoJson(e, false).dump(-1, ' ', false,
                                         nlohmann::ordered_json::error_handler_t::replace) +
             "\n";
  Escrever(AContexto.Saida, texto);
  return 0;
}

} // namespace vc
