// Cost of recording a run in the run history: a run of a thousand cheap SQL actions (a
// one-row UPDATE on a local SQLite file each) with and without the history, and the same
// for a thousand control actions (set variable), where only the recorder's own bookkeeping
// is left to measure.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TestProcessos.h"
#include "actions/ubExecutarAcoes.h"
#include "base/ubIntegrador.h"
#include "db/uDatabase.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"
#include "execucao/ubGravadorHistorico.h"
#include "TestServices.h"

using namespace vc;
namespace fs = std::filesystem;

namespace {

constexpr int Acoes = 1000;
constexpr int Rodadas = 15;

std::unique_ptr<TProcessoExecutavel> Processo(bool ASql, const std::string& ABanco) {
  test::TProcessoTeste b("Bench");
  b.SemEmail();
  for (int i = 0; i < Acoes; ++i) {
    if (ASql)
      b.Sql(1, TExecutarSqlTipo::estUpdate,
            "UPDATE T SET N = N + 1 WHERE ID = " + std::to_string(i % 10));
    else
      b.SetarVariavel("X", "abc");
  }
  auto p = b.Criar<TProcessoExecutavel>();
  p->SetConnectionFactory([ABanco](std::int64_t) {
    auto c = TDbConnection::OpenSQLite("DriverID=SQLite;Database=" + ABanco);
    c->ExecSQL("PRAGMA journal_mode = WAL");
    c->ExecSQL("PRAGMA synchronous = NORMAL");
    return c;
  });
  return p;
}

// Seconds of one run, recorded or not (opening the history and writing it included).
double Rodar(bool ASql, bool AHistorico, const std::string& ABanco) {
  auto p = Processo(ASql, ABanco);
  TProcessoManager m(p.get());
  m.SetServicos(vc::TServicosExecucao{{}, {}, {}, vc::CorposAcoes()});
  const auto t = std::chrono::steady_clock::now();
  if (AHistorico) {
    TGravadorHistorico h(*p, TOrigemExecucao::oeLinhaComando);
    h.Acompanhar(m);
    p->Executar(m);
    h.Concluir(m, 0);
  } else {
    p->Executar(m);
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  if (m.ErrorCode() != 0) std::fprintf(stderr, "falhou: %s\n", m.ErrorMessage().c_str());
  return s;
}

void Medir(const char* ANome, bool ASql, const std::string& ABanco) {
  std::vector<double> com, sem;
  Rodar(ASql, true, ABanco);          // warm-up: files created, caches filled
  for (int i = 0; i < Rodadas; ++i) { // alternated, so that drift hits both alike
    sem.push_back(Rodar(ASql, false, ABanco));
    com.push_back(Rodar(ASql, true, ABanco));
  }
  const double s = vc::test::Mediana(sem), c = vc::test::Mediana(com);
  std::printf("%-28s without %8.2f ms   with %8.2f ms   ratio %.4f (%+.2f %%)   %.0f ns/action\n",
              ANome, s * 1e3, c * 1e3, c / s, (c / s - 1) * 100, (c - s) * 1e9 / Acoes);
}

} // namespace

int main() {
  GLogLevel = TLogLevel::llOff;
  const fs::path pasta =
      fs::temp_directory_path() / ("vc-bench-historico-" + std::to_string(getpid()));
  fs::create_directories(pasta);
  fs::current_path(pasta);
  const std::string banco = (pasta / "dados.db").string();
  {
    auto c = TDbConnection::OpenSQLite("DriverID=SQLite;Database=" + banco);
    c->ExecSQL("PRAGMA journal_mode = WAL");
    c->ExecSQL("CREATE TABLE T (ID INTEGER PRIMARY KEY, N INTEGER)");
    for (int i = 0; i < 10; ++i)
      c->ExecSQL("INSERT INTO T VALUES (" + std::to_string(i) + ", 0)");
  }
  std::printf("%d actions per run, median of %d runs each; history in %s\n", Acoes, Rodadas,
              THistoricoBanco::ArquivoHistorico);
  Medir("SQL update (target <= +2 %)", true, banco);
  Medir("set variable (bookkeeping)", false, banco);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(pasta);
  return 0;
}
