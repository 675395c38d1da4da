// The README's quick start, run exactly as written (scripts/run given this build through
// VC_BUILD_DIR), with mktemp's folder inside the test's own; and the example's second
// process, the date loop.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestProgram.h"
#include "TestSupport.h"
#include "base/uAnsi.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

// The source tree: the fixtures folder is its tests/fixtures.
const fs::path KFonte = fs::path(VC_FIXTURES_DIR).parent_path().parent_path();

// The first shell block after the heading "## Quick start".
std::string BlocoQuickStart() {
  const std::string readme = ReadFileBytes(KFonte / "README.md");
  const size_t secao = readme.find("\n## Quick start\n");
  const size_t inicio = readme.find("```sh\n", secao);
  const size_t fim = readme.find("\n```", inicio);
  if (secao == std::string::npos || inicio == std::string::npos || fim == std::string::npos)
    return {};
  return readme.substr(inicio + 6, fim - inicio - 5);
}

} // namespace

TEST(QuickStart, TheReadmeCommandsWorkInAFreshInstanceFolder) {
  const std::string bloco = BlocoQuickStart();
  ASSERT_NE(bloco.find("scripts/run --importar"), std::string::npos) << bloco;
  TTempDir tmp;
  TProgramOptions opcoes;
  opcoes.Env = {{"VC_BUILD_DIR", fs::path(VC_APP_PATH).parent_path().string()},
                {"TMPDIR", tmp.Path().string()},
                {"VARENTIM_CONNECT_HOME", ""}};
  TProgramResult r =
      RunProgram("/bin/bash", {"-euo", "pipefail", "-c", bloco}, KFonte.string(), opcoes);
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;

  // mktemp made the one folder in TMPDIR.
  std::vector<fs::path> pastas(fs::directory_iterator(tmp.Path()), {});
  ASSERT_EQ(pastas.size(), 1u);
  const fs::path casa = pastas[0];
  // Each scripts/run said which instance folder, and nothing else went to stderr.
  std::string linha = "scripts/run: pasta da instância " + fs::canonical(casa).string() +
                      " (de VARENTIM_CONNECT_HOME)\n";
  EXPECT_EQ(r.Stderr, linha + linha + linha);

  // The import's id, then the run as one JSON line.
  const size_t quebra = r.Stdout.find('\n');
  ASSERT_NE(quebra, std::string::npos) << r.Stdout;
  EXPECT_EQ(r.Stdout.substr(0, quebra), "1");
  const std::string execucao = r.Stdout.substr(quebra + 1);
  EXPECT_EQ(execucao.find('\n'), execucao.size() - 1) << execucao;
  EXPECT_EQ(execucao.rfind("{\"id\":1,\"processo\":\"Vendas em CSV\"", 0), 0u) << execucao;
  EXPECT_NE(execucao.find("\"resultado\":\"sucesso\""), std::string::npos) << execucao;

  const std::string csv = AnsiToUtf8(ReadFileBytes((casa / "vendas.csv").string()));
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "dia;cliente;produto;quantidade;valor\r\n");
  EXPECT_NE(csv.find("2024-01-02;Mercado Central;Açúcar 1 kg;12;59.88\r\n"), std::string::npos)
      << csv;
  size_t linhas = 0;
  for (char c : csv)
    linhas += c == '\n';
  EXPECT_EQ(linhas, 9u) << csv;

  // The second example: one file and one log line per day.
  const std::vector<std::pair<std::string, std::string>> env = {
      {"VARENTIM_CONNECT_HOME", casa.string()}};
  TProgramResult i = RunProgram(VC_APP_PATH, {"--importar", "docs/exemplos/vendas-por-dia.json"},
                                KFonte.string(), {.Env = env});
  ASSERT_EQ(i.ExitCode, 0) << i.Stderr;
  TProgramResult d = RunProgram(VC_APP_PATH, {"-Vendas por dia"}, KFonte.string(), {.Env = env});
  ASSERT_EQ(d.ExitCode, 0) << d.Stderr;
  const std::string log = ReadFileBytes((casa / "VarentimConnect.log").string());
  for (const char* dia : {"20240102", "20240103", "20240104"}) {
    const std::string arquivo = (casa / (std::string("vendas-") + dia + ".csv")).string();
    EXPECT_TRUE(fs::exists(arquivo)) << arquivo;
    const std::string iso = std::string(dia).insert(6, "-").insert(4, "-");
    EXPECT_NE(log.find("[INFO]: Vendas de " + iso + " gravadas em vendas-" + dia + ".csv\r\n"),
              std::string::npos)
        << log;
  }
  EXPECT_EQ(AnsiToUtf8(ReadFileBytes((casa / "vendas-20240103.csv").string())),
            "cliente;produto;quantidade;valor\r\nEmpório São José;Azeite 500 ml;3;119.7\r\n"
            "Padaria Aurora;Fermento 500 g;2;31.8\r\n");
}
