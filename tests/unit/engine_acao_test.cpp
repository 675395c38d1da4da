#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "TestProcessos.h"
#include "actions/ubExecutarAcoes.h"
#include "engine/ubProcesso.h"
#include "engine/ubProcessoAcaoControle.h"
#include "engine/ubProcessoAcaoTipos.h"
#include "engine_support.h"

using namespace vc;
using vc::test::NovaAcao;
using vc::test::TRun;

// Every kind is of its own class and runs through its descriptor: the engine's body or the
// actions layer's, exactly one of the two.
TEST(ProcessoAcao, EveryKindHasItsClassAndOneBody) {
  const TCorposAcoes LControle = CorposControle();
  const TCorposAcoes LAcoes = CorposAcoes();
  for (const TTipoAcao& t : TiposAcao()) {
    SCOPED_TRACE(t.Nome);
    EXPECT_EQ(t.Criar()->Tipo(), t.Tipo);
    ASSERT_NE(t.Executar, nullptr);
    EXPECT_NE(LControle[t.Tipo] == nullptr, LAcoes[t.Tipo] == nullptr);
    EXPECT_EQ(t.Executar, LControle[t.Tipo] ? LControle[t.Tipo] : &ExecutarCorpoExterno);
  }
}

TEST(ProcessoAcao, NewObjectsStartEmpty) {
  TProcessoAcaoInicioLoop loop;
  EXPECT_EQ(loop.Id(), 0);
  EXPECT_EQ(loop.Order(), 0);
  EXPECT_EQ(loop.Tipo(), TProcessoAcaoTipo::patInicioLoop); // the class says its kind
  EXPECT_EQ(loop.TipoDado(), TLoopTipoDado::ltdVariavelNaoVazia);
  EXPECT_EQ(loop.DataInicio(), TDataInicio::diOntem);
  EXPECT_EQ(loop.DataFim(), TDataFim::dfOntem);
  EXPECT_EQ(loop.DataIncremento(), TDataIncremento::diDia);
  EXPECT_EQ(loop.ConstanteFim(), 0);
  EXPECT_EQ(loop.ValorInicio(), 0);
  EXPECT_EQ(loop.ValorFim(), 0);
  TProcessoAcaoExecutarSQL sql;
  EXPECT_EQ(sql.ExecutarSqlTipo(), TExecutarSqlTipo::estUpdate);
  EXPECT_FALSE(sql.CsvCabecalho());
  EXPECT_FALSE(sql.SalvarArquivo());
  EXPECT_FALSE(sql.CsvAlwaysQuoteString());
  EXPECT_EQ(sql.IdConexao(), 0);
  TProcessoAcaoRequisicaoHTTP http;
  EXPECT_TRUE(http.CustomHeader().empty());
  EXPECT_EQ(http.TipoRequestMethod(), TTipoRequestMethod::trmPOST);
  TProcesso p;
  EXPECT_TRUE(p.Acoes().empty());
  EXPECT_EQ(p.EnvioEmail(), TModoEnvioEmail::meeConformeConfiguracao);
  EXPECT_EQ(p.FlagExecucao(), TFlagExecucao::feIsGerarBI);
  EXPECT_FALSE(p.Transacao() || p.RetornarJSON() || p.Excluido());
}

