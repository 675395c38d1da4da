/*
 * Runs whole processes through the executor and checks what they visit and the errors they report.
 * TRunRegistro adds helpers that append loop, for-each and set-variable actions. Registra appends
 * a test action that expands %VAR% references with the log action's SubstituirVariaveis and stores
 * the result in Saida, so each test reads the order of visits as a list of strings. The tests
 * cover how loop and for-each blocks nest and pair up, date loops across month ends and relative
 * to today, the messages that stop a run with code -1, logging, and the rule that an insert or a
 * CSV consumer must follow a select.
 */
#include <gtest/gtest.h>

#include "engine_support.h"

using namespace vc;
using vc::test::TAcaoTeste;
using vc::test::TLogCapture;
using vc::test::TRun;

namespace {

// The same message is expected when a loop or a for-each has no end of its own kind.
const char* const FaltaFim =
    "Inicio de loop inválido, falta a ação de fim de loop. Revise o cadastro do processo.";

// A run whose "Registra" actions write their substituted text into Saida.
struct TRunRegistro : TRun {
  std::vector<std::string> Saida;
  void Registra(std::string AModelo) {
    // AModelo is captured by value because the action runs later, in Executar, after the argument
    // is gone.
    Processo.Acoes().push_back(std::make_unique<TAcaoTeste>([this, AModelo](TProcessoManager& m) {
      Saida.push_back(TProcessoAcaoLog().SubstituirVariaveis(AModelo, m));
    }));
  }
  // From a start of 0 and an end of 2 the body runs twice, so the end value is not visited; an
  // equal start and end is an error.
  TProcessoAcaoInicioLoop& LoopInteiro(const std::string& AVar, int AFim) {
    auto& l = Add<TProcessoAcaoInicioLoop>();
    l.SetTipoDado(TLoopTipoDado::ltdInteiro);
    l.SetVariavelInicio(AVar);
    l.SetValorFim(AFim);
    return l;
  }
  // AConstante is used only by a constant end, and AVar only names the start variable of a
  // variable start.
  TProcessoAcaoInicioLoop& LoopData(TDataInicio AInicio, TDataFim AFim, TDataIncremento AInc,
                                    int AConstante = 0, const std::string& AVar = "") {
    auto& l = Add<TProcessoAcaoInicioLoop>();
    l.SetTipoDado(TLoopTipoDado::ltdData);
    l.SetDataInicio(AInicio);
    l.SetDataFim(AFim);
    l.SetDataIncremento(AInc);
    l.SetConstanteFim(AConstante);
    l.SetVariavelInicio(AVar);
    return l;
  }
  void ForEach(const std::string& AVar, const std::string& ALoop) {
    auto& f = Add<TProcessoAcaoInicioForEach>();
    f.SetVariavel(AVar);
    f.SetVariavelLoop(ALoop);
  }
  void Set(const std::string& AVar, const std::string& AValor, bool ASeVazio = false) {
    auto& s = Add<TProcessoAcaoSetVariavel>();
    s.SetVariavel(AVar);
    s.SetValor(AValor);
    s.SetSomenteSeVazio(ASeVazio);
  }
};

using V = std::vector<std::string>;

// Gives today shifted by ADias in yyyymmdd, the form in which %DTLOOP% appears in Saida.
std::string Hoje(int ADias = 0) { return FormatDateTime("yyyymmdd", IncDay(Date(), ADias)); }

} // namespace

TEST(ProcessoExecutavel, EmptyProcessSucceeds) {
  TLogCapture log;
  TRun run;
  run.Executar();
  EXPECT_EQ(run.M().ErrorCode(), 0);
  EXPECT_EQ(run.M().ErrorMessage(), "");
  EXPECT_GE(log.Conta("[DEBUG]: Executando."), 1);
}

TEST(ProcessoExecutavel, AFailingActionStopsTheRun) {
  TLogCapture log;
  TRunRegistro run;
  run.Processo.SetNome("FalhaNaSegunda");
  run.Registra("1");
  // The unknown variable in this log action fails the run after the first Registra, so "3" is
  // never written.
  run.Add<TProcessoAcaoLog>().SetMensagem("%NADA_SEGUNDA%");
  run.Registra("3");
  run.Executar();
  EXPECT_EQ(run.Saida, V{"1"});
  EXPECT_EQ(run.M().ErrorCode(), -1);
  EXPECT_EQ(run.M().ErrorMessage(), "Variável 'NADA_SEGUNDA' desconhecida.");
  EXPECT_EQ(log.Conta("[ERROR]: Variável 'NADA_SEGUNDA' desconhecida."), 1);
  // The process name set above appears in the INFO line that reports the failure.
  EXPECT_EQ(log.Conta("[INFO]: Erro no procedimento FalhaNaSegunda."), 1);
}

