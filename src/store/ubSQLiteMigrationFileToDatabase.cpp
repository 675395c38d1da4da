/*
 * A migration step that imports the legacy process file from the working directory, if it exists,
 * inserting each process through TProcessoDAO::InsertLegado after LimparListaProcessos. A missing
 * file or content that is not JSON ends the step without error, but a file that exists and cannot
 * be read throws.
 */
#include "store/ubSQLiteMigrationFileToDatabase.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/ubIntegrador.h"
#include "store/ubArquivoProcessosLegado.h"
#include "store/ubProcessoDAO.h"

namespace vc {

namespace {
constexpr const char* KArquivoProcessos = "KVRIntegradorBI.prc";
} // namespace

void TSQLiteMigrationFileToDatabase::Execute() {
  std::error_code LErro;
  // With the error_code overload a filesystem error does not throw; it counts as no file.
  if (!std::filesystem::exists(KArquivoProcessos, LErro)) return;
  std::ifstream LArquivo(KArquivoProcessos, std::ios::binary);
  std::ostringstream LConteudo;
  if (LArquivo) LConteudo << LArquivo.rdbuf();
  if (!LArquivo || LArquivo.bad())
    throw Exception(Format("Não foi possível ler o arquivo \"%s\".", KArquivoProcessos));

  auto LLista = LerArquivoProcessosLegado(LConteudo.str());
  if (!LLista) {
    // Not JSON: nothing to import, and the step is done.
    LogWarn(Format("O arquivo \"%s\" não é um documento JSON; nenhum processo foi importado.",
                   KArquivoProcessos));
    return;
  }
  LimparListaProcessos(*LLista);
  TProcessoDAO LDAO(FConnection);
  for (auto& LProcesso : *LLista)
    LDAO.InsertLegado(*LProcesso);
}

} // namespace vc
