/*
 * Checks the DAOs for processes, e-mail accounts, connections and users against a migrated store
 * on each back end. The SQLite schema is migrated once per suite into a model file that each
 * SQLite test copies, while PostgreSQL is migrated in SetUp. Every test then starts with one
 * connection and one e-mail account, both id 1, which processes and later inserts refer to. Campos
 * turns an action's stored fields into one string so a saved action and its reloaded copy can be
 * compared. ProcessoCompleto builds a process holding one action of each kind, with fields set
 * away from their defaults.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "StoreBackendSupport.h"
#include "TestProcessos.h"
#include "base/uEncryptUtils.h"
#include "base/uIso8601.h"
#include "base/uSecretKeys.h"
#include "base/ubEncryptUtils.h"
#include "store/ubConnectionDAO.h"
#include "store/ubEmailDAO.h"
#include "store/ubProcessoDAO.h"
#include "store/ubSQLiteMigration.h"
#include "store/ubUsuarioDAO.h"

using namespace vc;
using vc::test::AcrescentarAcao;
using vc::test::TProcessoTeste;

namespace {

// A migrated store on each back end (the SQLite one made once and copied for every test),
// holding one connection and one e-mail account.
class DaoTest : public ::testing::TestWithParam<vc::test::TBackendTeste> {
protected:
  // Runs once for the whole suite. Each SQLite test then copies the migrated model file instead of
  // running the migration again.
  static void SetUpTestSuite() {
    FModelo = new vc::test::TTempDir();
    auto LConn = TDbConnection::OpenSQLite(*FModelo / "modelo.db");
    TDatabaseMigration(vc::test::StoreSQLite(), *LConn).ExecutarTroca();
  }
  static void TearDownTestSuite() { delete FModelo; }

  void SetUp() override {
    VC_STORE_BACKEND_PRONTO(GetParam());
    FStore = std::make_unique<vc::test::TStoreBackend>(GetParam());
    if (!FStore->Postgres())
      std::filesystem::copy_file(*FModelo / "modelo.db", FStore->Dir() / "VarentimConnect.db");
    FConn = FStore->Abrir();
    if (FStore->Postgres()) TDatabaseMigration(*FStore->Store(), *FConn).ExecutarTroca();
    // On a freshly migrated store these rows get id 1. Processes built with Conexao(1) or
    // SetIdEmail(1) need them, and the e-mail and connection tests expect their own inserts to get
    // id 2.
    FConn->ExecSQL("INSERT INTO CONNECTION(NAME) VALUES ('Principal')");
    FConn->ExecSQL("INSERT INTO EMAIL(DSHOST, VLPORT, DSACCOUNT, DSUSER, DSRECIPIENT, ISTLS) "
                   "VALUES ('smtp', 25, 'a', 'u', 'r', 0)");
  }
  void TearDown() override {
    FConn.reset();
    FStore.reset();
  }

  // Runs the query on this test's connection and returns the rows in the vc::test::Consulta text
  // form, for example "0;" for one row holding zero.
  std::string Consulta(const std::string& ASql) { return vc::test::Consulta(*FConn, ASql); }

  static vc::test::TTempDir* FModelo;
  std::unique_ptr<vc::test::TStoreBackend> FStore;
  std::unique_ptr<TDbConnection> FConn;
};
// Stays null until SetUpTestSuite creates the model folder; TearDownTestSuite deletes it.
vc::test::TTempDir* DaoTest::FModelo = nullptr;
VC_STORE_BACKENDS(DaoTest);

// Every stored field of an action, as text.
std::string Campos(const TProcessoAcao& AAcao) {
  std::ostringstream s;
  // The type number comes first. Each dynamic_cast that matches appends that class's fields, so
  // kinds with no fields of their own (the transaction and end-of-loop actions) yield only the
  // type and "|".
  s << static_cast<int>(AAcao.Tipo()) << "|";
  if (auto a = dynamic_cast<const TProcessoAcaoExecutarSQL*>(&AAcao))
    s << a->IdConexao() << a->Sql() << a->Variaveis() << int(a->ExecutarSqlTipo())
      << a->CsvSeparadorValor() << a->CsvCabecalho() << a->CsvAlwaysQuoteString()
      << a->SalvarArquivo() << a->NomeArquivo();
  if (auto a = dynamic_cast<const TProcessoAcaoTransmitir*>(&AAcao))
    s << a->Url() << int(a->TransmitirProtocolo()) << int(a->TransmitirConteudo())
      << a->TentarNovamente() << a->Usuario() << a->ArquivoChave() << a->ArquivoChaveSenha()
      << a->Senha() << a->FtpArquivo() << a->FtpArquivoOrigem() << a->FtpSSL() << a->ArquivoGrupo();
  if (auto a = dynamic_cast<const TProcessoAcaoRequisicaoHTTP*>(&AAcao)) {
    s << a->Url() << a->Body() << int(a->TipoAutenticacao()) << int(a->TipoRequestMethod())
      << a->Timeout();
    // Each header is written as key=value; in the container's order, so a reordered or lost entry
    // changes the text.
    for (const auto& [k, v] : a->CustomHeader())
      s << k << "=" << v << ";";
  }
  if (auto a = dynamic_cast<const TProcessoAcaoLog*>(&AAcao))
    s << int(a->LogLevel()) << a->Mensagem();
  if (auto a = dynamic_cast<const TProcessoAcaoInicioLoop*>(&AAcao))
    s << int(a->TipoDado()) << a->VariavelInicio() << a->ConstanteFim() << "," << a->ValorInicio()
      << "," << a->ValorFim() << int(a->DataInicio()) << int(a->DataFim())
      << int(a->DataIncremento());
  if (auto a = dynamic_cast<const TProcessoAcaoEnviarEmail*>(&AAcao))
    s << a->IdEmail() << int(a->Conteudo()) << a->Arquivo() << a->Assunto() << a->Mensagem();
  if (auto a = dynamic_cast<const TProcessoAcaoInicioForEach*>(&AAcao))
    s << a->Variavel() << a->VariavelLoop();
  if (auto a = dynamic_cast<const TProcessoAcaoSetVariavel*>(&AAcao))
    s << a->Variavel() << a->Valor() << a->SomenteSeVazio();
  if (auto a = dynamic_cast<const TProcessoAcaoAuthorizationBearer*>(&AAcao))
    s << a->Url() << a->Body() << a->VariavelRetorno();
  if (auto a = dynamic_cast<const TProcessoAcaoPythonScript*>(&AAcao)) s << a->Script();
  return s.str();
}

// One action of every kind, every field away from its default.
std::unique_ptr<TProcesso> ProcessoCompleto() {
  // Id 1 for the connection and e-mail fields matches the rows DaoTest::SetUp inserts. Any other
  // id would break the references when the process is saved.
  auto p = std::make_unique<TProcesso>();
  p->SetNome("Vendas");
  p->SetDescricao("Descrição");
  p->SetIdConexao(1);
  p->SetIdTemplate(9);
  p->SetConsultaEmpresas(TConsultaEmpresas::cePersonalizada);
  p->SetFuncaoConsultaEmpresas("select empresas");
  p->SetFlagExecucao(TFlagExecucao::feConsulta);
  p->SetConsultaFlagExecucao("select flag");
  p->SetEnvioEmail(TModoEnvioEmail::meeNaoEnviar);
  p->SetRetornarJSON(true);
  p->SetTransacao(true);
  // The actions are appended in this order, and the load test compares them by position. Fourteen
  // kinds are added in all, which is the count checked after loading.
  auto& sql = AcrescentarAcao<TProcessoAcaoExecutarSQL>(*p);
  sql.SetIdConexao(1);
  sql.SetSql("select :a");
  sql.SetVariaveis("a,b");
  sql.SetExecutarSqlTipo(TExecutarSqlTipo::estSelectJSON);
  sql.SetCsvSeparadorValor("|");
  sql.SetCsvCabecalho(true);
  sql.SetCsvAlwaysQuoteString(true);
  sql.SetSalvarArquivo(true);
  sql.SetNomeArquivo("o.csv");
  auto& tr = AcrescentarAcao<TProcessoAcaoTransmitir>(*p);
  tr.SetUrl("sftp://h");
  tr.SetTransmitirProtocolo(TTransmitirProtocolo::tfSFtp);
  tr.SetTransmitirConteudo(TTransmitirConteudo::ttFile);
  tr.SetTentarNovamente(3);
  tr.SetUsuario("ftpuser");
  tr.SetArquivoChave("id_rsa");
  tr.SetArquivoChaveSenha("frase da chave");
  tr.SetSenha("senha ç");
  tr.SetFtpArquivo("r.txt");
  tr.SetFtpArquivoOrigem("l.txt");
  tr.SetFtpSSL(true);
  tr.SetArquivoGrupo("g");
  auto& http = AcrescentarAcao<TProcessoAcaoRequisicaoHTTP>(*p);
  http.SetUrl("https://api");
  http.SetBody("{}");
  http.SetTipoAutenticacao(TTipoAutenticacao::taBearer);
  http.SetTipoRequestMethod(TTipoRequestMethod::trmPATCH);
  http.SetTimeout(30);
  http.SetCustomHeader({{"Authorization", "Bearer t"}, {"X-Um", "1"}});
  auto& log = AcrescentarAcao<TProcessoAcaoLog>(*p);
  log.SetLogLevel(TAcaoLogLevel::allWarn);
  log.SetMensagem("msg %x%");
  AcrescentarAcao<TProcessoAcaoIniciarTransacao>(*p);
  AcrescentarAcao<TProcessoAcaoComitarTransacao>(*p);
  auto& loop = AcrescentarAcao<TProcessoAcaoInicioLoop>(*p);
  loop.SetTipoDado(TLoopTipoDado::ltdData);
  loop.SetVariavelInicio("vi");
  loop.SetConstanteFim(7);
  // A negative start value checks that signed numbers survive the round trip.
  loop.SetValorInicio(-2);
  loop.SetValorFim(12);
  loop.SetDataInicio(TDataInicio::diVariavel);
  loop.SetDataFim(TDataFim::dfConstante);
  loop.SetDataIncremento(TDataIncremento::diAno);
  AcrescentarAcao<TProcessoAcaoFimLoop>(*p);
  auto& mail = AcrescentarAcao<TProcessoAcaoEnviarEmail>(*p);
  mail.SetIdEmail(1);
  mail.SetConteudo(TEnviarEmailConteudo::eecArquivo);
  mail.SetArquivo("a.pdf");
  mail.SetAssunto("assunto");
  mail.SetMensagem("corpo");
  auto& fe = AcrescentarAcao<TProcessoAcaoInicioForEach>(*p);
  fe.SetVariavel("lista");
  fe.SetVariavelLoop("item");
  AcrescentarAcao<TProcessoAcaoFimForEach>(*p);
  auto& sv = AcrescentarAcao<TProcessoAcaoSetVariavel>(*p);
  sv.SetVariavel("v");
  sv.SetValor("x");
  sv.SetSomenteSeVazio(true);
  auto& br = AcrescentarAcao<TProcessoAcaoAuthorizationBearer>(*p);
  br.SetUrl("https://token");
  br.SetBody("grant");
  br.SetVariavelRetorno("tok");
  auto& py = AcrescentarAcao<TProcessoAcaoPythonScript>(*p);
  // The trailing newline checks that line ends in a script are stored unchanged.
  py.SetScript("print('oi')\n");
  return p;
}

} // namespace

TEST_P(DaoTest, EveryActionKindSavedAndLoadedWithEveryField) {
  auto LOriginal = ProcessoCompleto();
  // Insert writes ids back into the objects: the process and every action must have a positive id
  // afterwards.
  TProcessoDAO(*FConn).Insert(*LOriginal);
  EXPECT_GT(LOriginal->Id(), 0);
  for (const auto& a : LOriginal->Acoes())
    EXPECT_GT(a->Id(), 0);
  // IDMODULO and ISINTERNALSERVICE are never set and stay NULL. cePersonalizada is stored in
  // FLCOMPANY as 3.
  EXPECT_EQ(
      Consulta(
          "SELECT IDTEMPLATE, IDMODULO, ISINTERNALSERVICE, FLCOMPANY, FLRETURNJSON FROM PROCESS"),
      "9,NULL,NULL,3,1;");

  auto LLista = TProcessoDAO(*FConn).Select();
  ASSERT_EQ(LLista->size(), 1u);
  const TProcesso& p = *(*LLista)[0];
  EXPECT_EQ(p.Id(), LOriginal->Id());
  EXPECT_EQ(p.IdTemplate(), 9);
  EXPECT_EQ(p.Nome(), "Vendas");
  EXPECT_EQ(p.Descricao(), "Descrição");
  EXPECT_EQ(p.IdConexao(), 1);
  EXPECT_EQ(p.ConsultaEmpresas(), TConsultaEmpresas::cePersonalizada);
  EXPECT_EQ(p.FuncaoConsultaEmpresas(), "select empresas");
  EXPECT_EQ(p.FlagExecucao(), TFlagExecucao::feConsulta);
  EXPECT_EQ(p.ConsultaFlagExecucao(), "select flag");
  EXPECT_EQ(p.EnvioEmail(), TModoEnvioEmail::meeNaoEnviar);
  EXPECT_TRUE(p.RetornarJSON());
  EXPECT_TRUE(p.Transacao());
  ASSERT_EQ(p.Acoes().size(), 14u);
  for (size_t i = 0; i < 14; ++i) {
    EXPECT_EQ(Campos(*p.Acoes()[i]), Campos(*LOriginal->Acoes()[i])) << i;
    EXPECT_EQ(p.Acoes()[i]->Id(), LOriginal->Acoes()[i]->Id());
    // No action's order was set, so all fourteen read back as 0. Even so, the id check above shows
    // they come back in the order they were inserted.
    EXPECT_EQ(p.Acoes()[i]->Order(), 0);
  }
  // Secrets and dictionaries as stored.
  // Both secrets of the transmit action are stored encrypted, with the passwords' tag.
  for (const std::string c :
       {"DSPASSWORD FROM PROCESSACTIONTRANSMIT", "DSKEYFILEPASS FROM PROCESSACTIONTRANSMIT",
        "DSBODY FROM PROCESSACTIONAUTHORIZATIONBEARER"}) {
    // The key-file passphrase, the transmit password and the bearer body must each start with the
    // prefix expected of secrets and must not hold the passphrase text "frase" in the clear.
    const std::string LSegredo = Consulta("SELECT " + c);
    EXPECT_EQ(LSegredo.substr(0, 3), std::string("$Y") + char(22)) << c;
    EXPECT_EQ(LSegredo.find("frase"), std::string::npos) << c;
  }
  // The header dictionary is stored as a JSON array of Key/Value objects, one per header, in the
  // order they were set.
  EXPECT_EQ(Consulta("SELECT CUSTOMHEADER FROM PROCESSACTIONHTTPREQUISITION"),
            R"([{"Key":"Authorization","Value":"Bearer t"},{"Key":"X-Um","Value":"1"}];)");
  EXPECT_EQ(Consulta("SELECT COUNT(*) FROM PROCESSACTION"), "14;");
}

// The variables the API may set: one per line in their column, read back in their order;
// a row from before the column (NULL) holds none, and so does an emptied list.
TEST_P(DaoTest, ApiVariablesKeptInTheirOrderAndOldRowsHoldNone) {
  // The API variables are stored joined by newlines and must be read back in the same order.
  auto p = TProcessoTeste("Com").Conexao(1).VariaveisApi({"DATA", "_x9", "Cliente"}).Criar();
  TProcessoDAO(*FConn).Insert(*p);
  // A raw insert that leaves DSAPIVARIABLES out gives NULL, like a row written before the column
  // existed. It must read as an empty list.
  FConn->ExecSQL("INSERT INTO PROCESS(DSNAME, FLCOMPANY) VALUES ('Antigo', 0)");
  EXPECT_EQ(Consulta("SELECT DSNAME, DSAPIVARIABLES FROM PROCESS ORDER BY ID"),
            "Com,DATA\n_x9\nCliente;Antigo,NULL;");
  auto LLista = TProcessoDAO(*FConn).Select();
  ASSERT_EQ(LLista->size(), 2u);
  EXPECT_EQ((*LLista)[0]->VariaveisApi(), (std::vector<std::string>{"DATA", "_x9", "Cliente"}));
  EXPECT_TRUE((*LLista)[1]->VariaveisApi().empty());
  p->SetVariaveisApi({});
  // After Update with an emptied list, the process again reads back with no API variables.
  TProcessoDAO(*FConn).Update(*p);
  EXPECT_TRUE(TProcessoDAO(*FConn).Select()->front()->VariaveisApi().empty());
}

// Secrets an older version wrote (a key-file passphrase or a bearer body in the clear, a
// password in version 1) are read as they are and stored as version 2 when saved again.
TEST_P(DaoTest, OlderSecretsAreReadAndStoredAsVersionTwoWhenSavedAgain) {
  // The transmit action is action 0 and the bearer action is action 1. Lidos reads them by these
  // positions.
  auto p = TProcessoTeste("P")
               .Conexao(1)
               .Acao<TProcessoAcaoTransmitir>([](auto& a) { a.SetArquivoChaveSenha("nova"); })
               .Acao<TProcessoAcaoAuthorizationBearer>([](auto& a) { a.SetBody("novo"); })
               .Criar();
  TProcessoDAO(*FConn).Insert(*p);
  // Builds a version-1 password by hand: it is encrypted with TEncrypterV1 and the database
  // passphrase, compressed at level 9, Base64-encoded and prefixed with "$Y" and char(21).
  const std::string LV1 =
      std::string("$Y") + char(21) +
      Base64Encode(ZlibCompress(
          TEncrypterV1(TSecretKeys::DatabasePassphrase(true)).Encrypt("senha antiga"), 9));
  // Overwrites the stored columns directly: the key-file passphrase in the clear and the password
  // in version-1 form. The DAO must still read both.
  FConn->ExecSQL("UPDATE PROCESSACTIONTRANSMIT SET DSKEYFILEPASS = 'frase antiga', "
                 "DSPASSWORD = '" +
                 LV1 + "'");
  FConn->ExecSQL("UPDATE PROCESSACTIONAUTHORIZATIONBEARER SET DSBODY = 'client_secret=antigo'");

  const auto Lidos = [this] {
    auto LLista = TProcessoDAO(*FConn).Select();
    const auto& LAcoes = (*LLista)[0]->Acoes();
    const auto& t = dynamic_cast<const TProcessoAcaoTransmitir&>(*LAcoes[0]);
    const auto& b = dynamic_cast<const TProcessoAcaoAuthorizationBearer&>(*LAcoes[1]);
    return std::vector<std::string>{t.ArquivoChaveSenha(), t.Senha(), b.Body()};
  };
  const std::vector<std::string> LEsperados = {"frase antiga", "senha antiga",
                                               "client_secret=antigo"};
  EXPECT_EQ(Lidos(), LEsperados);

  auto LLista = TProcessoDAO(*FConn).Select();
  // Saving the loaded process again must rewrite all three secrets: each then carries the current
  // prefix, none holds "antig", and they read back as the same plain values.
  TProcessoDAO(*FConn).Update(*(*LLista)[0]);
  for (const char* c : {"SELECT DSKEYFILEPASS FROM PROCESSACTIONTRANSMIT",
                        "SELECT DSPASSWORD FROM PROCESSACTIONTRANSMIT",
                        "SELECT DSBODY FROM PROCESSACTIONAUTHORIZATIONBEARER"}) {
    const std::string LGravado = Consulta(c);
    EXPECT_EQ(LGravado.substr(0, 3), std::string("$Y") + char(22)) << c;
    EXPECT_EQ(LGravado.find("antig"), std::string::npos) << c;
  }
  EXPECT_EQ(Lidos(), LEsperados);
}

TEST_P(DaoTest, UpdateKeepsListedActionsRewritesDetailsAndInsertsNewOnes) {
  auto p = TProcessoTeste("P").Conexao(1).Log("A").Log("B").Log("C").Criar();
  TProcessoDAO(*FConn).Insert(*p);
  const auto LIdA = p->Acoes()[0]->Id(), LIdB = p->Acoes()[1]->Id(), LIdC = p->Acoes()[2]->Id();

  // [A, new, C]: B goes with its detail row, A and C keep their ids, the new one is inserted.
  p->Acoes().erase(p->Acoes().begin() + 1);
  auto LNova = std::make_unique<TProcessoAcaoSetVariavel>();
  LNova->SetVariavel("novo");
  p->Acoes().insert(p->Acoes().begin() + 1, std::move(LNova));
  dynamic_cast<TProcessoAcaoLog&>(*p->Acoes()[0]).SetMensagem("A2");
  // Orders are renumbered 0, 1 and 2 after the edit because the stored NRORDER decides the order a
  // later Select returns.
  for (size_t i = 0; i < p->Acoes().size(); ++i)
    p->Acoes()[i]->SetOrder(static_cast<std::int32_t>(i));
  p->SetNome("P2");
  TProcessoDAO(*FConn).Update(*p);

  EXPECT_EQ(p->Acoes()[0]->Id(), LIdA);
  EXPECT_EQ(p->Acoes()[2]->Id(), LIdC);
  // The new action is inserted after A and C already exist, so its generated id is larger than
  // C's.
  EXPECT_GT(p->Acoes()[1]->Id(), LIdC);
  EXPECT_EQ(Consulta("SELECT ID, FLTYPE, NRORDER FROM PROCESSACTION ORDER BY NRORDER"),
            std::to_string(LIdA) + ",3,0;" + std::to_string(p->Acoes()[1]->Id()) + ",11,1;" +
                std::to_string(LIdC) + ",3,2;");
  EXPECT_EQ(Consulta("SELECT ID, DSMESSAGE FROM PROCESSACTIONLOG ORDER BY ID"),
            std::to_string(LIdA) + ",A2;" + std::to_string(LIdC) + ",C;");
  // The deleted action leaves no detail row in PROCESSACTIONLOG.
  EXPECT_EQ(Consulta("SELECT COUNT(*) FROM PROCESSACTIONLOG WHERE ID = " + std::to_string(LIdB)),
            "0;");
  EXPECT_EQ(Consulta("SELECT DSNAME FROM PROCESS"), "P2;");

  // No actions left: every action row goes.
  p->Acoes().clear();
  // An Update with an empty action list deletes every action row of the process, together with its
  // log and variable-set detail rows.
  TProcessoDAO(*FConn).Update(*p);
  EXPECT_EQ(Consulta("SELECT COUNT(*) FROM PROCESSACTION"), "0;");
  EXPECT_EQ(Consulta("SELECT COUNT(*) FROM PROCESSACTIONLOG") +
                Consulta("SELECT COUNT(*) FROM PROCESSACTIONVARIABLESET"),
            "0;0;");

  TProcessoDAO(*FConn).Delete(p->Id());
  EXPECT_EQ(Consulta("SELECT COUNT(*) FROM PROCESS"), "0;");
}

TEST_P(DaoTest, LoadingSortsByOrderAndFailuresRollBackOrRefuse) {
  FConn->ExecSQL("INSERT INTO PROCESS(DSNAME, FLCOMPANY) VALUES ('Velho', 0)");
  // Rows are written with NRORDER 2, 0 and 1. Select must return them sorted by order: FLTYPE 5
  // (order 0), then 7 (order 1), then 4 (order 2).
  FConn->ExecSQL("INSERT INTO PROCESSACTION(IDPROCESS, FLTYPE, NRORDER) VALUES (1, 4, 2), (1, 5, "
                 "0), (1, 7, 1)");
  auto LLista = TProcessoDAO(*FConn).Select();
  ASSERT_EQ((*LLista)[0]->Acoes().size(), 3u);
  EXPECT_EQ((*LLista)[0]->Acoes()[0]->Tipo(), TProcessoAcaoTipo::patComitarTransacao);
  EXPECT_EQ((*LLista)[0]->Acoes()[1]->Tipo(), TProcessoAcaoTipo::patFimLoop);
  EXPECT_EQ((*LLista)[0]->Acoes()[2]->Tipo(), TProcessoAcaoTipo::patIniciarTransacao);
  // The raw process row sets no IDCONNECTION.
  EXPECT_EQ((*LLista)[0]->IdConexao(), 0); // NULL reads as 0

  // FLTYPE 14 has no action class. Select must throw ENotImplemented with the method and the type
  // number in its message, rather than skip the row.
  FConn->ExecSQL("INSERT INTO PROCESSACTION(IDPROCESS, FLTYPE, NRORDER) VALUES (1, 14, 3)");
  try {
    TProcessoDAO(*FConn).Select();
    FAIL();
  } catch (const ENotImplemented& e) {
    EXPECT_EQ(e.Message(), "TProcessoDAO.GetProcessoAcao - 14");
  }

  // An SQL action naming no connection: the whole insert is rolled back.
  auto p = TProcessoTeste("Falha").Conexao(1).Sql(99, TExecutarSqlTipo::estUpdate, "").Criar();
  EXPECT_ANY_THROW(TProcessoDAO(*FConn).Insert(*p));
  // After the failure no transaction is left open, and the process row written before it is gone.
  EXPECT_FALSE(FConn->InTransaction());
  EXPECT_EQ(Consulta("SELECT COUNT(*) FROM PROCESS WHERE DSNAME = 'Falha'"), "0;");
  // The ids handed out before the failure are taken back, so a second save inserts again.
  EXPECT_EQ(p->Id(), 0);
  EXPECT_EQ(p->Acoes()[0]->Id(), 0);
  // With a valid connection the same object inserts cleanly, because its ids were reset to 0.
  dynamic_cast<TProcessoAcaoExecutarSQL&>(*p->Acoes()[0]).SetIdConexao(1);
  TProcessoDAO(*FConn).Insert(*p);
  EXPECT_EQ(Consulta("SELECT COUNT(*) FROM PROCESSACTIONSQL WHERE ID = " +
                     std::to_string(p->Acoes()[0]->Id())),
            "1;");
  TProcessoDAO(*FConn).Delete(p->Id());
  // A process whose connection id is 0 violates the reference.
  p->Acoes().clear();
  p->SetIdConexao(0);
  // The process's own reference to connection 0 matches no row, so Insert throws.
  EXPECT_ANY_THROW(TProcessoDAO(*FConn).Insert(*p));
}

TEST_P(DaoTest, EveryProcessGetsItsOwnActionsInTheirOrder) {
  // The explicit ids 7, 3 and 5 are not in name order, and action rows of A and C are interleaved.
  // C's rows (order 1, 0, 2) must come back as types 5, 4, 7, and A's as 7, 5.
  FConn->ExecSQL("INSERT INTO PROCESS(ID, DSNAME, FLCOMPANY) VALUES (7, 'A', 0), (3, 'B', 0), "
                 "(5, 'C', 0)");
  // Stored out of order and interleaved across processes; B has none.
  FConn->ExecSQL("INSERT INTO PROCESSACTION(IDPROCESS, FLTYPE, NRORDER) VALUES (5, 4, 1), "
                 "(7, 5, 1), (5, 5, 0), (7, 7, 0), (5, 7, 2)");
  auto LLista = TProcessoDAO(*FConn).Select();
  // A map keyed by name makes the check independent of the order Select returns processes in.
  // operator[] creates B's entry even though B has no actions, so B shows as "".
  std::map<std::string, std::string> LTipos;
  for (const auto& p : *LLista) {
    std::string& t = LTipos[p->Nome()];
    for (const auto& a : p->Acoes())
      t += std::to_string(static_cast<int>(a->Tipo())) + ",";
  }
  EXPECT_EQ(LTipos,
            (std::map<std::string, std::string>{{"A", "7,5,"}, {"B", ""}, {"C", "5,4,7,"}}));
}

TEST_P(DaoTest, EmailAccountsConnectionsAndUsers) {
  TEmail LEmail;
  LEmail.SetHost("smtp.x");
  LEmail.SetPorta(587);
  LEmail.SetConta("c@x");
  LEmail.SetUsuario("u");
  LEmail.SetSenha("segredo");
  LEmail.SetDestinatario("d@x");
  LEmail.SetUsaTLS(true);
  LEmail.SetTipoTLS(TEmailTipo::tetExplicito);
  LEmail.SetVersaoTLS(TProtocoloSeguranca::psTLSv1_2);
  TEmailDAO(*FConn).Insert(LEmail);
  // SetUp already inserted an account with id 1, so this one gets id 2.
  EXPECT_EQ(LEmail.Id(), 2);
  EXPECT_EQ(Consulta("SELECT DSPASS FROM EMAIL WHERE ID = 2").substr(0, 3),
            std::string("$Y") + char(22));
  LEmail.SetPorta(465);
  TEmailDAO(*FConn).Update(LEmail);
  auto LLido = TEmailDAO(*FConn).Select(2);
  ASSERT_TRUE(LLido);
  EXPECT_EQ(LLido->Senha(), "segredo");
  EXPECT_EQ(LLido->Porta(), 465);
  EXPECT_EQ(LLido->Conta(), "c@x");
  EXPECT_TRUE(LLido->UsaTLS());
  EXPECT_EQ(LLido->TipoTLS(), TEmailTipo::tetExplicito);
  EXPECT_EQ(LLido->VersaoTLS(), TProtocoloSeguranca::psTLSv1_2);
  EXPECT_EQ(TEmailDAO(*FConn).Select()->size(), 2u);
  // The SetUp account was inserted without DSPASS; its NULL reads as an empty password.
  EXPECT_EQ(TEmailDAO(*FConn).Select()->at(0)->Senha(), ""); // NULL DSPASS
  // An id with no row gives an empty result, not an exception.
  EXPECT_FALSE(TEmailDAO(*FConn).Select(77));

  TConnection LSegunda;
  LSegunda.SetName("Segunda");
  TConnectionDAO(*FConn).Insert(LSegunda);
  EXPECT_EQ(LSegunda.Id(), 2);
  LSegunda.SetName("Renomeada");
  TConnectionDAO(*FConn).Update(LSegunda);
  auto LConexoes = TConnectionDAO(*FConn).Select();
  ASSERT_EQ(LConexoes->size(), 2u);
  EXPECT_EQ(LConexoes->GetConnection(2)->Name(), "Renomeada");
  // The first connection listed is the one SetUp inserted.
  EXPECT_EQ(LConexoes->at(0)->Id(), 1);
  EXPECT_EQ(LConexoes->GetConnection(3), nullptr);

  // Referenced rows cannot be deleted.
  auto p = TProcessoTeste("Usa")
               .Conexao(2)
               .Acao<TProcessoAcaoEnviarEmail>([](auto& a) { a.SetIdEmail(2); })
               .Criar();
  TProcessoDAO(*FConn).Insert(*p);
  // While the process refers to connection 2 and e-mail 2, deleting either throws. Once the
  // process is deleted, both deletes succeed.
  EXPECT_ANY_THROW(TEmailDAO(*FConn).Delete(2));
  EXPECT_ANY_THROW(TConnectionDAO(*FConn).Delete(2));
  TProcessoDAO(*FConn).Delete(p->Id());
  TEmailDAO(*FConn).Delete(2);
  TConnectionDAO(*FConn).Delete(2);
  EXPECT_FALSE(TEmailDAO(*FConn).Select(2));
  EXPECT_FALSE(TConnectionDAO(*FConn).Select(2));
}

TEST_P(DaoTest, UsersValidityAsIso8601AndPasswordOnlyWhenAsked) {
  TUsuario LUsuario;
  LUsuario.SetNomeUsuario("ana");
  LUsuario.SetNomePessoa("Ana");
  LUsuario.SetSenha("abc123");
  TUsuarioDAO(*FConn).Insert(LUsuario);
  // VALIDITY stays NULL until a validity is set, and it reads back as 0.
  EXPECT_EQ(Consulta("SELECT USERNAME, PASSWORD, VALIDITY FROM \"user\""), "ana,abc123,NULL;");
  EXPECT_EQ(TUsuarioDAO(*FConn).Select(LUsuario.Id())->Validade(), 0);

  // The validity is stored as ISO 8601 text in UTC with milliseconds and a trailing Z, as the
  // query below shows.
  LUsuario.SetValidade(EncodeDateTime(2027, 3, 31, 13, 45, 10, 250));
  LUsuario.SetSenha("");
  TUsuarioDAO(*FConn).Update(LUsuario); // AlterarSenha false: the digest stays
  EXPECT_EQ(Consulta("SELECT PASSWORD, VALIDITY FROM \"user\""),
            "abc123,2027-03-31T13:45:10.250Z;");
  auto LLido = TUsuarioDAO(*FConn).Select(LUsuario.Id());
  EXPECT_EQ(DateToISO8601(LLido->Validade()), "2027-03-31T13:45:10.250Z");
  EXPECT_FALSE(LLido->AlterarSenha());
  // With AlterarSenha true and an empty password, Update writes PASSWORD as NULL.
  LUsuario.SetAlterarSenha(true);
  TUsuarioDAO(*FConn).Update(LUsuario);
  EXPECT_EQ(Consulta("SELECT PASSWORD FROM \"user\""), "NULL;");

  struct Caso {
    const char* texto;
    const char* lido;
  };
  // Text put straight into VALIDITY is parsed on read. A date alone means midnight UTC, and an
  // offset of -03:00 moves 03:04:05 to 06:04:05 UTC. Text that is not a date, or an impossible
  // date such as 30 February, reads as the same value shown as 1899-12-30T00:00:00.000Z.
  for (const Caso& c : {Caso{"2026-01-02", "2026-01-02T00:00:00.000Z"},
                        Caso{"2026-01-02T03:04:05-03:00", "2026-01-02T06:04:05.000Z"},
                        Caso{"não é data", "1899-12-30T00:00:00.000Z"},
                        Caso{"2026-02-30", "1899-12-30T00:00:00.000Z"}}) {
    auto q = FConn->CreateQuery("UPDATE \"user\" SET VALIDITY = :V");
    q->ParamByName("V").SetAsString(c.texto);
    q->ExecSQL();
    EXPECT_EQ(DateToISO8601(TUsuarioDAO(*FConn).Select()->at(0)->Validade()), c.lido) << c.texto;
  }

  TUsuario LOutro;
  LOutro.SetNomeUsuario("ana");
  LOutro.SetNomePessoa("Outra");
  // A second user named "ana" is refused because the username already exists.
  EXPECT_ANY_THROW(TUsuarioDAO(*FConn).Insert(LOutro));
  TUsuarioDAO(*FConn).Delete(LUsuario.Id());
  EXPECT_TRUE(TUsuarioDAO(*FConn).Select()->empty());
}