TEST(ProcessoExecutavel, ProcessMarkedTransacaoIsRefused) {
  TRunRegistro run;
  // A transaction process makes Executar throw instead of setting an error code: no action runs
  // and ErrorCode stays 0.
  run.Processo.SetTransacao(true);
  run.Registra("nunca");
  try {
    run.Executar();
    FAIL() << "no error";
  } catch (const EProcessoExecutavel& e) {
    EXPECT_EQ(e.Message(), "Executar em transação não implementado!");
  }
  EXPECT_TRUE(run.Saida.empty());
  EXPECT_EQ(run.M().ErrorCode(), 0);
}

TEST(ProcessoExecutavel, NestedLoopsAndForEach) {
  TRunRegistro run;
  run.M().SetVariavel("N", "0");
  run.M().SetArrayVariavel("L", {"a", "b", "c"});
  run.LoopInteiro("N", 2);
  run.Registra("volta");
  run.ForEach("L[1]", "E"); // the index in brackets is not used
  run.Registra("%E%");
  run.Add<TProcessoAcaoFimForEach>();
  run.Add<TProcessoAcaoFimLoop>();
  // After the for-each ends, E keeps its last element, "c".
  run.Registra("fim %E%");
  run.Executar();
  EXPECT_EQ(run.M().ErrorMessage(), "");
  EXPECT_EQ(run.Saida, (V{"volta", "a", "b", "c", "volta", "a", "b", "c", "fim c"}));
}

TEST(ProcessoExecutavel, LoopWhileVariableNotEmptyAndEmptyArray) {
  TRunRegistro run;
  run.M().SetArrayVariavel("VAZIO", {});
  run.M().SetVariavel("X", "x");
  // With no data type set, the loop repeats while X is not empty. The body empties X, and the
  // for-each over the empty array runs zero times, so the end marker exits after one pass.
  run.Add<TProcessoAcaoInicioLoop>().SetVariavelInicio("X");
  run.Registra("%X%");
  run.Set("X", "");
  run.ForEach("VAZIO", "E");
  run.Registra("nunca");
  run.Add<TProcessoAcaoFimForEach>();
  run.Add<TProcessoAcaoFimLoop>();
  run.Registra("depois");
  run.Executar();
  EXPECT_EQ(run.M().ErrorMessage(), "");
  EXPECT_EQ(run.Saida, (V{"x", "depois"}));
}

TEST(ProcessoExecutavel, DateLoopByMonthOverLeapYearMonthEnds) {
  struct Caso {
    const char* inicio;
    V visitas;
  };
  // Month steps start from the clamped date (Jan 31, Feb 29, Mar 29, Apr 29) and the end is start
  // plus 3 months, itself excluded. Jan 31 ends on Apr 30, so Apr 29 is still visited; Jan 15 ends
  // on Apr 15, giving three visits. D follows DTLOOP on each pass.
  const Caso casos[] = {
      {"20240131",
       {"20240131 20240131", "20240229 20240229", "20240329 20240329", "20240429 20240429"}},
      {"20240115", {"20240115 20240115", "20240215 20240215", "20240315 20240315"}},
  };
  for (const auto& c : casos) {
    TRunRegistro run;
    run.M().SetVariavel("D", c.inicio);
    run.LoopData(TDataInicio::diVariavel, TDataFim::dfConstante, TDataIncremento::diMes, 3, "D");
    run.Registra("%DTLOOP% %D%");
    run.Add<TProcessoAcaoFimLoop>();
    run.Executar();
    EXPECT_EQ(run.M().ErrorMessage(), "");
    EXPECT_EQ(run.Saida, c.visitas) << c.inicio;
  }
}

