// The configuration store on both back ends: the session's load and saves, the legacy
// folder's import, processes carried as JSON, and the schema PostgreSQL is given.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "StoreBackendSupport.h"
#include "TestProcessos.h"
#include "base/uIniFileReader.h"
#include "base/ubEncryptUtils.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoAcaoTipos.h"
#include "store/uVManager.h"
#include "store/ubProcessoDAO.h"
#include "store/ubProcessoJson.h"
#include "store/ubSQLiteMigration.h"
#include "store/ubSession.h"

using namespace vc;
using vc::test::Consulta;
using vc::test::ReadFileBytes;
using vc::test::TBackendTeste;
using vc::test::TProcessoTeste;
using vc::test::TStoreBackend;
using vc::test::WriteFileBytes;

namespace {

class StoreBackendTest : public ::testing::TestWithParam<TBackendTeste> {
protected:
  void SetUp() override {
    VC_STORE_BACKEND_PRONTO(GetParam());
    FNivel = GLogLevel;
    FStore = std::make_unique<TStoreBackend>(GetParam());
  }
  void TearDown() override {
    FStore.reset();
    GLogLevel = FNivel;
  }
  std::unique_ptr<TStoreBackend> FStore;
  TLogLevel FNivel{};
};
VC_STORE_BACKENDS(StoreBackendTest);

std::string Fixture(const std::string& ANome) {
  return ReadFileBytes(std::string(VC_FIXTURES_DIR) + "/legacy/" + ANome);
}

} // namespace

TEST_P(StoreBackendTest, SessionLoadsSavesDeletesAndKeepsItsListsInStep) {
  WriteFileBytes(FStore->Dir() / "VarentimConnect.ini", "[LOG]\r\nLEVEL=5\r\n");
  GLogLevel = TLogLevel::llError;
  TSession LSessao;
  FStore->Configurar(LSessao);
  LSessao.Load();
  EXPECT_EQ(std::filesystem::exists(FStore->Dir() / "VarentimConnect.db"), !FStore->Postgres());
  EXPECT_TRUE(LSessao.GlobalMigrationExecuted());
  EXPECT_EQ(LSessao.Liberacao(), 1);
  EXPECT_EQ(LSessao.Troca(), 6);
  EXPECT_TRUE(LSessao.Processos().empty());
  EXPECT_EQ(GLogLevel, TLogLevel::llError); // no named connection: threshold untouched

  auto LConexao = std::make_unique<TConnection>();
  LConexao->SetName("Principal");
  TConnection* LConexaoPtr = LConexao.get();
  LSessao.SalvarConnection(LConexao);
  EXPECT_FALSE(LConexao);
  EXPECT_EQ(LConexaoPtr->Id(), 1);
  EXPECT_EQ(LSessao.GetConnection(1), LConexaoPtr);

  auto LEmail = std::make_unique<TEmail>();
  LEmail->SetHost("smtp");
  LEmail->SetConta("c");
  LEmail->SetUsuario("u");
  LEmail->SetDestinatario("d");
  LEmail->SetSenha("s");
  TEmail* LEmailPtr = LEmail.get();
  LSessao.SalvarEmail(LEmail);
  EXPECT_EQ(LSessao.Emails().size(), 1u);
  EXPECT_EQ(LSessao.GetEmail(LEmailPtr->Id()), LEmailPtr);
  LEmailPtr->SetHost("smtp2");
  LSessao.SalvarEmail(*LEmailPtr); // saved again: an update

  TProcessoTeste("Vendas")
      .Conexao(1)
      .Acao<TProcessoAcaoEnviarEmail>([&](auto& a) { a.SetIdEmail(LEmailPtr->Id()); })
      .Salvar(LSessao);
  EXPECT_NE(LSessao.GetProcesso("Vendas"), nullptr);
  EXPECT_EQ(LSessao.GetProcesso("vendas"), nullptr);
  EXPECT_EQ(LSessao.GetProcesso(LSessao.GetProcesso("Vendas")->Id()),
            LSessao.GetProcesso("Vendas"));

  auto LUsuario = std::make_unique<TUsuario>();
  LUsuario->SetNomeUsuario("ana");
  LUsuario->SetNomePessoa("Ana");
  LSessao.SalvarUsuario(LUsuario);
  auto LDuplicado = std::make_unique<TUsuario>();
  LDuplicado->SetNomeUsuario("ana");
  LDuplicado->SetNomePessoa("Outra");
  EXPECT_ANY_THROW(LSessao.SalvarUsuario(LDuplicado));
  EXPECT_TRUE(LDuplicado); // a failed insert leaves the object with the caller
  EXPECT_EQ(LSessao.Usuarios().size(), 1u);
  EXPECT_EQ(LSessao.GetUsuario("ana"), LSessao.Usuarios()[0].get());

  // A second session reads it all back, and the configurations set the log threshold.
  TSession LOutra;
  FStore->Configurar(LOutra);
  LOutra.Load();
  EXPECT_EQ(LOutra.Emails()[0]->Host(), "smtp2");
  EXPECT_EQ(LOutra.Emails()[0]->Senha(), "s");
  EXPECT_EQ(LOutra.Processos()[0]->Acoes().size(), 1u);
  ASSERT_EQ(LOutra.ConexaoDBConfigList().size(), 1u);
  EXPECT_EQ(LOutra.ConexaoDBConfigList()[0]->NomeConexao(), "Principal");
  EXPECT_EQ(GLogLevel, TLogLevel::llDebug);

  // A referenced account cannot go; the object stays in the list.
  EXPECT_ANY_THROW(LSessao.DeletarEmail(*LEmailPtr));
  EXPECT_EQ(LSessao.Emails().size(), 1u);
  LSessao.DeletarProcesso(*LSessao.GetProcesso("Vendas"));
  EXPECT_TRUE(LSessao.Processos().empty());
  LSessao.DeletarEmail(*LEmailPtr);
  LSessao.DeletarUsuario(*LSessao.GetUsuario("ana"));
  EXPECT_TRUE(LSessao.Emails().empty());
  EXPECT_TRUE(LSessao.Usuarios().empty());
}

