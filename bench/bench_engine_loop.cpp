// Cost of one executed action in a long loop of control actions with substitutions,
// against a plain C++ loop doing the same variable work.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "TestProcessos.h"
#include "actions/ubExecutarAcoes.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"

using namespace vc;

namespace {

constexpr int Voltas = 1000000;
constexpr int AcoesPorVolta = 3;

double Segundos(std::chrono::steady_clock::time_point AInicio) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AInicio).count();
}

// Set variable, log, log: the body of each loop.
void Corpo(test::TProcessoTeste& p, const char* AVar, const char* AMsg1, const char* AMsg2) {
  p.SetarVariavel(AVar, "abc")
      .Log(TAcaoLogLevel::allTrace, AMsg1)
      .Log(TAcaoLogLevel::allDebug, AMsg2);
}

// An integer loop of Voltas iterations over set variable, log, log.
double ProcessoInteiro() {
  test::TProcessoTeste b("Bench");
  b.SemEmail().Acao<TProcessoAcaoInicioLoop>([](auto& a) {
    a.SetTipoDado(TLoopTipoDado::ltdInteiro);
    a.SetVariavelInicio("N");
    a.SetValorFim(Voltas);
  });
  Corpo(b, "X", "valor %X% do processo %PNOME%", "fim %X%");
  auto p = b.Acao<TProcessoAcaoFimLoop>().Criar<TProcessoExecutavel>();
  TProcessoManager m(p.get());
  m.SetServicos(vc::TServicosExecucao{{}, {}, {}, vc::CorposAcoes()});
  m.SetVariavel("N", "0");
  const auto t = std::chrono::steady_clock::now();
  p->Executar(m);
  const double s = Segundos(t);
  if (m.ErrorCode() != 0) std::fprintf(stderr, "falhou: %s\n", m.ErrorMessage().c_str());
  return s;
}

// A for-each over Voltas elements with the same body reading the element.
double ProcessoForEach() {
  test::TProcessoTeste b("Bench");
  b.SemEmail().Acao<TProcessoAcaoInicioForEach>([](auto& a) {
    a.SetVariavel("L");
    a.SetVariavelLoop("E");
  });
  Corpo(b, "X", "elemento %E% do processo %PNOME%", "%E%/%X%");
  auto p = b.Acao<TProcessoAcaoFimForEach>().Criar<TProcessoExecutavel>();
  TProcessoManager m(p.get());
  m.SetServicos(vc::TServicosExecucao{{}, {}, {}, vc::CorposAcoes()});
  std::vector<std::string> itens;
  itens.reserve(Voltas);
  for (int i = 0; i < Voltas; ++i)
    itens.push_back("item" + std::to_string(i));
  m.SetArrayVariavel("L", std::move(itens));
  const auto t = std::chrono::steady_clock::now();
  p->Executar(m);
  const double s = Segundos(t);
  if (m.ErrorCode() != 0) std::fprintf(stderr, "falhou: %s\n", m.ErrorMessage().c_str());
  return s;
}

// The same variable work written directly: a map of variables, the values looked up and
// the two texts built per iteration.
double Referencia(bool AForEach) {
  std::unordered_map<std::string, std::string> vars;
  std::vector<std::string> itens;
  if (AForEach)
    for (int i = 0; i < Voltas; ++i)
      itens.push_back("item" + std::to_string(i));
  const std::string nome = "Bench";
  const auto t = std::chrono::steady_clock::now();
  for (int i = 0; i < Voltas; ++i) {
    if (AForEach) vars["E"] = itens[static_cast<size_t>(i)];
    vars["X"] = "abc";
    std::string a = AForEach ? "elemento " + vars.find("E")->second + " do processo " + nome
                             : "valor " + vars.find("X")->second + " do processo " + nome;
    std::string b = AForEach ? vars.find("E")->second + "/" + vars.find("X")->second
                             : "fim " + vars.find("X")->second;
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  return Segundos(t);
}

void Relata(const char* ANome, double AMotor, double AReferencia) {
  const double passos = static_cast<double>(Voltas) * AcoesPorVolta;
  const double motor = AMotor * 1e9 / passos, ref = AReferencia * 1e9 / passos;
  std::printf("%-9s %9.1f ns/action   plain C++ %6.1f ns/step   ratio %5.1fx   %s\n", ANome, motor,
              ref, motor / ref, motor < 1000 ? "(< 1 us target met)" : "(OVER 1 us target)");
}

} // namespace

int main() {
  GLogLevel = TLogLevel::llOff; // the log lines are built but not written
  std::printf("%d iterations x %d control actions (set variable, log, log) with substitutions\n",
              Voltas, AcoesPorVolta);
  Relata("integer", ProcessoInteiro(), Referencia(false));
  Relata("for-each", ProcessoForEach(), Referencia(true));
  return 0;
}