TEST(ProcessoExecutavel, DateLoopsRelativeToToday) {
  struct Caso {
    TDataInicio inicio;
    TDataFim fim;
    int constante;
    V visitas;
  };
  for (int tentativa = 0;; ++tentativa) {
    const std::string dia = Hoje();
    // The end date is excluded: yesterday to today visits yesterday only, and a constant of 3 from
    // yesterday visits three days.
    const Caso casos[] = {
        {TDataInicio::diOntem, TDataFim::dfHoje, 0, {Hoje(-1)}},
        {TDataInicio::diHoje, TDataFim::dfConstante, 1, {Hoje()}},
        {TDataInicio::diOntem, TDataFim::dfConstante, 3, {Hoje(-1), Hoje(), Hoje(1)}},
    };
    std::vector<V> saidas;
    std::string erros;
    for (const auto& c : casos) {
      TRunRegistro run;
      run.LoopData(c.inicio, c.fim, TDataIncremento::diDia, c.constante);
      run.Registra("%DTLOOP%");
      run.Add<TProcessoAcaoFimLoop>();
      run.Executar();
      erros += run.M().ErrorMessage();
      saidas.push_back(run.Saida);
    }
    // Midnight between the expected and the visited dates: once more, on the new day.
    if (Hoje() != dia && tentativa == 0) continue;
    EXPECT_EQ(erros, "");
    for (size_t i = 0; i < saidas.size(); ++i)
      EXPECT_EQ(saidas[i], casos[i].visitas);
    break;
  }
}

TEST(ProcessoExecutavel, NestedDateLoopsShareDtloop) {
  TRunRegistro run;
  run.M().SetVariavel("D", "20240228");
  run.LoopData(TDataInicio::diVariavel, TDataFim::dfConstante, TDataIncremento::diDia, 2, "D");
  // The inner loop starts from DTLOOP, the outer loop's current date. The outer loop runs from Feb
  // 28 to Mar 1; its first pass runs the inner loop over Feb 28 and 29, and the inner test that
  // fails leaves DTLOOP at Mar 1. The outer loop then moves on to Feb 29, and the inner loop runs
  // over Feb 29 and Mar 1, leaving DTLOOP at Mar 2.
  run.LoopData(TDataInicio::diVariavel, TDataFim::dfConstante, TDataIncremento::diDia, 2, "DTLOOP");
  run.Registra("in %DTLOOP%");
  run.Add<TProcessoAcaoFimLoop>();
  run.Registra("out %DTLOOP%");
  run.Add<TProcessoAcaoFimLoop>();
  run.Executar();
  EXPECT_EQ(run.M().ErrorMessage(), "");
  // The condition sets the loop date before every test, the failing one included.
  EXPECT_EQ(run.Saida, (V{"in 20240228", "in 20240229", "out 20240301", "in 20240229",
                          "in 20240301", "out 20240302"}));
  // The outer loop's own failing test, on reaching Mar 1, is the last write to DTLOOP.
  EXPECT_EQ(FormatDateTime("yyyymmdd", run.M().DataLoop()), "20240301");
}