TEST_P(StoreBackendTest, LegacyFolderBecomesRowsAndSettings) {
  const std::string LPrc = Fixture("completo/KVRIntegradorBI.prc");
  WriteFileBytes(FStore->Dir() / "KVRIntegradorBI.prc", LPrc);
  WriteFileBytes(FStore->Dir() / "VarentimConnect.ini", Fixture("completo/VarentimConnect.ini"));
  auto LConn = FStore->Abrir();
  TDatabaseMigration(*FStore->Store(), *LConn).ExecutarTroca();
  EXPECT_EQ(Consulta(*LConn, "SELECT MAJOR, MINOR FROM VERSIONDATABASE"), "0,59;1,6;");

  // Processes in list order (the empty entry dropped), with the backfill of the later steps.
  EXPECT_EQ(
      Consulta(*LConn,
               "SELECT ID, DSNAME, DSDESCRIPTION, FLCOMPANY, DSCOMPANY, FLEXECUTION, DSEXECUTION, "
               "FLEMAIL, FLRETURNJSON, FLTRANSACTION, FLCONNECTION_REMOVED, IDTEMPLATE, IDMODULO, "
               "ISINTERNALSERVICE, IDCONNECTION FROM PROCESS ORDER BY ID"),
      "1,Vendas,Vendas do dia,3,select empresa from empresas,2,select "
      "true,1,1,0,NULL,NULL,NULL,NULL,1;"
      "2,Estoque,,0,,1,,0,0,1,NULL,NULL,NULL,NULL,1;"
      "3,Vazio,,1,,0,,0,0,0,NULL,NULL,NULL,NULL,1;");
  EXPECT_EQ(Consulta(*LConn, "SELECT IDPROCESS, FLTYPE, NRORDER FROM PROCESSACTION ORDER BY ID"),
            "1,4,0;1,6,1;1,0,2;1,1,3;1,7,4;1,5,5;2,3,0;2,0,1;");
  // The second process had [log, nothing, SQL]: two actions, orders 0 and 1.
  EXPECT_EQ(Consulta(*LConn, "SELECT ID, FLLEVEL, DSMESSAGE FROM PROCESSACTIONLOG"),
            "7,2,Início do estoque;");
  EXPECT_EQ(
      Consulta(*LConn,
               "SELECT ID, DSSQL, DSVARIABLES, FLTYPE, FLCONNECTION_REMOVED, DSCSVSEPARATORVALUE, "
               "ISCSVHEADER, IDCONNECTION, ISSAVEFILE, DSFILE, ISCSVQUOTESTRING "
               "FROM PROCESSACTIONSQL ORDER BY ID"),
      "3,select cliente, total from vendas where dia = :DIA,cliente,total,1,NULL,;,0,1,0,NULL,1;"
      "8,update estoque set saldo = 0,,0,NULL,;,0,1,0,NULL,1;");
  EXPECT_EQ(Consulta(*LConn, "SELECT * FROM PROCESSACTIONTRANSMIT"),
            "4,https://bi.example.com/api/vendas,0,0,NULL,NULL,NULL,0,0,NULL,NULL,NULL,NULL;");
  EXPECT_EQ(Consulta(*LConn, "SELECT * FROM PROCESSACTIONLOOPSTART"), "2,2,DIA,10,1,31,2,3,0;");

  // The program reads them back as it reads processes it stored itself.
  auto LProcessos = TProcessoDAO(*LConn).Select();
  ASSERT_EQ(LProcessos->size(), 3u);
  ASSERT_EQ((*LProcessos)[1]->Acoes().size(), 2u);
  EXPECT_EQ((*LProcessos)[1]->Acoes()[1]->Tipo(), TProcessoAcaoTipo::patExecutarSQL);

  // The notification account: one row with the password encrypted, and its id in the settings.
  EXPECT_EQ(Consulta(*LConn,
                     "SELECT ID, DSHOST, VLPORT, DSACCOUNT, DSUSER, DSRECIPIENT, ISTLS, FLTLSTYPE, "
                     "FLTLSVERSION FROM EMAIL"),
            "1,smtp.example.com,587,bi@example.com,bi,ops@example.com,1,3,5;");
  const std::string LSenha = Consulta(*LConn, "SELECT DSPASS FROM EMAIL");
  EXPECT_EQ(LSenha.substr(0, 3), std::string("$Y") + char(22));
  EXPECT_EQ(TEncryptUtils::Decrypt(LSenha.substr(0, LSenha.size() - 1)), "segredo ção");
  const TIniFile LIni = LoadIniFile("VarentimConnect.ini");
  EXPECT_EQ(LIni.ReadString("EMAIL", "ID"), "1");
  EXPECT_EQ(LIni.ReadString("EMAIL", "HOST"), "smtp.example.com");
  EXPECT_EQ(LIni.ReadString("DB", "NOMECONEXAO_1"), "Secundaria");
  EXPECT_EQ(LIni.ReadString("LOG", "LEVEL"), "2");
  EXPECT_EQ(TEncryptUtils::Decrypt(LIni.ReadString("EMAIL", "PASS")), "segredo ção");

  // Both legacy connection names: ids 1 and 2 in that order.
  EXPECT_EQ(Consulta(*LConn, "SELECT ID, NAME FROM CONNECTION"), "1,Principal;2,Secundaria;");
  // The process file is left as it was.
  EXPECT_EQ(ReadFileBytes(FStore->Dir() / "KVRIntegradorBI.prc"), LPrc);
}

