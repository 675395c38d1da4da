// The command-line operations and the stderr lines of failed runs, through the built
// program: an instance folder chosen by VARENTIM_CONNECT_HOME, files named from another
// working folder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>

#include "TestProcessos.h"
#include "TestProgram.h"
#include "TestSupport.h"
#include "base/uAnsi.h"
#include "engine/ubProcessoAcao.h"
#include "store/ubConnection.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
namespace fs = std::filesystem;

namespace {

// A connection "Principal" (when AConexao) and, with it, the processes "Vendas" (a loop
// around a log line), "Lote" (the same, marked to run in one transaction) and "Quebra" (a
// query on a connection without a definition), at log level ALevel.
void Configurar(const fs::path& ACasa, bool AConexao, int ALevel = 0) {
  // The working folder is switched to ACasa so that the relative ini write and the session opened
  // below land there; it is put back at the end so later relative paths in the test resolve as
  // before.
  const fs::path anterior = fs::current_path();
  fs::current_path(ACasa);
  // ALevel goes into the [LOG] section as LEVEL; the last test writes 0 and treats it as the OFF
  // threshold, with no log file made.
  WriteFileBytes("VarentimConnect.ini", "[LOG]\r\nLEVEL=" + std::to_string(ALevel) + "\r\n");
  {
    // Scoped in its own block so the session is gone before the working folder is restored.
    TSession s;
    s.Load();
    if (AConexao) {
      auto conexao = std::make_unique<TConnection>();
      conexao->SetName("Principal");
      s.SalvarConnection(conexao);
      // Saved in this order after the single connection, the processes get ids 1, 2 and 3, which
      // the listings below expect as "1\tVendas\n2\tLote\n3\tQuebra\n"; Conexao(1) names that
      // connection.
      for (const std::string nome : {"Vendas", "Lote", "Quebra"}) {
        TProcessoTeste p(nome);
        // The description carries non-ASCII text through export and import. Only "Lote" is marked
        // for a transaction, which a run answers with code 9.
        p.Descricao("Processo " + nome + " — ação").Conexao(1).Transacao(nome == "Lote");
        if (nome != "Quebra")
          p.SetarVariavel("N", "1")
              .Acao<TProcessoAcaoInicioLoop>([](auto& a) {
                a.SetTipoDado(TLoopTipoDado::ltdInteiro);
                a.SetVariavelInicio("N");
                a.SetValorFim(3);
              })
              .Log(TAcaoLogLevel::allWarn, "rodou %PNOME%")
              .Acao<TProcessoAcaoFimLoop>();
        else
          p.Sql(1, TExecutarSqlTipo::estSelect, "SELECT * FROM t WHERE dia = :DTLOOP",
                [](auto& a) { a.SetCsvSeparadorValor("|"); });
        p.Salvar(s);
      }
    }
  }
  fs::current_path(anterior);
}

TProgramResult Rodar(const fs::path& ACasa, const std::vector<std::string>& AArgs,
                     const fs::path& APasta,
                     std::vector<std::pair<std::string, std::string>> AEnv = {}) {
  // AEnv is taken by value, so adding the instance folder never changes the caller's list.
  // VC_APP_PATH is run in place, with APasta as the working folder for relative file names.
  AEnv.emplace_back("VARENTIM_CONNECT_HOME", ACasa.string());
  return RunProgram(VC_APP_PATH, AArgs, APasta.string(), {.Env = AEnv});
}

// "yyyy-mm-ddThh:nn:ss.zzz" followed by AOffset, every letter a digit.
bool HoraComOffset(const std::string& ATexto, const std::string& AOffset) {
  const std::string forma = "0000-00-00T00:00:00.000";
  // The length and the suffix are checked first. For "2024-03-05T10:11:12.345-03:00" and "-03:00":
  // 23 + 6 = 29 characters and the suffix matches. After that, each '0' of forma must be a digit
  // and every other character must match exactly.
  if (ATexto.size() != forma.size() + AOffset.size() || ATexto.substr(forma.size()) != AOffset)
    return false;
  for (size_t i = 0; i < forma.size(); ++i)
    if (forma[i] == '0' ? !std::isdigit(static_cast<unsigned char>(ATexto[i]))
                        : ATexto[i] != forma[i])
      return false;
  return true;
}

std::vector<std::string> Linhas(const std::string& ATexto) {
  std::vector<std::string> linhas;
  size_t inicio = 0, fim;
  // Each '\n' ends one line, returned without it; "a\nb\n" gives {"a", "b"}, and "" gives no lines
  // and no failure.
  while ((fim = ATexto.find('\n', inicio)) != std::string::npos) {
    linhas.push_back(ATexto.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
  // A last segment with no newline fails the test, so callers also check that output ends with
  // "\n".
  EXPECT_EQ(inicio, ATexto.size()) << "unterminated last line: " << ATexto;
  return linhas;
}

} // namespace

TEST(Operacoes, ExportThenImportInAnotherFolderGivesAnEqualProcess) {
  TTempDir origem, destino, trabalho;
  Configurar(origem.Path(), true);
  Configurar(destino.Path(), true);
  // Relative names are taken from the working folder, not from the instance folder.
  TProgramResult r = Rodar(origem.Path(), {"--exportar", "Vendas", "vendas.json"}, trabalho.Path());
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  // With a file name, nothing goes to stdout. Without one, the same bytes are printed, which the
  // next line compares.
  EXPECT_EQ(r.Stdout, "");
  const std::string arquivo = ReadFileBytes(trabalho / "vendas.json");
  EXPECT_EQ(Rodar(origem.Path(), {"--exportar", "Vendas"}, trabalho.Path()).Stdout, arquivo);

  // Imported twice: the second gets a free name.
  for (const char* id : {"4", "5"}) {
    // The destination already holds ids 1 to 3, so the two imports get 4 and 5, named "Vendas (2)"
    // and "Vendas (3)".
    r = Rodar(destino.Path(), {"--importar", "vendas.json"}, trabalho.Path());
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, std::string(id) + "\n");
    EXPECT_EQ(r.Stderr, "");
  }
  r = Rodar(destino.Path(), {"--listar"}, trabalho.Path());
  EXPECT_EQ(r.Stdout, "1\tVendas\n2\tLote\n3\tQuebra\n4\tVendas (2)\n5\tVendas (3)\n");
  r = Rodar(destino.Path(), {"--exportar", "Vendas (2)"}, trabalho.Path());
  std::string esperado = arquivo;
  // 16 is the length of "\"Nome\": \"Vendas\"" (6 + 2 + 8). The copy must export exactly like the
  // original apart from its name.
  esperado.replace(esperado.find("\"Nome\": \"Vendas\""), 16, "\"Nome\": \"Vendas (2)\"");
  EXPECT_EQ(r.Stdout, esperado);
}

TEST(Operacoes, ExitCodesWithOneLineOnStderr) {
  TTempDir casa, trabalho;
  Configurar(casa.Path(), true);
  WriteFileBytes(trabalho / "outra.json",
                 Rodar(casa.Path(), {"--exportar", "Vendas"}, trabalho.Path()).Stdout);
  std::string texto = ReadFileBytes(trabalho / "outra.json");
  // 22 is the length of "\"Conexao\": \"Principal\"" (9 + 2 + 11). The file now names a connection
  // "ERP" that the folder lacks, so the import is refused with code 5.
  texto.replace(texto.find("\"Conexao\": \"Principal\""), 22, "\"Conexao\": \"ERP\"");
  WriteFileBytes(trabalho / "outra.json", texto);
  // JSON cut off after the first key, for the "not a JSON" case.
  WriteFileBytes(trabalho / "quebrado.json", "{\"formato\": ");

  struct Caso {
    std::vector<std::string> args;
    int codigo;
    std::string erro; // the stderr line after "VarentimConnect: " begins with this
  };
  // An empty erro checks only the "VarentimConnect: " prefix, as for the folder that does not
  // exist.
  const Caso casos[] = {
      {{"--listar"}, 0, ""},
      {{"--ajuda"}, 0, ""},
      {{"--execucoes"}, 0, ""},
      {{"--exportar", "Nada"},
       2,
       "Parâmetro de execução inválido. Nenhum processo se chama \"Nada\"."},
      {{"--exportar", "vendas"}, 2, "Parâmetro de execução inválido."},
      {{"--execucoes", "Nada"}, 2, "Parâmetro de execução inválido."},
      {{"--importar", "outra.json"},
       5,
       "Dados para transmissão inválidos. processo, campo \"Conexao\": a conexão \"ERP\" não "
       "existe"},
      {{"--importar", "quebrado.json"},
       5,
       "Dados para transmissão inválidos. Arquivo não é um JSON"},
      {{"--importar", "sumiu.json"}, 1, "Não foi possível ler "},
      {{"--exportar", "Vendas", "sem/pasta/v.json"}, 1, ""},
      {{"--desconhecido"}, 1, "Comando desconhecido: --desconhecido"},
      {{"--listar", "demais"}, 1, "Uso: VarentimConnect --listar"},
      {{"--importar"}, 1, "Uso: VarentimConnect --importar ARQUIVO"},
      {{"--exportar", "Vendas", "a", "b"}, 1, "Uso: VarentimConnect --exportar NOME [ARQUIVO]"},
  };
  for (const auto& c : casos) {
    TProgramResult r = Rodar(casa.Path(), c.args, trabalho.Path());
    EXPECT_EQ(r.ExitCode, c.codigo) << c.args[0] << " " << r.Stderr;
    if (c.codigo == 0) {
      EXPECT_EQ(r.Stderr, "") << c.args[0];
      continue;
    }
    const auto linhas = Linhas(r.Stderr);
    // Every failure must print exactly one newline-terminated line on stderr.
    ASSERT_EQ(linhas.size(), 1u) << c.args[0] << ": " << r.Stderr;
    // rfind with position 0 is a starts-with test: it is 0 only when the line begins with the
    // prefix.
    EXPECT_EQ(linhas[0].rfind("VarentimConnect: " + c.erro, 0), 0u) << linhas[0];
    EXPECT_EQ(r.Stdout, "") << c.args[0];
  }
  // The refused files saved nothing.
  EXPECT_EQ(Rodar(casa.Path(), {"--listar"}, trabalho.Path()).Stdout,
            "1\tVendas\n2\tLote\n3\tQuebra\n");
  // --ajuda lists every command of the table and the codes.
  const std::string ajuda = Rodar(casa.Path(), {"--ajuda"}, trabalho.Path()).Stdout;
  for (const char* s : {"--listar", "--exportar NOME [ARQUIVO]", "--importar ARQUIVO",
                        "--execucoes [NOME]", "-NOME", "Dados para transmissão inválidos."})
    EXPECT_NE(ajuda.find(s), std::string::npos) << s << " in\n" << ajuda;
}

TEST(Operacoes, ImportFromStandardInput) {
  TTempDir casa, trabalho;
  Configurar(casa.Path(), true);
  const std::string texto = Rodar(casa.Path(), {"--exportar", "Lote"}, trabalho.Path()).Stdout;
  WriteFileBytes(trabalho / "lote.json", texto);
  // The shell redirect feeds lote.json, resolved in trabalho, to "--importar -", which reads
  // standard input. The folder already has 1 to 3, so the new process gets id 4.
  TProgramResult r = RunProgram(
      "/bin/sh", {"-c", std::string(VC_APP_PATH) + " --importar - < lote.json"},
      trabalho.Path().string(), {.Env = {{"VARENTIM_CONNECT_HOME", casa.Path().string()}}});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_EQ(r.Stdout, "4\n");
}

TEST(Operacoes, LatestRunsAsJsonLinesWithLocalTimeAndOffset) {
  TTempDir casa, trabalho;
  Configurar(casa.Path(), true);
  // Three hours behind UTC, with no daylight saving (a POSIX zone, no zone files needed).
  const std::vector<std::pair<std::string, std::string>> fuso = {{"TZ", "BRT3"}};
  for (const char* p : {"-Vendas", "-Quebra", "-Vendas"})
    Rodar(casa.Path(), {p}, trabalho.Path(), fuso);

  TProgramResult r = Rodar(casa.Path(), {"--execucoes"}, trabalho.Path(), fuso);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  const auto todas = Linhas(r.Stdout);
  ASSERT_EQ(todas.size(), 3u) << r.Stdout;
  std::vector<std::string> processos;
  for (const auto& linha : todas) {
    const auto j = nlohmann::json::parse(linha);
    processos.push_back(j.at("processo"));
    EXPECT_TRUE(HoraComOffset(j.at("inicio"), "-03:00")) << linha;
    EXPECT_TRUE(HoraComOffset(j.at("fim"), "-03:00")) << linha;
    EXPECT_EQ(j.at("origem"), "linha_de_comando");
    EXPECT_EQ(j.at("resultado"), j.at("processo") == "Vendas" ? "sucesso" : "falha") << linha;
    EXPECT_EQ(j.at("erro").get<std::string>().empty(), j.at("processo") == "Vendas") << linha;
    EXPECT_GE(j.at("duracao_ms").get<std::int64_t>(), 0);
  }
  // The order Vendas, Quebra, Vendas reads the same both ways, so the id comparison below is what
  // shows that the newest run comes first.
  EXPECT_EQ(processos, (std::vector<std::string>{"Vendas", "Quebra", "Vendas"}));
  const auto a = nlohmann::json::parse(todas[0]), b = nlohmann::json::parse(todas[2]);
  EXPECT_GT(a.at("id").get<std::int64_t>(), b.at("id").get<std::int64_t>()); // newest first

  r = Rodar(casa.Path(), {"--execucoes", "Vendas"}, trabalho.Path(), fuso);
  // Filtered by name, the two Vendas runs remain, and the newest equals the first line of the full
  // list.
  ASSERT_EQ(Linhas(r.Stdout).size(), 2u) << r.Stdout;
  EXPECT_EQ(Linhas(r.Stdout)[0], todas[0]);
  // "Lote" never ran in this folder, so the output is empty, not an error.
  EXPECT_EQ(Rodar(casa.Path(), {"--execucoes", "Lote"}, trabalho.Path()).Stdout, "");
}

// A failed run says why on stderr whatever the log threshold (here OFF); one that works
// says nothing. Without any named connection a second line tells where to make one.
TEST(Operacoes, FailedRunsWriteTheirCodesMessageOnStderr) {
  TTempDir casa, vazia, trabalho;
  Configurar(casa.Path(), true, 0);
  Configurar(vazia.Path(), false, 0);
  const std::string semConexao =
      "VarentimConnect: Nenhuma conexão configurada! > Configuração de BD < Cadastre uma na "
      "janela (VarentimConnect sem argumentos); veja docs/guia.md.\n";
  struct Caso {
    const fs::path* casa;
    std::string arg;
    int codigo;
    std::string stderr_; // "" for a run that must stay silent; "*": the run's own error
  };
  const Caso casos[] = {
      {&casa.Path(), "-Vendas", 0, ""},
      {&casa.Path(), "-vendas", 2, "VarentimConnect: Parâmetro de execução inválido.\n"},
      {&casa.Path(), "Vendas", 1, "VarentimConnect: Parâmetro de execução sem hífen.\n"},
      {&casa.Path(), "-Lote", 9, "VarentimConnect: Executar em transação não implementado!\n"},
      {&casa.Path(), "-Quebra", 9, "*"},
      {&vazia.Path(), "-Nada", 2,
       "VarentimConnect: Parâmetro de execução inválido.\n" + semConexao},
  };
  for (const auto& c : casos) {
    TProgramResult r = Rodar(*c.casa, {c.arg}, trabalho.Path());
    EXPECT_EQ(r.ExitCode, c.codigo) << c.arg;
    if (c.stderr_ == "*") {
      // The run's own first error, as the history keeps it.
      const auto j = nlohmann::json::parse(
          Rodar(*c.casa, {"--execucoes", c.arg.substr(1)}, trabalho.Path()).Stdout);
      EXPECT_FALSE(j.at("erro").get<std::string>().empty());
      EXPECT_EQ(r.Stderr, "VarentimConnect: " + j.at("erro").get<std::string>() + "\n");
    } else {
      EXPECT_EQ(r.Stderr, c.stderr_) << c.arg;
    }
  }
  // With level 0 even the failed runs wrote no log file: their only report is stderr.
  EXPECT_FALSE(fs::exists(casa.Path() / "VarentimConnect.log"));
}