TEST(ProcessoAcao, Descricao) {
  struct Caso {
    std::unique_ptr<TProcessoAcao> acao;
    const char* texto;
  };
  Caso casos[] = {
      {NovaAcao<TProcessoAcaoExecutarSQL>([](auto& a) {
         a.SetExecutarSqlTipo(TExecutarSqlTipo::estInsert);
         a.SetSql("INSERT INTO T\r\nVALUES (:A)");
       }),
       "[Insert(Resultado do último select)] INSERT INTO T VALUES (:A)"},
      {NovaAcao<TProcessoAcaoTransmitir>([](auto& a) { a.SetUrl("u"); }), "u [KVR_BI] [JSON]"},
      {NovaAcao<TProcessoAcaoTransmitir>([](auto& a) {
         a.SetUrl("u");
         a.SetTransmitirProtocolo(TTransmitirProtocolo::tfSFtp);
         a.SetTransmitirConteudo(TTransmitirConteudo::ttCsv);
       }),
       "u [SFTP] [CSV]"},
      {NovaAcao<TProcessoAcaoTransmitir>([](auto& a) {
         a.SetUrl("u");
         a.SetTransmitirProtocolo(TTransmitirProtocolo::tfAWSS3);
         a.SetTransmitirConteudo(TTransmitirConteudo::ttFile);
       }),
       "u [Amazon S3] [ARQUIVO]"},
      {NovaAcao<TProcessoAcaoTransmitir>([](auto& a) {
         a.SetUrl("u");
         a.SetTransmitirProtocolo(static_cast<TTransmitirProtocolo>(9));
         a.SetTransmitirConteudo(static_cast<TTransmitirConteudo>(9));
       }),
       "u [UNKNWON] [UNKNOWN]"},
      {NovaAcao<TProcessoAcaoRequisicaoHTTP>([](auto& a) {
         a.SetTipoRequestMethod(TTipoRequestMethod::trmGET);
         a.SetUrl("http://h/x");
       }),
       "[GET] http://h/x"},
      {NovaAcao<TProcessoAcaoLog>([](auto& a) {
         a.SetLogLevel(TAcaoLogLevel::allInfo);
         a.SetMensagem("linha 1\r\nlinha 2");
       }),
       "[INFO] linha 1 linha 2"},
      {std::make_unique<TProcessoAcaoIniciarTransacao>(), "-"},
      {std::make_unique<TProcessoAcaoComitarTransacao>(), "-"},
      {NovaAcao<TProcessoAcaoInicioLoop>([](auto& a) { a.SetVariavelInicio("X"); }),
       "INICIO LOOP : %X% IS NOT EMPTY"},
      {NovaAcao<TProcessoAcaoInicioLoop>([](auto& a) {
         a.SetTipoDado(TLoopTipoDado::ltdInteiro);
         a.SetValorInicio(1);
         a.SetValorFim(10);
         a.SetConstanteFim(2);
       }),
       "INICIO LOOP : 1 -> 10 [INC 2]"},
      {NovaAcao<TProcessoAcaoInicioLoop>([](auto& a) {
         a.SetTipoDado(TLoopTipoDado::ltdData);
         a.SetDataInicio(TDataInicio::diPrimeiroDiaMes);
         a.SetDataFim(TDataFim::dfPrimeiroDiaMes);
       }),
       "INICIO LOOP : Inicio do mês -> Incio do mês [INC 1 DIA]"},
      {NovaAcao<TProcessoAcaoInicioLoop>([](auto& a) {
         a.SetTipoDado(TLoopTipoDado::ltdData);
         a.SetDataInicio(TDataInicio::diUltimoDiaProximoAno);
         a.SetDataFim(TDataFim::dfUltimoDiaProximoMes);
         a.SetDataIncremento(TDataIncremento::diMes);
       }),
       "INICIO LOOP : Fim do próximo ano -> Fim do próximo mês [INC 1 MES]"},
      {NovaAcao<TProcessoAcaoInicioLoop>([](auto& a) {
         a.SetTipoDado(TLoopTipoDado::ltdData);
         a.SetDataInicio(TDataInicio::diVariavel);
         a.SetVariavelInicio("D");
         a.SetDataFim(TDataFim::dfConstante);
         a.SetConstanteFim(3);
         a.SetDataIncremento(TDataIncremento::diAno);
       }),
       "INICIO LOOP : %D% -> %D% + 3 ANO(S) [INC 1 ANO]"},
      {std::make_unique<TProcessoAcaoFimLoop>(), "FIM LOOP"},
      {std::make_unique<TProcessoAcaoEnviarEmail>(), "Enviar email"},
      {NovaAcao<TProcessoAcaoInicioForEach>([](auto& a) { a.SetVariavel("LISTA"); }),
       "INICIO FOREACH : LISTA"},
      {std::make_unique<TProcessoAcaoFimForEach>(), "FIM FOREACH"},
      {NovaAcao<TProcessoAcaoSetVariavel>([](auto& a) {
         a.SetVariavel("V");
         a.SetValor("1");
       }),
       "SET VAR : V=1"},
      {NovaAcao<TProcessoAcaoSetVariavel>([](auto& a) {
         a.SetVariavel("V");
         a.SetValor("%X%");
         a.SetSomenteSeVazio(true);
       }),
       "SET VAR [SE VAZIO] : V=%X%"},
      {NovaAcao<TProcessoAcaoAuthorizationBearer>([](auto& a) { a.SetUrl("https://t"); }),
       "[POST] https://t"},
      {NovaAcao<TProcessoAcaoPythonScript>([](auto& a) { a.SetScript("a  \r\n  b\r\n\r\nc"); }),
       "[Python Script] a b c"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(c.acao->Descricao(), c.texto);
}

TEST(ProcessoAcao, IsNopOnlyForTheConsumersOfASelect) {
  TProcessoAcaoExecutarSQL sql;
  TProcessoAcaoTransmitir transmitir;
  TProcessoAcaoEnviarEmail email;
  for (int t = 0; t < 4; ++t) {
    sql.SetExecutarSqlTipo(static_cast<TExecutarSqlTipo>(t));
    EXPECT_EQ(sql.IsNop(), t == 3);
    email.SetConteudo(static_cast<TEnviarEmailConteudo>(t));
    EXPECT_EQ(email.IsNop(), t == 2);
  }
  for (int t = 0; t < 3; ++t) {
    transmitir.SetTransmitirConteudo(static_cast<TTransmitirConteudo>(t));
    EXPECT_EQ(transmitir.IsNop(), t == 1);
  }
  const std::unique_ptr<TProcessoAcao> outras[] = {
      std::make_unique<TProcessoAcaoRequisicaoHTTP>(),
      std::make_unique<TProcessoAcaoLog>(),
      std::make_unique<TProcessoAcaoIniciarTransacao>(),
      std::make_unique<TProcessoAcaoComitarTransacao>(),
      std::make_unique<TProcessoAcaoInicioLoop>(),
      std::make_unique<TProcessoAcaoFimLoop>(),
      std::make_unique<TProcessoAcaoInicioForEach>(),
      std::make_unique<TProcessoAcaoFimForEach>(),
      std::make_unique<TProcessoAcaoSetVariavel>(),
      std::make_unique<TProcessoAcaoAuthorizationBearer>(),
      std::make_unique<TProcessoAcaoPythonScript>()};
  for (const auto& a : outras)
    EXPECT_FALSE(a->IsNop()) << typeid(*a).name();
}

TEST(ProcessoAcao, CloneOfAProcessSharesNothing) {
  TProcesso origem;
  origem.SetId(7);
  origem.SetIdTemplate(3);
  origem.SetNome("P");
  origem.SetIdConexao(11);
  origem.SetTransacao(true);
  origem.SetExcluido(true);
  origem.SetConsultaEmpresas(TConsultaEmpresas::cePersonalizada);
  auto sql = std::make_unique<TProcessoAcaoExecutarSQL>();
  sql->SetId(21);
  sql->SetOrder(0);
  sql->SetSql("SELECT 1");
  sql->SetCsvCabecalho(true);
  auto http = std::make_unique<TProcessoAcaoRequisicaoHTTP>();
  http->SetId(22);
  http->SetOrder(1);
  http->SetCustomHeader({{"X-A", "1"}});
  origem.Acoes().push_back(std::move(sql));
  origem.Acoes().push_back(std::move(http));

  const std::unique_ptr<TProcesso> copia = origem.Clone();
  EXPECT_EQ(typeid(*copia), typeid(TProcesso));
  EXPECT_EQ(copia->Id(), 7);
  EXPECT_EQ(copia->IdTemplate(), 3);
  EXPECT_EQ(copia->Nome(), "P");
  EXPECT_EQ(copia->IdConexao(), 11);
  EXPECT_TRUE(copia->Transacao() && copia->Excluido());
  EXPECT_EQ(copia->ConsultaEmpresas(), TConsultaEmpresas::cePersonalizada);
  ASSERT_EQ(copia->Acoes().size(), 2u);
  auto& csql = dynamic_cast<TProcessoAcaoExecutarSQL&>(*copia->Acoes()[0]);
  auto& chttp = dynamic_cast<TProcessoAcaoRequisicaoHTTP&>(*copia->Acoes()[1]);
  EXPECT_EQ(csql.Id(), 21);
  EXPECT_EQ(csql.Sql(), "SELECT 1");
  EXPECT_TRUE(csql.CsvCabecalho());
  EXPECT_EQ(chttp.Id(), 22);
  EXPECT_EQ(chttp.Order(), 1);
  EXPECT_EQ(chttp.Tipo(), TProcessoAcaoTipo::patRequisicaoHTTP);
  EXPECT_NE(&chttp, origem.Acoes()[1].get());

  chttp.CustomHeader()["X-B"] = "2";
  csql.SetSql("mudou");
  copia->Acoes().pop_back();
  auto& ohttp = dynamic_cast<TProcessoAcaoRequisicaoHTTP&>(*origem.Acoes()[1]);
  EXPECT_EQ(ohttp.CustomHeader(), (THeaderDictionary{{"X-A", "1"}}));
  EXPECT_EQ(dynamic_cast<TProcessoAcaoExecutarSQL&>(*origem.Acoes()[0]).Sql(), "SELECT 1");
  EXPECT_EQ(origem.Acoes().size(), 2u);
}

TEST(ProcessoAcao, AssignCopiesSettingsAndClonesActions) {
  TProcesso origem;
  origem.SetId(5);
  origem.SetIdTemplate(9);
  origem.SetNome("Vendas");
  origem.SetDescricao("d");
  origem.SetEnvioEmail(TModoEnvioEmail::meeNaoEnviar);
  origem.SetFuncaoConsultaEmpresas("f");
  origem.SetConsultaFlagExecucao("q");
  origem.SetRetornarJSON(true);
  auto log = std::make_unique<TProcessoAcaoLog>();
  log->SetMensagem("m");
  origem.Acoes().push_back(std::move(log));

  TProcessoExecutavel exec;
  exec.Assign(origem);
  origem.Acoes().clear(); // the stored process may change or go away afterwards
  EXPECT_EQ(exec.Id(), 5);
  EXPECT_EQ(exec.IdTemplate(), 0);
  EXPECT_EQ(exec.Nome(), "Vendas");
  EXPECT_EQ(exec.Descricao(), "d");
  EXPECT_EQ(exec.EnvioEmail(), TModoEnvioEmail::meeNaoEnviar);
  EXPECT_EQ(exec.FuncaoConsultaEmpresas(), "f");
  EXPECT_EQ(exec.ConsultaFlagExecucao(), "q");
  EXPECT_TRUE(exec.RetornarJSON());
  ASSERT_EQ(exec.Acoes().size(), 1u);
  EXPECT_EQ(dynamic_cast<TProcessoAcaoLog&>(*exec.Acoes()[0]).Mensagem(), "m");
}

TEST(ProcessoAcao, SubstituirVariaveis) {
  TRun run;
  TProcessoManager& m = run.M();
  m.SetVariavel("DATA", "d1");
  m.SetVariavel("A", "x");
  m.SetVariavel("B", "y");
  m.SetVariavel("json", "minusculo");
  m.SetVariavel("V", "%A%");
  m.SetVariavel("VAZIA", "");
  m.SetArrayVariavel("L", {"a", "b", "c"});
  m.SetJson("{\"k\":\"%TOKEN%\"}");
  // Values that hold references, a lone "%", a line break and a date pattern.
  m.SetVariavel("TOKEN", "segredo");
  m.SetVariavel("REF", "%TOKEN%");
  m.SetVariavel("PCT", "50%");
  m.SetVariavel("QUEBRA", "l1\r\n%A%");
  m.SetVariavel("DT", "%DTLOOP|yyyy%");
  m.SetVariavel("NADA_REF", "%NADA%");
  m.SetVariavel("SI", "%SI%");
  m.SetVariavel("L_REF", "%L%");
  TProcessoAcaoLog acao;
  struct Caso {
    const char* texto;
    const char* esperado; // nullptr: raises erro
    const char* erro;
  };
  const Caso casos[] = {
      {"SELECT * FROM T WHERE D = '%DATA%'", "SELECT * FROM T WHERE D = 'd1'", nullptr},
      {"%A% and %A%", "x and x", nullptr},
      {"%A%%B%", "xy", nullptr},
      {"100%", "100%", nullptr},
      {"sem referências", "sem referências", nullptr},
      {"%JSON%", "{\"k\":\"%TOKEN%\"}", nullptr},
      {"%json%", "minusculo", nullptr},
      {"[% A %][%A|xyz%]", "[x][x]", nullptr},
      {"%PNOME%/%DTLOOP%", "Teste/18991230", nullptr},
      {"%DTLOOP|dd/mm/yyyy%", "30-12-1899", nullptr},
      {"%L%", "a, b, c", nullptr},
      {"<%VAZIA%>", "<>", nullptr},
      {"%A\r\n%B%", "%A\r\ny", nullptr}, // no reference across a line break
      // One pass from the left: a value is never searched for references, wherever the
      // same reference comes again in the input.
      {"%V%", "%A%", nullptr},
      {"%V% %A%", "%A% x", nullptr},
      {"%V%%A%", "%A%x", nullptr},
      {"%A% %V%", "x %A%", nullptr},
      {"[%REF%] %TOKEN%", "[%TOKEN%] segredo", nullptr},
      {"%A%%REF%%TOKEN%", "x%TOKEN%segredo", nullptr},
      {"%TOKEN%%REF%%TOKEN%", "segredo%TOKEN%segredo", nullptr},
      {"%SI% %SI%", "%SI% %SI%", nullptr},
      {"%L_REF% %L%", "%L% a, b, c", nullptr},
      {"%PCT%%A%", "50%x", nullptr},
      {"%PCT% %A% %PCT%", "50% x 50%", nullptr},
      {"%QUEBRA% %A%", "l1\r\n%A% x", nullptr},
      {"%A%\n%QUEBRA%", "x\nl1\r\n%A%", nullptr},
      {"%DT% %DTLOOP|yyyy%", "%DTLOOP|yyyy% 1899", nullptr},
      {"%DTLOOP|yyyy%%DT%", "1899%DTLOOP|yyyy%", nullptr},
      {"%NADA_REF% ok", "%NADA% ok", nullptr},
      {"%JSON% %TOKEN%", "{\"k\":\"%TOKEN%\"} segredo", nullptr},
      {"%%", nullptr, "Variável '' desconhecida."},
      {"50% e %A%", nullptr, "Variável 'e' desconhecida."}, // pairs from the left
      {"ok %NADA% ok", nullptr, "Variável 'NADA' desconhecida."},
      {"%Json%", nullptr, "Variável 'Json' desconhecida."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    if (c.esperado) {
      EXPECT_EQ(acao.SubstituirVariaveis(c.texto, m), c.esperado);
    } else {
      try {
        acao.SubstituirVariaveis(c.texto, m);
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.erro);
      }
    }
  }
}