TEST(ProcessoExecutavel, FailureMessages) {
  struct Caso {
    const char* nome;
    std::function<void(TRunRegistro&)> montar;
    const char* erro;
  };
  const Caso casos[] = {
      {"loop sem fim",
       [](TRunRegistro& r) {
         r.M().SetVariavel("N", "0");
         r.LoopInteiro("N", 3);
         r.Add<TProcessoAcaoFimForEach>(); // the other family does not close it
       },
       FaltaFim},
      {"foreach sem fim",
       [](TRunRegistro& r) {
         r.ForEach("NAO_ARRAY", "E");
         r.Add<TProcessoAcaoFimLoop>();
       },
       FaltaFim},
      {"loop interno fecha o primeiro fim",
       [](TRunRegistro& r) {
         r.M().SetVariavel("N", "0");
         r.LoopInteiro("N", 1);
         r.LoopInteiro("N", 1);
         r.Add<TProcessoAcaoFimLoop>();
       },
       FaltaFim},
      {"inteiro invalido",
       [](TRunRegistro& r) {
         r.M().SetVariavel("N", "1a");
         r.LoopInteiro("N", 3);
         r.Add<TProcessoAcaoFimLoop>();
       },
       "Valor da variável do loop não é inteiro."},
      {"inteiro sem voltas",
       [](TRunRegistro& r) {
         r.M().SetVariavel("N", "5");
         r.LoopInteiro("N", 5);
         r.Add<TProcessoAcaoFimLoop>();
       },
       "O valor inicial é menor ou igual ao valor final, revise o cadastro do processo."},
      {"variavel do loop inexistente",
       [](TRunRegistro& r) {
         r.Add<TProcessoAcaoInicioLoop>().SetVariavelInicio("SUMIU");
         r.Add<TProcessoAcaoFimLoop>();
       },
       "Variável 'SUMIU' desconhecida."},
      {"data final antes",
       [](TRunRegistro& r) {
         r.LoopData(TDataInicio::diHoje, TDataFim::dfOntem, TDataIncremento::diDia);
         r.Add<TProcessoAcaoFimLoop>();
       },
       "A data inicial é menor ou igual a data final, revise o cadastro do processo."},
      {"constante zero",
       [](TRunRegistro& r) {
         // A constant of zero months makes the end equal to the start, which is refused like an
         // end before the start.
         r.LoopData(TDataInicio::diHoje, TDataFim::dfConstante, TDataIncremento::diMes, 0);
         r.Add<TProcessoAcaoFimLoop>();
       },
       "A data inicial é menor ou igual a data final, revise o cadastro do processo."},
      {"data sem incremento",
       [](TRunRegistro& r) {
         // Step 5 is unknown, so ProximaData returns the same date and the loop would never move;
         // the run stops with this message instead.
         r.LoopData(TDataInicio::diHoje, TDataFim::dfUltimoDiaProximoAno,
                    static_cast<TDataIncremento>(5));
         r.Add<TProcessoAcaoFimLoop>();
       },
       "Não houve incremento na data, revise o cadastro do processo."},
      {"data da variavel invalida",
       [](TRunRegistro& r) {
         // A year alone is not a yyyymmdd date.
         r.M().SetVariavel("D", "2024");
         r.LoopData(TDataInicio::diVariavel, TDataFim::dfConstante, TDataIncremento::diDia, 1, "D");
         r.Add<TProcessoAcaoFimLoop>();
       },
       "Variável 'D' desconhecida ou de tipo diferente de TDate [YYYYMMDD]."},
      {"foreach sem array",
       [](TRunRegistro& r) {
         r.M().SetVariavel("X", "1");
         // The index in brackets is ignored, so this names the plain variable X, which holds no
         // array.
         r.ForEach("X[0]", "E");
         r.Add<TProcessoAcaoFimForEach>();
       },
       "Variável X não é um array válido."},
      {"foreach alterado",
       [](TRunRegistro& r) {
         r.M().SetArrayVariavel("L", {"a", "b"});
         r.ForEach("L", "E");
         // The body replaces the array being walked, which the for-each end detects.
         r.Set("L", "agora simples");
         r.Add<TProcessoAcaoFimForEach>();
       },
       "O valor da variável do foreach não pode ser alterado durante a sua execução."},
  };
  for (const auto& c : casos) {
    TRunRegistro run;
    c.montar(run);
    run.Registra("depois");
    run.Executar();
    EXPECT_EQ(run.M().ErrorCode(), -1) << c.nome;
    EXPECT_EQ(run.M().ErrorMessage(), c.erro) << c.nome;
    // Each failure stops the run before the trailing Registra writes anything.
    EXPECT_TRUE(run.Saida.empty()) << c.nome;
  }
}

TEST(ProcessoExecutavel, CrossedBlocksRunPastTheForEachEnd) {
  TRunRegistro run;
  run.M().SetArrayVariavel("L", {"a"});
  run.M().SetVariavel("X", "x");
  run.ForEach("L", "E");
  run.Add<TProcessoAcaoInicioLoop>().SetVariavelInicio("X");
  run.Registra("corpo %X%");
  run.Add<TProcessoAcaoFimForEach>();
  run.Set("X", "");
  run.Add<TProcessoAcaoFimLoop>();
  run.Registra("depois");
  run.Executar();
  // The loop's body walks over the for-each end; the for-each walk then never meets its
  // end marker again and stops at the end of the list.
  EXPECT_EQ(run.Saida, (V{"corpo x", "depois"}));
  // "depois" runs before the missing end is reported, so here actions after the crossed blocks
  // still run even though the run ends with an error.
  EXPECT_EQ(run.M().ErrorMessage(), FaltaFim);
}