// PostgreSQL gets the tables, columns and version of a migrated SQLite file, with identity
// keys that also take given ids.
TEST(StoreBackendSchema, PostgresSchemaMatchesTheSQLiteOne) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TStoreBackend LSQLite(TBackendTeste::btSQLite);
  auto LLite = LSQLite.Abrir();
  TDatabaseMigration(*LSQLite.Store(), *LLite).ExecutarTroca();
  TStoreBackend LPg(TBackendTeste::btPostgres);
  auto LConn = LPg.Abrir();
  TDatabaseMigration(*LPg.Store(), *LConn).ExecutarTroca();

  auto LTabelas = LLite->CreateQuery(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
      "ORDER BY name");
  LTabelas->Open();
  int LContadas = 0;
  for (; !LTabelas->Eof(); LTabelas->Next(), ++LContadas) {
    const std::string t = LTabelas->Fields(0).AsString();
    const std::string LColunasLite =
        Consulta(*LLite, "SELECT lower(name) FROM pragma_table_info('" + t + "') ORDER BY cid");
    std::string LMinusculo = t;
    for (char& ch : LMinusculo)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Consulta(*LConn, "SELECT column_name FROM information_schema.columns WHERE "
                               "table_schema = current_schema() AND table_name = '" +
                                   LMinusculo + "' ORDER BY ordinal_position"),
              LColunasLite)
        << t;
  }
  EXPECT_GE(LContadas, 16);
  EXPECT_EQ(Consulta(*LConn, "SELECT MAJOR, MINOR FROM VERSIONDATABASE"),
            Consulta(*LLite, "SELECT MAJOR, MINOR FROM VERSIONDATABASE"));
  EXPECT_EQ(Consulta(*LConn, "SELECT table_name, data_type FROM information_schema.columns "
                             "WHERE table_schema = current_schema() AND is_identity = 'YES' "
                             "ORDER BY table_name"),
            "connection,bigint;email,bigint;process,bigint;processaction,bigint;"
            "processschedule,bigint;scheduletick,bigint;user,bigint;"
            "versiondatabase,bigint;");
}

