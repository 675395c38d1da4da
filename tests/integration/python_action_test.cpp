// The Python script action with the machine's real CPython runtime.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "TestAmbiente.h"
#include "TestSupport.h"
#include "actions/uPythonEngine.h"
#include "base/uAnsi.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"

// The embedded runtime keeps memory for the life of the program by design.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpython3\n"; }

using namespace vc;
using vc::test::TScopedLog;

namespace {

struct TPython : ::testing::Test {
  TProcessoExecutavel Processo;
  TProcessoManager Manager{&Processo};
  TScopedLog Log{TLogLevel::llAll};

  TPython() { Manager.SetServicos(vc::test::ServicosDeTeste()); }

  void Rodar(const std::string& AScript) {
    TProcessoAcaoPythonScript acao;
    acao.SetScript(AScript);
    acao.Executar(Manager);
  }
  // The log's TRACE entries (the text after "[TRACE]: ", line ends included).
  std::vector<std::string> Traces() const {
    std::vector<std::string> r;
    const std::string bytes = AnsiToUtf8(Log.Bytes());
    const std::string marca = "[TRACE]: ";
    size_t p = 0;
    while ((p = bytes.find(marca, p)) != std::string::npos) {
      p += marca.size();
      // The entry ends where the next timestamped line begins (or at the end).
      size_t fim = bytes.size();
      for (size_t q = bytes.find("\r\n", p); q != std::string::npos;
           q = bytes.find("\r\n", q + 2)) {
        if (q + 2 + 19 <= bytes.size() && bytes[q + 2 + 19] == '[' && bytes[q + 2 + 4] == '-' &&
            bytes[q + 2 + 13] == ':') {
          fim = q;
          break;
        }
      }
      if (fim == bytes.size() && fim >= 2 && bytes.compare(fim - 2, 2, "\r\n") == 0) fim -= 2;
      r.push_back(bytes.substr(p, fim - p));
      p = fim;
    }
    return r;
  }
};

} // namespace

// What a script writes becomes one TRACE entry per run: lines joined with CRLF, stderr
// with stdout, partial lines and UTF-8 kept; nothing written, no entry.
TEST_F(TPython, OutputBecomesOneTraceEntry) {
  struct TCaso {
    const char* Nome;
    const char* Script;
    std::vector<std::string> Traces; // this run's entries
  };
  const std::vector<TCaso> casos = {
      {"two printed lines",
       "print('primeira')\nprint('segunda', 2)\n",
       {"\r\nprimeira\r\nsegunda 2"}},
      {"nothing printed", "x = 1 + 1\n", {}},
      {"stderr, partial lines and UTF-8",
       "import sys\n"
       "print('ação', end='')\n"
       "print(' çã')\n"
       "sys.stderr.write('erro\\n')\n"
       "sys.stdout.write('a\\r\\nb\\n\\nc')\n",
       {"\r\nação çã\r\nerro\r\na\r\nb\r\n\r\nc"}},
      {"extension modules",
       "import json, _json, math\nprint(json.dumps({'a': [1, 2]}), math.floor(2.5))",
       {"\r\n{\"a\": [1, 2]} 2"}},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    const size_t antes = Traces().size();
    Rodar(c.Script);
    const auto todas = Traces();
    EXPECT_EQ(
        std::vector<std::string>(todas.begin() + static_cast<std::ptrdiff_t>(antes), todas.end()),
        c.Traces);
  }
}

TEST_F(TPython, ErrorAfterOutputLogsTheOutputThenFails) {
  try {
    Rodar("print('antes')\nraise ValueError('falhou aqui')\nprint('depois')\n");
    FAIL() << "no error";
  } catch (const EPythonError& e) {
    EXPECT_EQ(e.Message(), "ValueError: falhou aqui");
  }
  EXPECT_EQ(Traces(), std::vector<std::string>{"\r\nantes"});
}

TEST_F(TPython, FailuresCarryTheInterpretersText) {
  struct TCaso {
    const char* Script;
    const char* Mensagem;
  };
  for (const TCaso& c : {
           TCaso{"x = (", "SyntaxError: '(' was never closed (<string>, line 1)"},
           TCaso{"nao_definido + 1", "NameError: name 'nao_definido' is not defined"},
           TCaso{"import sys\nsys.exit(3)", "SystemExit: 3"},
           TCaso{"raise KeyError", "KeyError"},
       }) {
    try {
      Rodar(c.Script);
      ADD_FAILURE() << "no error: " << c.Script;
    } catch (const EPythonError& e) {
      EXPECT_EQ(e.Message(), c.Mensagem);
    }
  }
  Rodar("print('ainda funciona')"); // the interpreter survives every failure
  EXPECT_EQ(Traces().back(), "\r\nainda funciona");
}

TEST_F(TPython, NamesPersistBetweenRunsAndRunContexts) {
  Rodar("contador_vc = 41\ndef dobro(n):\n    return 2 * n\n");
  TProcessoExecutavel outro;
  TProcessoManager outroManager(&outro);
  outroManager.SetServicos(vc::test::ServicosDeTeste());
  TProcessoAcaoPythonScript acao;
  acao.SetScript("contador_vc += 1\nprint(contador_vc, dobro(contador_vc))");
  acao.Executar(outroManager);
  EXPECT_EQ(Traces(), std::vector<std::string>{"\r\n42 84"});
}

