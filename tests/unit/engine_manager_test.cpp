/*
 * Tests TProcessoManager, the object that carries a run's state. They cover the constructor's
 * class check, a variable store where each name is either plain or an array, and the lookup of
 * built-in names such as PNOME and DTLOOP with an optional format after a bar. They also cover
 * parsing of indexed names, the transaction nesting counter, binding variables to query
 * parameters, and logging at a chosen level. Most tests get their manager from TRun. The Erro
 * helper turns an expected exception into its message so that cases compare as strings.
 */
#include <gtest/gtest.h>

#include "base/uDateUtils.h"
#include "engine_support.h"

using namespace vc;
using vc::test::TLogCapture;
using vc::test::TRun;

namespace {

// Returns the message of a thrown Exception, or the marker "(sem erro)" when nothing is thrown;
// other exception types pass through uncaught and fail the test.
std::string Erro(const std::function<void()>& AAcao) {
  try {
    AAcao();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(sem erro)";
}

// Derives from TProcessoExecutavel to show that the constructor accepts only that exact class and
// rejects subclasses.
class TSubclasse : public TProcessoExecutavel {};

} // namespace

TEST(ProcessoManager, CreateTakesExactlyARunnableProcess) {
  const std::string msg = "TProcessoManager.Create(_AProcesso.Class <> TProcessoExecutavel)";
  TProcesso simples;
  TSubclasse sub;
  // A plain TProcesso, a subclass and a null pointer all get this same message.
  EXPECT_EQ(Erro([&] { TProcessoManager m(&simples); }), msg);
  EXPECT_EQ(Erro([&] { TProcessoManager m(&sub); }), msg);
  EXPECT_EQ(Erro([&] { TProcessoManager m(nullptr); }), msg);
  TProcessoExecutavel exec;
  exec.SetNome("N");
  TProcessoManager m(&exec);
  EXPECT_EQ(m.NomeProcesso(), "N");
  EXPECT_EQ(m.ErrorCode(), 0);
  EXPECT_EQ(m.DataLoop(), 0);
}

TEST(ProcessoManager, ANameIsPlainOrArrayNeverBoth) {
  TRun run;
  TProcessoManager& m = run.M();
  std::string v;
  // Writing one kind under a name removes the other kind. The array add here drops the plain "A",
  // and GetVariavel on an array name returns its first element.
  m.SetVariavel("A", "1");
  m.SetArrayVariavelAdd("A", "x");
  EXPECT_FALSE(m.HasVariavel("A"));
  EXPECT_TRUE(m.HasArrayVariavel("A"));
  EXPECT_EQ(m.GetArrayVariavelLength("A"), 1);
  ASSERT_TRUE(m.GetVariavel("A", v));
  EXPECT_EQ(v, "x");
  m.SetVariavel("A", "2");
  EXPECT_FALSE(m.HasArrayVariavel("A"));
  EXPECT_EQ(m.GetArrayVariavelLength("A"), -1); // a plain variable is no array
  m.SetArrayVariavel("A", {"a", "b", "c"});
  EXPECT_FALSE(m.HasVariavel("A"));
  // An array reads as its elements joined with ", ".
  EXPECT_EQ(m.GetValorVariavel("A"), "a, b, c");
  ASSERT_TRUE(m.GetArrayVariavel("A", 2, v));
  EXPECT_EQ(v, "c");
  // Indexes are zero-based; an index past the end, a negative index and an unknown name all return
  // false.
  EXPECT_FALSE(m.GetArrayVariavel("A", 3, v));
  EXPECT_FALSE(m.GetArrayVariavel("A", -1, v));
  EXPECT_FALSE(m.GetArrayVariavel("Z", 0, v));
  // An empty array still exists: it reads as "" and its text lookup succeeds.
  m.SetArrayVariavel("E", {});
  EXPECT_EQ(m.GetValorVariavel("E"), "");
  EXPECT_TRUE(m.GetArrayVariavelText("E", v));
  EXPECT_FALSE(m.GetArrayVariavelText("Z", v));
  // A failed GetVariavel clears the output string instead of leaving its old value.
  v = "lixo";
  EXPECT_FALSE(m.GetVariavel("Z", v));
  EXPECT_EQ(v, "");
  EXPECT_FALSE(m.HasVariavel("a")); // names are exact
}

TEST(ProcessoManager, GetValorVariavel) {
  TRun run;
  TProcessoManager& m = run.M();
  m.SetVariavel("A", "va");
  // These variables share names with built-ins to show that PNOME and DTLOOP are answered by the
  // run and not by the store; TRun's process is named "Teste".
  m.SetVariavel("PNOME", "sombra");
  m.SetVariavel("DTLOOP", "sombra");
  struct Caso {
    const char* nome;
    const char* valor;
  };
  // The name is trimmed of spaces and tabs, and text after a bar is a format that plain variables
  // ignore. Before SetDataLoop the loop date is 0, which prints as 18991230.
  const Caso antes[] = {{"A", "va"},        {"  A\t", "va"},      {"A|xyz", "va"},
                        {"PNOME", "Teste"}, {" PNOME ", "Teste"}, {"DTLOOP", "18991230"}};
  for (const auto& c : antes)
    EXPECT_EQ(m.GetValorVariavel(c.nome), c.valor) << c.nome;
  m.SetDataLoop(EncodeDate(2024, 1, 31));
  // The format after the bar is applied to the loop date. In "yyyy|mm" only the part before the
  // second bar counts. In "DTLOOP | mm" the name is trimmed but the format keeps its leading
  // space, giving " 01".
  const Caso depois[] = {{"DTLOOP", "20240131"},
                         {"DTLOOP|dd/mm/yyyy", "31-01-2024"},
                         {"DTLOOP|yyyy|mm", "2024"},
                         {"DTLOOP | mm", " 01"}};
  for (const auto& c : depois)
    EXPECT_EQ(m.GetValorVariavel(c.nome), c.valor) << c.nome;
  // The error quotes the trimmed name without its format; an all-blank name quotes an empty name,
  // and lookup is case-sensitive.
  EXPECT_EQ(Erro([&] { m.GetValorVariavel("Q|x"); }), "Variável 'Q' desconhecida.");
  EXPECT_EQ(Erro([&] { m.GetValorVariavel("   "); }), "Variável '' desconhecida.");
  EXPECT_EQ(Erro([&] { m.GetValorVariavel("a"); }), "Variável 'a' desconhecida.");
}

TEST(ProcessoManager, GetValorVariavelAsDateTime) {
  TRun run;
  TProcessoManager& m = run.M();
  m.SetDataLoop(EncodeDate(2023, 5, 6));
  struct Caso {
    const char* valor;
    TDateTime data;
    const char* erro;
  };
  // Only values of exactly eight characters are parsed as YYYYMMDD, so seven or nine characters
  // are rejected outright. An eight-character value that fails to parse gets a line naming the
  // variable, then CRLF and the parse error.
  const Caso casos[] = {
      {"20240229", EncodeDate(2024, 2, 29), nullptr},
      {"20240230", 0,
       "Variável 'D' não está no formato para TDate [YYYYMMDD].\r\n"
       "Invalid argument to date encode."},
      {"2024ab01", 0,
       "Variável 'D' não está no formato para TDate [YYYYMMDD].\r\n"
       "'ab' is not a valid integer value"},
      {"2024013", 0, "Variável 'D' desconhecida ou de tipo diferente de TDate [YYYYMMDD]."},
      {"202401310", 0, "Variável 'D' desconhecida ou de tipo diferente de TDate [YYYYMMDD]."},
  };
  for (const auto& c : casos) {
    m.SetVariavel("D", c.valor);
    if (c.erro)
      EXPECT_EQ(Erro([&] { m.GetValorVariavelAsDateTime(" D "); }), c.erro) << c.valor;
    else
      EXPECT_EQ(m.GetValorVariavelAsDateTime(" D "), c.data) << c.valor;
  }
  // DTLOOP is read straight from the loop date, so its format has no effect here; PNOME is not
  // accepted as a date.
  EXPECT_EQ(m.GetValorVariavelAsDateTime("DTLOOP|dd"), EncodeDate(2023, 5, 6));
  EXPECT_EQ(Erro([&] { m.GetValorVariavelAsDateTime("PNOME"); }), "Variável 'PNOME' desconhecida.");
}

TEST(ProcessoManager, ParseArrayVariavel) {
  TRun run;
  struct Caso {
    const char* texto;
    const char* nome;
    int indice;
  };
  // Index -1 means no index. Only a '[' followed later by ']' yields an index, and text after the
  // ']' is dropped. A ']' before the '[', or a lone '[', leaves the whole text as the name.
  const Caso casos[] = {{"LISTA[2]", "LISTA", 2},    {"LISTA[]", "LISTA", -1},
                        {"LISTA", "LISTA", -1},      {"LISTA[1]resto", "LISTA", 1},
                        {"LISTA]0[", "LISTA]0", -1}, {"L[", "L[", -1}};
  for (const auto& c : casos) {
    std::string nome;
    // Preset to 99 to show that the index is always written, even when there is none.
    std::int32_t indice = 99;
    run.M().ParseArrayVariavel(c.texto, nome, indice);
    EXPECT_EQ(nome, c.nome) << c.texto;
    EXPECT_EQ(indice, c.indice) << c.texto;
  }
  std::string nome;
  std::int32_t indice;
  // A non-numeric index goes to integer conversion, whose error surfaces unchanged.
  EXPECT_EQ(Erro([&] { run.M().ParseArrayVariavel("LISTA[x]", nome, indice); }),
            "'x' is not a valid integer value");
}

TEST(ProcessoManager, TransactionNesting) {
  TRun run;
  TProcessoManager& m = run.M();
  EXPECT_FALSE(m.CommitTransaction()); // nothing open: stays at 0
  EXPECT_FALSE(m.IsInTransaction());
  // StartTransaction returns true only for the step from depth 0 to 1, and CommitTransaction only
  // for the step from 1 to 0; nested calls just count.
  EXPECT_TRUE(m.StartTransaction());
  EXPECT_FALSE(m.StartTransaction());
  EXPECT_TRUE(m.IsInTransaction());
  EXPECT_FALSE(m.CommitTransaction());
  EXPECT_TRUE(m.CommitTransaction());
  EXPECT_FALSE(m.IsInTransaction());
  EXPECT_FALSE(m.CommitTransaction());
  EXPECT_TRUE(m.StartTransaction());

  TRun marcado;
  // A process marked as transactional gives its manager one open level from the start, so this
  // Start and the matching Commit both stay above zero.
  marcado.Processo.SetTransacao(true);
  EXPECT_FALSE(marcado.M().StartTransaction());
  EXPECT_TRUE(marcado.M().IsInTransaction());
  EXPECT_FALSE(marcado.M().CommitTransaction());
}

TEST(ProcessoManager, SetQueryParametersBindsLoopDateAndVariables) {
  auto log = std::make_shared<test::TDriverLog>();
  auto conexao = test::FakeConnection(log);
  auto query = conexao->CreateQuery("SELECT :DTLOOP, :cliente, :OUTRO, :L");
  query->ParamByName("OUTRO").SetAsInteger(5);
  TRun run;
  TProcessoManager& m = run.M();
  m.SetDataLoop(EncodeDate(2024, 1, 31));
  m.SetVariavel("CLIENTE", "42");
  m.SetVariavel("NAOUSADA", "x");
  m.SetArrayVariavel("L", {"a"});
  // DTLOOP is bound as a date-time and :cliente is filled from CLIENTE regardless of case. OUTRO
  // has no variable and keeps its earlier integer. NAOUSADA has no parameter and is skipped.
  m.SetQueryParameters(*query);
  const TDbValue& dt = query->ParamByName("DTLOOP").Value();
  EXPECT_EQ(dt.Kind, TDbValueKind::vkDateTime);
  EXPECT_EQ(dt.Float, EncodeDate(2024, 1, 31));
  const TDbValue& cli = query->ParamByName("CLIENTE").Value();
  EXPECT_EQ(cli.Kind, TDbValueKind::vkString);
  EXPECT_EQ(cli.Text, "42");
  EXPECT_EQ(query->ParamByName("OUTRO").Value().Kind, TDbValueKind::vkInteger);
  EXPECT_TRUE(query->ParamByName("L").IsNull()); // array variables are never bound
}

TEST(ProcessoManager, DoLogWritesAtTheGivenLevel) {
  TRun run;
  // The capture sets the threshold to Info, so only messages at or above Info are written. llOff
  // and llAll are never written, even after GLogLevel is raised to llAll.
  TLogCapture log(TLogLevel::llInfo);
  run.M().DoLog("dolog-info", TLogLevel::llInfo);
  run.M().DoLog("dolog-debug", TLogLevel::llDebug); // above the threshold
  run.M().DoLog("dolog-fatal", TLogLevel::llFatal);
  run.M().DoLog("dolog-off", TLogLevel::llOff);
  GLogLevel = TLogLevel::llAll;
  run.M().DoLog("dolog-all", TLogLevel::llAll);
  EXPECT_EQ(log.Conta("[INFO]: dolog-info"), 1);
  EXPECT_EQ(log.Conta("[FATAL]: dolog-fatal"), 1);
  for (const auto& l : log.Linhas()) {
    EXPECT_EQ(l.find("dolog-debug"), std::string::npos);
    EXPECT_EQ(l.find("dolog-off"), std::string::npos);
    EXPECT_EQ(l.find("dolog-all"), std::string::npos);
  }
}
