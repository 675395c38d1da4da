// The Python script action with the machine's real CPython runtime.

#include <thread>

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

TEST_F(TPython, TwoPrintedLinesMakeOneTraceEntry) {
  Rodar("print('primeira')\nprint('segunda', 2)\n");
  EXPECT_EQ(Traces(), std::vector<std::string>{"\r\nprimeira\r\nsegunda 2"});
}

TEST_F(TPython, NothingPrintedWritesNothing) {
  Rodar("x = 1 + 1\n");
  EXPECT_TRUE(Traces().empty());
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

TEST_F(TPython, StderrPartialLinesAndUtf8AreCaptured) {
  Rodar("import sys\n"
        "print('ação', end='')\n"
        "print(' çã')\n"
        "sys.stderr.write('erro\\n')\n"
        "sys.stdout.write('a\\r\\nb\\n\\nc')\n");
  EXPECT_EQ(Traces(), std::vector<std::string>{"\r\nação çã\r\nerro\r\na\r\nb\r\n\r\nc"});
}

TEST_F(TPython, ExtensionModulesLoad) {
  Rodar("import json, _json, math\nprint(json.dumps({'a': [1, 2]}), math.floor(2.5))");
  EXPECT_EQ(Traces(), std::vector<std::string>{"\r\n{\"a\": [1, 2]} 2"});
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

TEST_F(TPython, UsesTheNewestInstalledRuntime) {
  Rodar("import sys\nprint(sys.version_info[0], sys.version_info[1])");
  const auto candidatos = PythonRuntimeCandidates(PythonLibraryFolders());
  ASSERT_FALSE(candidatos.empty());
  EXPECT_EQ(TPythonEngine::RuntimeName(), candidatos.front());
  const std::string arquivo = std::filesystem::path(candidatos.front()).filename().string();
  // libpython3.N.so.1.0 -> "3 N"
  const std::string versao = arquivo.substr(9, arquivo.size() - 9 - 7);
  EXPECT_EQ(Traces(), std::vector<std::string>{"\r\n3 " + versao.substr(2)});
}