TEST_F(TPython, PlaceholdersAreSubstitutedBeforeTheScriptRuns) {
  Manager.SetVariavel("DATA", "20240131");
  Rodar("print('%DATA%'[:4], %DATA% // 10000)");
  EXPECT_EQ(Traces(), std::vector<std::string>{"\r\n2024 2024"});

  try {
    Rodar("print('nao roda')\nprint('%NAO_EXISTE%')");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Variável 'NAO_EXISTE' desconhecida.");
  }
  EXPECT_EQ(Traces().size(), 1u);
}

// A script reads the run's variables from the dictionary "variaveis" (name -> text; an
// array variable as its %NAME% text; bytes that are not UTF-8 replaced) without pasting
// them into its code: a value that closes a string stays a value. Each run has its own.
TEST_F(TPython, ScriptsReadTheRunsVariablesFromADictionary) {
  vc::test::TTempDir pasta;
  const std::string marca = pasta / "escreveu";
  const std::string fecha = "x')\nopen('" + marca + "', 'w').write('1')\nprint('";
  Manager.SetVariavel("MSG", fecha);
  Manager.SetVariavel("UTF8", "ação \"%A%\"\r\n");
  Manager.SetVariavel("VAZIA", "");
  Manager.SetVariavel("BYTES", "a\xff"
                               "b");
  Manager.SetArrayVariavel("L", {"a", "b"});
  const std::string saida = pasta / "variaveis.json";
  Rodar("import json\nwith open('" + saida +
        "', 'w', encoding='utf-8') as f:\n    json.dump(variaveis, f)\n");
  EXPECT_FALSE(std::filesystem::exists(marca));
  const nlohmann::json esperado = {{"MSG", fecha},
                                   {"UTF8", "ação \"%A%\"\r\n"},
                                   {"VAZIA", ""},
                                   {"BYTES", "a\xEF\xBF\xBD"
                                             "b"},
                                   {"L", "a, b"}};
  EXPECT_EQ(nlohmann::json::parse(vc::test::ReadFileBytes(saida)), esperado);

  TProcessoExecutavel outro;
  TProcessoManager outroManager(&outro);
  outroManager.SetServicos(vc::test::ServicosDeTeste());
  TProcessoAcaoPythonScript acao;
  acao.SetScript("print(variaveis)");
  acao.Executar(outroManager);
  EXPECT_EQ(Traces().back(), "\r\n{}");
}

TEST_F(TPython, ScriptsRunOneAtATime) {
  // Each script prints its own tag many times, yielding the interpreter in between; the
  // lock keeps the outputs apart.
  auto script = [](const char* ATag) {
    return std::string("import time\nfor i in range(50):\n    print('") + ATag +
           "')\n    time.sleep(0.001)\n";
  };
  TProcessoExecutavel outro;
  TProcessoManager outroManager(&outro);
  outroManager.SetServicos(vc::test::ServicosDeTeste());
  std::thread t([&] {
    TProcessoAcaoPythonScript acao;
    acao.SetScript(script("B"));
    acao.Executar(outroManager);
  });
  Rodar(script("A"));
  t.join();
  auto traces = Traces();
  ASSERT_EQ(traces.size(), 2u);
  for (const auto& tr : traces) {
    ASSERT_GE(tr.size(), 3u);
    const char tag = tr[2];
    std::string esperado;
    for (int i = 0; i < 50; ++i)
      esperado += std::string("\r\n") + tag;
    EXPECT_EQ(tr, esperado);
  }
}

TEST(PythonRuntime, CandidatesAreNewestVersionFirst) {
  vc::test::TTempDir a, b;
  for (const char* n : {"libpython3.9.so.1.0", "libpython3.12.so.1.0", "libpython3.so",
                        "libpython3.11.so", "libpython3.10d.so.1.0", "libpython2.7.so.1.0"})
    vc::test::WriteFileBytes(a / n, "");
  for (const char* n : {"libpython3.12.so.1.0", "libpython3.11.so.1.0"})
    vc::test::WriteFileBytes(b / n, "");
  EXPECT_EQ(PythonRuntimeCandidates({a.Path().string(), b.Path().string(), "/nao/existe"}),
            (std::vector<std::string>{a / "libpython3.12.so.1.0", b / "libpython3.11.so.1.0",
                                      a / "libpython3.9.so.1.0"}));
  EXPECT_TRUE(PythonRuntimeCandidates({"/nao/existe"}).empty());
}

// The runtime loaded is the newest installed, which on this system is the one the system's
// python3 was built with (asked of python3 itself, not of the program's own search).
TEST_F(TPython, UsesTheNewestInstalledRuntime) {
  std::string soname;
  if (FILE* p = ::popen("python3 -c \"import sysconfig; "
                        "print(sysconfig.get_config_var('INSTSONAME'))\"",
                        "r")) {
    char linha[256] = {};
    if (std::fgets(linha, sizeof linha, p)) soname = linha;
    ::pclose(p);
  }
  while (!soname.empty() && (soname.back() == '\n' || soname.back() == '\r'))
    soname.pop_back();
  ASSERT_EQ(soname.rfind("libpython3.", 0), 0u) << soname;
  Rodar("import sys\nprint(sys.version_info[0], sys.version_info[1])");
  EXPECT_EQ(std::filesystem::path(TPythonEngine::RuntimeName()).filename().string(), soname);
  // "libpython3.11.so.1.0" -> "3 11"
  const std::string menor = soname.substr(11, soname.find(".so") - 11);
  EXPECT_EQ(Traces(), std::vector<std::string>{"\r\n3 " + menor});
}