TEST(ProcessoExecutavel, ConsumersAreNeverRunByTheExecutor) {
  TRunRegistro run;
  run.Add<TProcessoAcaoExecutarSQL>().SetExecutarSqlTipo(TExecutarSqlTipo::estInsert);
  run.Add<TProcessoAcaoTransmitir>().SetTransmitirConteudo(TTransmitirConteudo::ttCsv);
  run.Add<TProcessoAcaoEnviarEmail>().SetConteudo(TEnviarEmailConteudo::eecCsv);
  run.Registra("ok");
  // This action's EProcessoAcao ends the run, and its text becomes the error message; together
  // with "ok" it shows the run went past the three consumers without running them.
  run.Processo.Acoes().push_back(
      std::make_unique<TAcaoTeste>([](TProcessoManager&) { throw EProcessoAcao("fim"); }));
  run.Executar();
  EXPECT_EQ(run.Saida, V{"ok"});
  EXPECT_EQ(run.M().ErrorMessage(), "fim");
}

TEST(ProcessoExecutavel, SetVariavelAndLogActions) {
  TLogCapture log(TLogLevel::llInfo);
  TRunRegistro run;
  run.M().SetVariavel("CHEIA", "abc");
  run.M().SetVariavel("VAZIA", "");
  run.M().SetArrayVariavel("ARR", {"a"});
  // Only-if-empty keeps "abc" in CHEIA and fills VAZIA. NOVA did not exist and gets "%X%" as
  // written: X is never defined, yet the run does not fail, and reading NOVA later does not expand
  // it again.
  run.Set("CHEIA", "novo", true);
  run.Set("VAZIA", "novo", true);
  run.Set("NOVA", "%X%", true);
  // Setting plain text on an array variable replaces it, so ARR is no longer an array.
  run.Set("ARR", "plana");
  auto& info = run.Add<TProcessoAcaoLog>();
  info.SetLogLevel(TAcaoLogLevel::allInfo);
  // %PNOME% expands to the process name, "Teste", in the logged line.
  info.SetMensagem("Log %PNOME% %NOVA% acao-info");
  // The debug action's text must not reach a capture set to INFO.
  auto& debug = run.Add<TProcessoAcaoLog>();
  debug.SetLogLevel(TAcaoLogLevel::allDebug);
  debug.SetMensagem("acao-debug");
  run.Registra("%CHEIA% %VAZIA% %NOVA% %ARR%");
  run.Executar();
  EXPECT_EQ(run.M().ErrorMessage(), "");
  EXPECT_EQ(run.Saida, V{"abc novo %X% plana"});
  EXPECT_FALSE(run.M().HasArrayVariavel("ARR"));
  EXPECT_EQ(log.Conta("[INFO]: Log Teste %X% acao-info"), 1);
  for (const auto& l : log.Linhas())
    EXPECT_EQ(l.find("acao-debug"), std::string::npos);
}

TEST(ProcessoExecutavel, GetProximaAcao) {
  TRun run;
  std::vector<TProcessoAcao*> vistas;
  // Each action records the action after the one running, which is null for the last.
  for (int i = 0; i < 2; ++i)
    run.Processo.Acoes().push_back(std::make_unique<TAcaoTeste>(
        [&](TProcessoManager& m) { vistas.push_back(m.GetProximaAcao()); }));
  run.Executar();
  EXPECT_EQ(vistas, (std::vector<TProcessoAcao*>{run.Processo.Acoes()[1].get(), nullptr}));
}

// An insert without a select just before it never runs: the run goes on to its end and the
// log says so once, naming the action, though a loop passes it three times.
TEST(ProcessoExecutavel, AnActionWithoutItsSelectIsToldOnce) {
  TLogCapture log(TLogLevel::llWarn);
  TRun run;
  run.M().SetVariavel("N", "0");
  auto& loop = run.Add<TProcessoAcaoInicioLoop>();
  loop.SetTipoDado(TLoopTipoDado::ltdInteiro);
  loop.SetVariavelInicio("N");
  loop.SetValorFim(3);
  auto& insert = run.Add<TProcessoAcaoExecutarSQL>();
  insert.SetExecutarSqlTipo(TExecutarSqlTipo::estInsert);
  insert.SetSql("INSERT INTO T VALUES (:N)");
  run.Add<TProcessoAcaoFimLoop>();
  run.Executar();

  EXPECT_EQ(run.M().ErrorCode(), 0) << run.M().ErrorMessage();
  // Only WARN lines count; the loop passes the insert three times and the test expects one
  // warning.
  std::vector<std::string> avisos;
  for (const auto& l : log.Linhas())
    if (l.find("[WARN]") != std::string::npos) avisos.push_back(l);
  ASSERT_EQ(avisos.size(), 1u);
  // The action is named by its place among all actions, counting from 1: second of three.
  EXPECT_NE(avisos[0].find("Ação 2/3 (Executar SQL - "), std::string::npos) << avisos[0];
  EXPECT_NE(avisos[0].find("INSERT INTO T VALUES (:N)"), std::string::npos) << avisos[0];
  EXPECT_NE(avisos[0].find("não executada: não há um Select logo antes dela."), std::string::npos);
}

