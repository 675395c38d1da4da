#include "app/ubOperacoesProcesso.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>

#include "base/uAtomicFile.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcesso.h"
#include "store/ubHistorico.h"
#include "store/ubProcessoJson.h"
#include "store/ubSession.h"

namespace vc {

namespace {

constexpr std::int32_t KUltimasExecucoes = 20;

TProcesso& ProcessoDoNome(const std::string& ANome) {
  TProcesso* p = TSession::Instance().GetProcesso(ANome);
  if (!p) throw IntegradorException(2, "Nenhum processo se chama \"" + ANome + "\".");
  return *p;
}

void Escrever(std::FILE* ASaida, const std::string& ATexto) {
  if (std::fwrite(ATexto.data(), 1, ATexto.size(), ASaida) != ATexto.size() ||
      std::fflush(ASaida) != 0)
    throw Exception(std::string("Não foi possível escrever na saída: ") + std::strerror(errno));
}

std::string LerArquivo(const std::string& ACaminho) {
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

// Local time with its offset from UTC: "2024-01-31T14:05:00.123-03:00".
std::string HoraLocalIso8601(std::int64_t AMs) {
  const std::time_t segundos = static_cast<std::time_t>(AMs / 1000);
  std::tm local{};
  ::localtime_r(&segundos, &local);
  const long minutos = local.tm_gmtoff / 60;
  char texto[48];
  std::snprintf(texto, sizeof texto, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(AMs % 1000), minutos < 0 ? '-' : '+',
                std::labs(minutos) / 60, std::labs(minutos) % 60);
  return texto;
}

// One run as the server face's API tells it.
std::string ExecucaoJsonLinha(const THistoricoExecucao& AExecucao) {
  nlohmann::ordered_json j;
  j["id"] = AExecucao.Id;
  j["processo"] = AExecucao.NomeProcesso;
  j["origem"] = OrigemExecucaoApi[static_cast<size_t>(AExecucao.Origem)];
  j["usuario"] = AExecucao.Usuario;
  j["inicio"] = HoraLocalIso8601(AExecucao.InicioMs);
  j["fim"] = HoraLocalIso8601(AExecucao.FimMs);
  j["duracao_ms"] = AExecucao.DuracaoUs / 1000;
  j["resultado"] = ResultadoExecucaoApi[static_cast<size_t>(AExecucao.Resultado)];
  j["erro"] = AExecucao.Erro;
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace

int OperacaoListar(const TContextoOperacao& AContexto) {
  std::string texto;
  for (const auto& p : TSession::Instance().Processos())
    texto += std::to_string(p->Id()) + "\t" + p->Nome() + "\n";
  Escrever(AContexto.Saida, texto);
  return 0;
}

int OperacaoExportar(const TContextoOperacao& AContexto) {
  TSession& sessao = TSession::Instance();
  const std::string texto = ExportarProcesso(sessao, ProcessoDoNome(AContexto.Args[0]));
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
    id = ImportarProcesso(TSession::Instance(), texto);
  } catch (const EProcessoJson& e) {
    throw IntegradorException(5, e.Message());
  }
  Escrever(AContexto.Saida, std::to_string(id) + "\n");
  return 0;
}

int OperacaoExecucoes(const TContextoOperacao& AContexto) {
  std::int64_t idProcesso = 0; // every process
  if (!AContexto.Args.empty()) idProcesso = ProcessoDoNome(AContexto.Args[0]).Id();
  std::string texto;
  for (const THistoricoExecucao& e : THistoricoBanco().Execucoes(idProcesso, KUltimasExecucoes))
    texto += ExecucaoJsonLinha(e);
  Escrever(AContexto.Saida, texto);
  return 0;
}

} // namespace vc
