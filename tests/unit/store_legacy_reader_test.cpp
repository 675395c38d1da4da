/*
 * Tests for LerArquivoProcessosLegado, which reads a legacy JSON list of processes and their
 * actions into a TProcessoLegadoList. The helper Resumo flattens a list into one text line per
 * process, so each test compares a single string. The helper Ler turns the empty optional that
 * marks non-JSON text into an exception. The tests cover a fixture file with every imported field,
 * the accepted forms of enumerations, booleans and lists, "ref" back-references, text that is not
 * JSON, and JSON of the wrong shape, which must raise EArquivoProcessosLegado with a fixed message
 * prefix.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "store/ubArquivoProcessosLegado.h"

using namespace vc;

namespace {

// One line per process: its fields, then each action's kind, order and fields.
std::string Resumo(const TProcessoLegadoList& ALista) {
  // The format is the process fields joined by "|", then one bracketed group per action. A null
  // process becomes the line "null" and a null action becomes " [null]", so the expected strings
  // show exactly where the reader left gaps.
  std::string r;
  for (const auto& p : ALista) {
    if (!p) {
      r += "null\n";
      continue;
    }
    // Enumerations are cast to int, so their ordinal is printed rather than their name.
    // RetornarJSON and Transacao are bools that promote to int and are written with no separator
    // between them: "10" means RetornarJSON true and Transacao false.
    r += p->Nome() + "|" + p->Descricao() + "|" + std::to_string(int(p->ConsultaEmpresas())) + "|" +
         p->FuncaoConsultaEmpresas() + "|" + std::to_string(int(p->FlagExecucao())) + "|" +
         p->ConsultaFlagExecucao() + "|" + std::to_string(int(p->EnvioEmail())) + "|" +
         std::to_string(p->RetornarJSON()) + std::to_string(p->Transacao());
    for (const auto& a : p->Acoes()) {
      if (!a) {
        r += " [null]";
        continue;
      }
      // Each action starts as "kind@order"; for example "[7@4]" is an action of kind 7 at order 4.
      // Actions that match none of the casts below print only this part.
      r += " [" + std::to_string(int(a->Tipo())) + "@" + std::to_string(a->Order());
      // Each dynamic_cast adds the fields of one action subclass. A cast that fails yields null
      // and adds nothing.
      if (auto s = dynamic_cast<const TProcessoAcaoExecutarSQL*>(a.get()))
        r +=
            " " + s->Sql() + "/" + s->Variaveis() + "/" + std::to_string(int(s->ExecutarSqlTipo()));
      if (auto t = dynamic_cast<const TProcessoAcaoTransmitir*>(a.get())) r += " " + t->Url();
      if (auto l = dynamic_cast<const TProcessoAcaoLog*>(a.get()))
        r += " " + std::to_string(int(l->LogLevel())) + "/" + l->Mensagem();
      if (auto i = dynamic_cast<const TProcessoAcaoInicioLoop*>(a.get()))
        r += " " + std::to_string(int(i->TipoDado())) + "/" + i->VariavelInicio() + "/" +
             std::to_string(i->ConstanteFim()) + "/" + std::to_string(i->ValorInicio()) + "/" +
             std::to_string(i->ValorFim()) + "/" + std::to_string(int(i->DataInicio())) + "/" +
             std::to_string(int(i->DataFim())) + "/" + std::to_string(int(i->DataIncremento()));
      r += "]";
    }
    r += "\n";
  }
  return r;
}

// LerArquivoProcessosLegado returns an empty optional for text that is not JSON and throws for
// JSON of the wrong shape. Throwing here makes a test fail loudly with the offending text instead
// of dereferencing an empty optional.
TProcessoLegadoList Ler(const std::string& AJson) {
  auto LLista = LerArquivoProcessosLegado(AJson);
  if (!LLista) throw std::runtime_error("not JSON: " + AJson);
  return std::move(*LLista);
}

} // namespace

// Reads the fixture exactly as stored. Null processes and null actions are kept in place, and
// every action order is still 0 as read from the file.
TEST(LerArquivoProcessosLegado, HandWrittenMarshallerFileWithEveryFieldTheImportUses) {
  auto LLista = Ler(vc::test::ReadFileBytes(std::string(VC_FIXTURES_DIR) +
                                            "/legacy/completo/KVRIntegradorBI.prc"));
  EXPECT_EQ(Resumo(LLista), "Vendas|Vendas do dia|3|select empresa from empresas|2|select true|1|10"
                            " [4@0] [6@0 2/DIA/10/1/31/2/3/0] [0@0 select cliente, total from "
                            "vendas where dia = :DIA/cliente,total/1]"
                            " [1@0 https://bi.example.com/api/vendas] [7@0] [5@0] [null] [null]\n"
                            "Estoque||0||1||0|01 [3@0 2/Início do estoque] [null] [0@0 update "
                            "estoque set saldo = 0//0] [null]\n"
                            "null\n"
                            "Vazio||1||0||0|00\n");
  // After LimparListaProcessos the null process and the null actions are gone, and the remaining
  // actions are numbered 0, 1, 2 … in list order. For example, Vendas's six real actions become
  // orders 0 to 5, and Estoque's two become 0 and 1.
  LimparListaProcessos(LLista);
  EXPECT_EQ(Resumo(LLista),
            "Vendas|Vendas do dia|3|select empresa from empresas|2|select true|1|10"
            " [4@0] [6@1 2/DIA/10/1/31/2/3/0] [0@2 select cliente, total from vendas where dia = "
            ":DIA/cliente,total/1]"
            " [1@3 https://bi.example.com/api/vendas] [7@4] [5@5]\n"
            "Estoque||0||1||0|01 [3@0 2/Início do estoque] [0@1 update estoque set saldo = 0//0]\n"
            "Vazio||1||0||0|00\n");
}

// The same process in the forms other writers (and older versions) use.
TEST(LerArquivoProcessosLegado, EnumerationsBooleansAndListsInEveryAcceptedForm) {
  // The same expected summary for all three inputs. 2147483647 is the largest 32-bit int, which is
  // accepted here, while 2147483648 is rejected in the error test.
  const std::string LEsperado = "P|D|3|f|2|c|1|10 [3@0 2/m] [6@0 1/V/-5/1/2147483647/10/10/2]\n";
  // The three inputs spell the same process in different ways. The first uses the typed marshaller
  // form with names. The second uses ordinals, 0/1, numbers given as text and other letter case.
  // The third uses REST-style lowercase keys and takes action kinds from the "type" class name.
  const char* LCasos[] = {
      // names, true/false, list objects with FItems
      R"({"type":"TObjectList<TProcesso>","id":1,"fields":{"FListHelper":[1],"FItems":[
         {"type":"ubProcesso.TProcesso","id":2,"fields":{"FNome":"P","FDescricao":"D","FConsultaEmpresas":"cePersonalizada",
          "FFuncaoConsultaEmpresas":"f","FFlagExecucao":"feConsulta","FConsultaFlagExecucao":"c","FEnvioEmail":"meeNaoEnviar",
          "FRetornarJSON":true,"FTransacao":false,"FAcoes":{"type":"TObjectList<TProcessoAcao>","id":3,"fields":{"FItems":[
          {"type":"ubProcessoAcao.TProcessoAcaoLog","id":4,"fields":{"FTipo":"patLog","FLogLevel":"allInfo","FMensagem":"m"}},
          {"type":"ubProcessoAcao.TProcessoAcaoInicioLoop","id":5,"fields":{"FTipo":"patInicioLoop","FTipoDado":"ltdInteiro",
           "FVariavelInicio":"V","FConstanteFim":-5,"FValorInicio":1,"FValorFim":2147483647,"FDataInicio":"diVariavel",
           "FDataFim":"dfConstante","FDataIncremento":"diAno"}}]}}}}]}})",
      // ordinals, 0/1, plain arrays, names in another case
      R"([{"fields":{"FNome":"P","FDescricao":"D","FConsultaEmpresas":3,"FFuncaoConsultaEmpresas":"f","FFlagExecucao":2,
          "FConsultaFlagExecucao":"c","FEnvioEmail":"MEENAOENVIAR","FRetornarJSON":1,"FTransacao":0,"FAcoes":[
          {"fields":{"FTipo":3,"FLogLevel":2,"FMensagem":"m"}},
          {"fields":{"FTipo":6,"FTipoDado":1,"FVariavelInicio":"V","FConstanteFim":"-5","FValorInicio":1.0,
           "FValorFim":2147483647,"FDataInicio":10,"FDataFim":"10","FDataIncremento":2}}]}}])",
      // plain objects with the REST form of the names, kinds from the class, items in FListHelper
      R"({"listHelper":[1],"items":[{"nome":"P","descricao":"D","consultaEmpresas":"cePersonalizada",
          "funcaoConsultaEmpresas":"f","flagExecucao":"feConsulta","consultaFlagExecucao":"c","envioEmail":"meeNaoEnviar",
          "retornarJSON":"True","transacao":"false","acoes":{"FListHelper":[
          {"type":"ubProcessoAcao.TProcessoAcaoLog","fields":{"FLogLevel":"allInfo","FMensagem":"m"}},
          {"type":"ubProcessoAcao.TProcessoAcaoInicioLoop","fields":{"FTipoDado":"ltdInteiro","FVariavelInicio":"V",
           "FConstanteFim":-5,"FValorInicio":1,"FValorFim":2147483647,"FDataInicio":"diVariavel","FDataFim":"dfConstante",
           "FDataIncremento":"diAno"}}]}}]})",
  };
  // SCOPED_TRACE puts the JSON of the current case into any failure message, so the failing form
  // can be identified.
  for (const char* c : LCasos) {
    SCOPED_TRACE(c);
    EXPECT_EQ(Resumo(Ler(c)), LEsperado);
  }
}

TEST(LerArquivoProcessosLegado, RefStandsForAnObjectWrittenBefore) {
  // An object with "ref" N stands for the object written earlier with "id" N. Here the second
  // action repeats action 3, and the second process repeats process 2 together with its actions.
  auto LLista = Ler(R"({"type":"TObjectList<TProcesso>","id":1,"fields":{"FItems":[
      {"type":"ubProcesso.TProcesso","id":2,"fields":{"FNome":"A","FAcoes":[
        {"type":"ubProcessoAcao.TProcessoAcaoLog","id":3,"fields":{"FTipo":"patLog","FMensagem":"x"}},
        {"type":"ubProcessoAcao.TProcessoAcaoLog","ref":3}]}},
      {"type":"ubProcesso.TProcesso","ref":2}]}})");
  EXPECT_EQ(Resumo(LLista),
            "A||0||0||0|00 [3@0 0/x] [3@0 0/x]\nA||0||0||0|00 [3@0 0/x] [3@0 0/x]\n");
  // Copies, not shared objects: each one is stored on its own.
  EXPECT_NE(LLista[0].get(), LLista[1].get());
  // The repeated action inside the same process is also a separate object, not an alias of the
  // first.
  EXPECT_NE(LLista[0]->Acoes()[0].get(), LLista[0]->Acoes()[1].get());
}

// Malformed text, including empty or blank input, trailing characters after a complete value and a
// raw control character inside a string, yields an empty optional rather than an exception.
TEST(LerArquivoProcessosLegado, TextThatIsNotJsonGivesNothing) {
  for (const char* c : {"", "   ", "{", "[1,", "KVR", "{\"a\":1}}", "[\"\x01\"]"}) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(LerArquivoProcessosLegado(c).has_value());
  }
  // A byte-order mark is skipped; bytes that are not UTF-8 are read as U+FFFD.
  auto LLista = Ler("\xEF\xBB\xBF[{\"FNome\":\"Caf\xE9\"}]");
  // "\xEF\xBF\xBD" is the UTF-8 encoding of U+FFFD.
  EXPECT_EQ(LLista[0]->Nome(), "Caf\xEF\xBF\xBD");
  // An empty array is valid JSON and a valid, empty process list.
  EXPECT_TRUE(Ler("[]").empty());
}

// Each case is valid JSON that does not fit the process-list shape. The error names the 1-based
// process number, and the action number where relevant, followed by the field and the offending
// value.
TEST(LerArquivoProcessosLegado, JsonThatIsNotAProcessListIsAClearError) {
  struct Caso {
    const char* json;
    const char* trecho;
  };
  const Caso LCasos[] = {
      {"{}", "o documento não é uma lista de processos"},
      {"null", "o documento não é uma lista de processos"},
      {"42", "o documento não é uma lista de processos"},
      {"\"texto\"", "o documento não é uma lista de processos"},
      {R"({"type":"ubProcesso.TProcesso","id":1,"fields":{"FNome":"A"}})",
       "não é uma lista de processos"},
      {R"({"type":"TObjectList<TProcesso>","id":1,"fields":{"FListHelper":[2]}})",
       "não é uma lista de processos"},
      {"[1]", "processo 1: 1 não é um processo"},
      {"[null,[]]", "processo 2: uma lista não é um processo"},
      {R"([{"type":"ubProcessoAcao.TProcessoAcaoLog","fields":{}}])",
       "processo 1: um objeto TProcessoAcaoLog não é um processo"},
      {R"([{"fields":"x"}])", "processo 1: \"fields\" não é um objeto"},
      {R"([{"FNome":7}])", "processo 1: FNome tem o valor 7, que não é um texto"},
      {R"([{"FConsultaEmpresas":"ceOutra"}])",
       "FConsultaEmpresas tem o valor \"ceOutra\", que não é um TConsultaEmpresas"},
      {R"([{"FFlagExecucao":3}])", "FFlagExecucao tem o valor 3, que não é um TFlagExecucao"},
      {R"([{"FTransacao":"talvez"}])",
       "FTransacao tem o valor \"talvez\", que não é true ou false"},
      {R"([{"FRetornarJSON":[true]}])",
       "FRetornarJSON tem o valor uma lista, que não é true ou false"},
      {R"([{"FAcoes":5}])", "processo 1: FAcoes não é uma lista de ações"},
      {R"([{"FAcoes":[{"FTipo":"patLog"},"x"]}])", "processo 1, ação 2: \"x\" não é uma ação"},
      {R"([{"FAcoes":[{"FMensagem":"sem tipo"}]}])", "processo 1, ação 1: a ação não tem FTipo"},
      {R"([{"FAcoes":[{"FTipo":14}]}])",
       "FTipo tem o valor 14, que não é um tipo de ação conhecido"},
      {R"([{"FAcoes":[{"FTipo":"patNovo"}]}])",
       "FTipo tem o valor \"patNovo\", que não é um tipo de ação conhecido"},
      {R"([{"FAcoes":[{"type":"ubProcesso.TProcesso","fields":{"FTipo":0}}]}])",
       "um objeto TProcesso não é uma ação"},
      {R"([{"FAcoes":[{"FTipo":6,"FValorFim":2147483648}]}])",
       "FValorFim tem o valor 2147483648, que não é um número inteiro"},
      {R"([{"FAcoes":[{"FTipo":6,"FConstanteFim":1.5}]}])",
       "FConstanteFim tem o valor 1.5, que não é um número inteiro"},
      {R"([{"FAcoes":[{"FTipo":0,"FExecutarSqlTipo":-1}]}])",
       "FExecutarSqlTipo tem o valor -1, que não é um TExecutarSqlTipo"},
      {R"([{"type":"ubProcesso.TProcesso","ref":9}])",
       "processo 1: referência a um objeto que não existe (9)"},
      {R"([{"id":1,"FNome":"x","FAcoes":{"ref":1}}])",
       "processo 1: FAcoes não é uma lista de ações"},
      {R"([{"FAcoes":{"ref":4}}])", "processo 1: referência a um objeto que não existe (4)"},
  };
  for (const auto& c : LCasos) {
    SCOPED_TRACE(c.json);
    try {
      LerArquivoProcessosLegado(c.json);
      // ADD_FAILURE is used instead of FAIL because FAIL would return from the test and skip the
      // remaining cases.
      ADD_FAILURE() << "no error";
    } catch (const EArquivoProcessosLegado& e) {
      // rfind with start position 0 only matches at the beginning, so this checks that the message
      // starts with the prefix.
      EXPECT_EQ(e.Message().rfind("Arquivo de processos inválido: ", 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find(c.trecho), std::string::npos) << e.Message();
    }
  }
}