namespace {

// A folder with its session on a store, connections and accounts saved in the given order
// (so that identities differ between stores).
struct TPasta {
  TStoreBackend Store;
  TSession Sessao;
  TPasta(TBackendTeste ABackend, const std::vector<std::string>& AConexoes,
         const std::vector<std::string>& AContas)
      : Store(ABackend) {
    Store.Configurar(Sessao);
    Sessao.Load();
    for (const auto& n : AConexoes) {
      auto c = std::make_unique<TConnection>();
      c->SetName(n);
      Sessao.SalvarConnection(c);
    }
    for (const auto& n : AContas) {
      auto e = std::make_unique<TEmail>();
      e->SetConta(n);
      Sessao.SalvarEmail(e);
    }
  }
  std::int64_t Conexao(const std::string& ANome) const {
    for (const auto& c : Sessao.Connections())
      if (c->Name() == ANome) return c->Id();
    return 0;
  }
};

} // namespace

// A process with every action kind exported from an SQLite folder and imported into the
// store under test, whose identities differ, reads back as the same file.
TEST_P(StoreBackendTest, JsonProcessCarriedIntoTheStore) {
  std::string LTexto;
  {
    TPasta LOrigem(TBackendTeste::btSQLite, {"Origem", "Destino"}, {"avisos@x"});
    auto p = std::make_unique<TProcesso>();
    p->SetNome("Vendas");
    p->SetIdConexao(LOrigem.Conexao("Origem"));
    for (const TTipoAcao& LTipo : TiposAcao()) {
      auto a = LTipo.Criar();
      for (const TCampoAcao& c : LTipo.Campos) {
        if (std::string_view(c.Nome) == "IdConexao")
          c.Gravar(*a, LOrigem.Conexao("Destino"));
        else if (std::string_view(c.Nome) == "IdEmail")
          c.Gravar(*a, LOrigem.Sessao.Emails().front()->Id());
        else if (c.Tipo == TCampoTipo::ctTexto)
          c.Gravar(*a, std::string(c.Nome) + " \"ação\"\n");
      }
      p->Acoes().push_back(std::move(a));
    }
    LOrigem.Sessao.SalvarProcesso(p);
    LTexto = ExportarProcesso(LOrigem.Sessao, *LOrigem.Sessao.Processos().front());
  }
  TPasta LDestino(GetParam(), {"Outra", "X", "Destino", "Origem"}, {"z@z", "avisos@x"});
  const std::int64_t LId = ImportarProcesso(LDestino.Sessao, LTexto);
  TSession LRelida;
  LDestino.Store.Configurar(LRelida);
  LRelida.Load();
  const TProcesso* p = LRelida.GetProcesso(LId);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->IdConexao(), 4);
  EXPECT_EQ(p->Acoes().size(), TiposAcao().size());
  EXPECT_EQ(ExportarProcesso(LRelida, *p), LTexto);
}

// Two machines saving the same process at the same moment: each save is one transaction, so
// the process ends with the actions of one save, never a mixture or a half.
TEST_P(StoreBackendTest, ConcurrentSavesOfOneProcessLeaveOneWholeSave) {
  {
    TSession LPreparo;
    FStore->Configurar(LPreparo);
    LPreparo.Load();
    auto c = std::make_unique<TConnection>();
    c->SetName("Principal");
    LPreparo.SalvarConnection(c);
    TProcessoTeste("Disputado").Conexao(1).Salvar(LPreparo);
  }
  const auto Maquina = [&](const std::string& AMarca, int AAcoes) {
    TSession LSessao;
    FStore->Configurar(LSessao);
    LSessao.Load();
    TProcesso& p = *LSessao.GetProcesso(std::string_view("Disputado"));
    for (int i = 0; i < 10; ++i) {
      TProcessoAcaoList LAcoes;
      for (int a = 0; a < AAcoes; ++a) {
        auto l = std::make_unique<TProcessoAcaoLog>();
        l->SetMensagem(AMarca);
        l->SetOrder(a);
        LAcoes.push_back(std::move(l));
      }
      p.SetAcoes(std::move(LAcoes));
      try {
        LSessao.SalvarProcesso(p);
      } catch (const std::exception&) {
        // The other machine removed rows this one still held: this save is refused whole.
      }
    }
  };
  std::thread LA(Maquina, "A", 5), LB(Maquina, "B", 3);
  LA.join();
  LB.join();
  auto LConn = FStore->Abrir();
  const std::string LFinal =
      Consulta(*LConn, "SELECT DSMESSAGE, COUNT(*) FROM PROCESSACTIONLOG GROUP BY DSMESSAGE");
  EXPECT_TRUE(LFinal == "A,5;" || LFinal == "B,3;") << LFinal;
  EXPECT_EQ(Consulta(*LConn, "SELECT COUNT(*) FROM PROCESSACTION"), LFinal == "A,5;" ? "5;" : "3;");
}