// The order rule the editor and the JSON import share: the first misplaced action and its
// message, by kind.
TEST(ProcessoOrdem, AnActionFedByASelectMustFollowOne) {
  auto sql = [](TExecutarSqlTipo ATipo) {
    auto a = std::make_unique<TProcessoAcaoExecutarSQL>();
    a->SetExecutarSqlTipo(ATipo);
    return a;
  };
  auto transmitir = [](TTransmitirConteudo AConteudo) {
    auto a = std::make_unique<TProcessoAcaoTransmitir>();
    a->SetTransmitirConteudo(AConteudo);
    return a;
  };
  auto email = [](TEnviarEmailConteudo AConteudo) {
    auto a = std::make_unique<TProcessoAcaoEnviarEmail>();
    a->SetConteudo(AConteudo);
    return a;
  };
  const char* const insercao = "Antes de um processo de inserção deve haver um processo de "
                               "consulta.";
  const char* const csv = "Antes de um processo de transmissão de CSV deve haver um processo de "
                          "consulta.";
  const char* const anexo = "Antes de um processo de envio de email com CSV deve haver um "
                            "processo de consulta.";
  struct TCaso {
    const char* Nome;
    std::function<TProcessoAcaoList()> Acoes;
    int Posicao; // -1: in order
    const char* Mensagem;
  };
  // Moves each action into a list in argument order, since unique_ptr can only be moved.
  auto lista = [](auto... AAcoes) {
    TProcessoAcaoList l;
    (l.push_back(std::move(AAcoes)), ...);
    return l;
  };
  // Posicao is the zero-based index of the first misplaced action, or -1 when the order holds. The
  // cases show that a select into JSON does not feed an insert and that the select must come right
  // before the action it feeds.
  const std::vector<TCaso> casos = {
      {"select then insert",
       [&] { return lista(sql(TExecutarSqlTipo::estSelect), sql(TExecutarSqlTipo::estInsert)); },
       -1, ""},
      {"insert first", [&] { return lista(sql(TExecutarSqlTipo::estInsert)); }, 0, insercao},
      {"after a select into JSON",
       [&] {
         return lista(sql(TExecutarSqlTipo::estSelectJSON), sql(TExecutarSqlTipo::estInsert));
       },
       1, insercao},
      {"a select two places before",
       [&] {
         return lista(sql(TExecutarSqlTipo::estSelect), sql(TExecutarSqlTipo::estInsert),
                      transmitir(TTransmitirConteudo::ttCsv));
       },
       2, csv},
      {"CSV after an update",
       [&] {
         return lista(sql(TExecutarSqlTipo::estUpdate), transmitir(TTransmitirConteudo::ttCsv));
       },
       1, csv},
      {"e-mail with CSV first", [&] { return lista(email(TEnviarEmailConteudo::eecCsv)); }, 0,
       anexo},
      {"first of two faults",
       [&] { return lista(email(TEnviarEmailConteudo::eecCsv), sql(TExecutarSqlTipo::estInsert)); },
       0, anexo},
      {"JSON and files need no select",
       [&] {
         return lista(transmitir(TTransmitirConteudo::ttJson),
                      transmitir(TTransmitirConteudo::ttFile),
                      email(TEnviarEmailConteudo::eecArquivo), sql(TExecutarSqlTipo::estUpdate));
       },
       -1, ""},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TProcesso processo;
    // Acoes builds a new list on each call because the cases are const and a list of unique_ptr
    // cannot be copied out of them.
    processo.SetAcoes(caso.Acoes());
    const auto erro = processo.VerificarOrdem();
    // VerificarOrdem returns nothing when the order holds, and otherwise the position and message
    // of the first fault.
    if (caso.Posicao < 0) {
      EXPECT_FALSE(erro) << erro->Mensagem;
      continue;
    }
    ASSERT_TRUE(erro);
    EXPECT_EQ(erro->Posicao, static_cast<size_t>(caso.Posicao));
    EXPECT_EQ(erro->Mensagem, caso.Mensagem);
  }
}
