// Processes as JSON files: a process with one action of every kind, every field set,
// carried between two configuration folders whose identities differ; the faults the
// reader names (and saves nothing for); the free name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "StoreTestSupport.h"
#include "engine/ubProcessoAcaoTipos.h"
#include "engine/ubProcessoCampos.h"
#include "store/ubProcessoJson.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
using TJson = nlohmann::ordered_json;

namespace {

// A configuration folder with its session: connections and e-mail accounts saved in the
// given order (so that identities differ between folders).
struct TPasta {
  TStoreDir Dir;
  TSession Sessao;
  // Connections and accounts are saved in list order, so their identities follow that order. For
  // example, {"Outra", "X", "Destino", "Origem"} gives Destino the id 3.
  explicit TPasta(const std::vector<std::string>& AConexoes,
                  const std::vector<std::string>& AContas) {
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
  // Gives 0 when no connection has that name. Email below follows the same rule for accounts.
  std::int64_t Conexao(const std::string& ANome) const {
    for (const auto& c : Sessao.Connections())
      if (c->Name() == ANome) return c->Id();
    return 0;
  }
  std::int64_t Email(const std::string& ANome) const {
    for (const auto& e : Sessao.Emails())
      if (e->Conta() == ANome) return e->Id();
    return 0;
  }
  // Concatenates the row counts of PROCESS and PROCESSACTION, read through a new connection.
  // Comparing this text before and after shows whether anything was saved.
  std::string Processos() {
    auto db = AbrirBanco();
    return Consulta(*db, "SELECT COUNT(*) FROM PROCESS") +
           Consulta(*db, "SELECT COUNT(*) FROM PROCESSACTION");
  }
};

// One action of every kind, each field set away from its default through the kind table.
std::unique_ptr<TProcesso> ProcessoCompleto(const TPasta& APasta) {
  auto p = std::make_unique<TProcesso>();
  p->SetNome("Vendas");
  p->SetDescricao("Vendas do dia");
  p->SetIdConexao(APasta.Conexao("Origem"));
  p->SetConsultaEmpresas(TConsultaEmpresas::cePersonalizada);
  p->SetFuncaoConsultaEmpresas("f()");
  p->SetFlagExecucao(TFlagExecucao::feConsulta);
  p->SetConsultaFlagExecucao("SELECT 1");
  p->SetEnvioEmail(TModoEnvioEmail::meeNaoEnviar);
  p->SetRetornarJSON(true);
  p->SetExecucaoExclusiva(true);
  p->SetVariaveisApi({"DATA", "cliente_1"});
  // Builds one action per entry of TiposAcao, so the process holds exactly one action of each kind
  // in table order.
  for (const TTipoAcao& tipo : TiposAcao()) {
    auto a = tipo.Criar();
    for (const TCampoAcao& c : tipo.Campos) {
      TValorCampo v;
      // Each field gets a value chosen from its type. Connection and account ids come from this
      // folder and are written to the file by name. Ordinals take their last enumerator, for
      // example 2 when there are three. Texts carry quotes, non-ASCII characters, a newline and
      // "%X%". Fields of any other type get a "segredo-" value, which the export test checks never
      // reaches the file.
      if (std::string_view(c.Nome) == "IdConexao")
        v = APasta.Conexao("Destino");
      else if (std::string_view(c.Nome) == "IdEmail")
        v = APasta.Email("avisos@x");
      else if (c.Tipo == TCampoTipo::ctDicionario)
        v = THeaderDictionary{{"X-Um", "1"}, {"Accept", "ç/json"}};
      else if (c.Tipo == TCampoTipo::ctOrdinal)
        v = static_cast<std::int64_t>(c.Enumeradores.size() - 1);
      else if (c.Tipo == TCampoTipo::ctInteiro)
        v = std::int64_t{-42};
      else if (c.Tipo == TCampoTipo::ctBooleano)
        v = std::int64_t{1};
      else if (c.Tipo == TCampoTipo::ctTexto)
        v = std::string(c.Nome) + " \"ação\"\n%X%";
      else
        v = std::string("segredo-") + c.Nome;
      // Gravar writes the value into the action through the field table, not through a typed
      // setter.
      c.Gravar(*a, v);
    }
    // An insert needs a select before it: the SQL action stays a select into JSON.
    if (auto* sql = dynamic_cast<TProcessoAcaoExecutarSQL*>(a.get()))
      sql->SetExecutarSqlTipo(TExecutarSqlTipo::estSelectJSON);
    p->Acoes().push_back(std::move(a));
  }
  return p;
}

std::string Exportado(TPasta& APasta) {
  // The process is exported without being saved. NomesDaSessao supplies the connection and account
  // names of this folder for the export.
  auto p = ProcessoCompleto(APasta);
  return ExportarProcessoJson(*p, NomesDaSessao(APasta.Sessao));
}

} // namespace

TEST(ProcessoJson, EveryKindSurvivesTheTripBetweenFolders) {
  std::string texto;
  {
    // origem goes out of scope at the end of this block, so only the exported text is carried into
    // the destination folder.
    TPasta origem({"Origem", "Destino"}, {"avisos@x"});
    auto p = ProcessoCompleto(origem);
    origem.Sessao.SalvarProcesso(p);
    const TProcesso& salvo = *origem.Sessao.Processos().front();
    texto = ExportarProcesso(origem.Sessao, salvo);
  }
  // No field holding a "segredo-" value appears anywhere in the exported text.
  EXPECT_EQ(texto.find("segredo"), std::string::npos) << texto;
  const TJson lido = TJson::parse(texto);
  EXPECT_EQ(lido["formato"], "varentim-connect/processo");
  EXPECT_EQ(lido["acoes"].size(), TiposAcao().size());
  // The first action is the SQL action, and its connection is written as the name "Destino", not
  // as an id.
  EXPECT_EQ(lido["acoes"][0]["Conexao"], "Destino");
  EXPECT_EQ(lido["acoes"][0]["ExecutarSqlTipo"], "estSelectJSON");

  // Other identities: more connections and accounts, saved in another order.
  TPasta destino({"Outra", "X", "Destino", "Origem"}, {"z@z", "avisos@x"});
  // ImportarProcesso returns the new process's id. The new session, relida, reloads from the store
  // to show that the process was actually saved.
  const std::int64_t id = ImportarProcesso(destino.Sessao, texto);
  TSession relida;
  relida.Load();
  const TProcesso* p = relida.GetProcesso(id);
  ASSERT_NE(p, nullptr);
  // Names are resolved to the destination folder's own ids.
  EXPECT_EQ(p->IdConexao(), destino.Conexao("Origem"));
  EXPECT_EQ(destino.Conexao("Destino"), 3); // not the exporting folder's 2
  const auto* sql = dynamic_cast<const TProcessoAcaoExecutarSQL*>(p->Acoes()[0].get());
  ASSERT_NE(sql, nullptr);
  EXPECT_EQ(sql->IdConexao(), destino.Conexao("Destino"));
  // Imported actions are stored with new, non-zero ids.
  EXPECT_NE(p->Acoes()[0]->Id(), 0);
  // Everything else equal: the process read back writes the same file.
  EXPECT_EQ(ExportarProcesso(relida, *p), texto);
}

// Every field of the process's table, set away from its default, comes back from the store
// when it has a column, and from the file into another folder when the file carries it.
TEST(ProcessoJson, EveryProcessFieldSurvivesTheStoreAndTheFile) {
  std::string texto;
  std::vector<TValorCampo> valores;
  TAgendamentos agendamentos;
  // Schedules compared without their rows' ids.
  const auto semIds = [](TAgendamentos a) {
    for (TAgendamento& x : a)
      x.Id = 0;
    return a;
  };
  {
    TPasta origem({"Origem"}, {});
    auto p = std::make_unique<TProcesso>();
    for (const TCampoProcesso& c : CamposProcesso()) {
      // Each field starts from the process's current value. Types not handled below, such as key
      // integers, keep that value unchanged.
      TValorCampo v = c.Ler(*p);
      if (std::string_view(c.Nome) == "IdConexao")
        v = origem.Conexao("Origem");
      else if (c.Tipo == TCampoTipo::ctOrdinal)
        v = static_cast<std::int64_t>(c.Enumeradores.size() - 1);
      else if (c.Tipo == TCampoTipo::ctInteiro && !c.Chave)
        v = std::int64_t{7};
      else if (c.Tipo == TCampoTipo::ctBooleano)
        v = std::int64_t{1};
      else if (c.Tipo == TCampoTipo::ctTexto)
        v = std::string(c.Nome) + " ação";
      else if (c.Tipo == TCampoTipo::ctNomes)
        v = TListaNomes{"DATA", "_x9", "Cliente"};
      c.Gravar(*p, v);
      // valores[i] holds the value of field i, so the checks below can be indexed by the same
      // position in CamposProcesso().
      valores.push_back(v);
    }
    TAgendamento agenda;
    agenda.Expressao = "30 2 * * MON-FRI";
    agenda.FusoHorario = "America/Sao_Paulo";
    agenda.Ativo = false;
    agenda.Perdidas = TPerdidasAgenda::paTodas;
    agenda.Sobreposicao = TSobreposicaoAgenda::saEnfileirar;
    agenda.Tentativas = 3;
    agenda.PausaSegundos = 120;
    agendamentos = {agenda, TAgendamento{0, "@daily", "", true, TPerdidasAgenda::paNenhuma,
                                         TSobreposicaoAgenda::saIgnorar, 0, 60}};
    p->SetAgendamentos(agendamentos);
    origem.Sessao.SalvarProcesso(p);
    TSession relida;
    relida.Load();
    const TProcesso& lido = *relida.Processos().front();
    for (size_t i = 0; i < CamposProcesso().size(); ++i) {
      const TCampoProcesso& c = CamposProcesso()[i];
      // Only fields with a store column are compared after reloading. Key fields are skipped
      // because the store assigns them.
      if (c.Coluna != nullptr && !c.Chave) {
        EXPECT_EQ(c.Ler(lido), valores[i]) << c.Nome;
      }
    }
    EXPECT_EQ(semIds(lido.Agendamentos()), agendamentos);
    texto = ExportarProcesso(relida, lido);
  }
  TPasta destino({"Outra", "Origem"}, {});
  const std::int64_t id = ImportarProcesso(destino.Sessao, texto);
  const TProcesso& importado = *destino.Sessao.GetProcesso(id);
  for (size_t i = 0; i < CamposProcesso().size(); ++i) {
    const TCampoProcesso& c = CamposProcesso()[i];
    // A VersaoArquivo of 0 marks fields the file does not carry, so those fields are not compared
    // after import.
    if (c.VersaoArquivo == 0) continue;
    // The connection is compared by name, because "Origem" has id 1 in the source folder and id 2
    // here.
    if (std::string_view(c.Nome) == "IdConexao")
      EXPECT_EQ(importado.IdConexao(), destino.Conexao("Origem"));
    else
      EXPECT_EQ(c.Ler(importado), valores[i]) << c.Nome;
  }
  EXPECT_EQ(semIds(importado.Agendamentos()), agendamentos);
}

TEST(ProcessoJson, FaultsAreNamedAndNothingIsSaved) {
  struct TCaso {
    const char* Nome;
    std::function<void(TJson&)> Mudar;
    const char* Mensagem;
  };
  // Each case changes one thing in a valid export. The import must then throw EProcessoJson, and
  // the message must contain the given text.
  const std::vector<TCaso> casos = {
      {"format", [](TJson& j) { j["formato"] = "outro"; }, "arquivo, campo \"formato\""},
      {"version", [](TJson& j) { j["versao"] = 5; }, "arquivo, campo \"versao\""},
      {"schedules in version 3",
       [](TJson& j) { j["agendamentos"] = TJson::parse(R"([{"Expressao": "0 2 * * *"}])"); },
       "arquivo, campo \"agendamentos\""},
      {"schedule expression",
       [](TJson& j) {
         // Schedules are only accepted from version 4. There, the second expression is rejected
         // and the error names its 1-based position.
         j["versao"] = 4;
         j["agendamentos"] =
             TJson::parse(R"([{"Expressao": "0 2 * * *"}, {"Expressao": "*/0 * * * *"}])");
       },
       "Agendamento 2: "},
      {"schedule zone",
       [](TJson& j) {
         j["versao"] = 4;
         j["agendamentos"] =
             TJson::parse(R"([{"Expressao": "0 2 * * *", "FusoHorario": "Lua/Mar"}])");
       },
       "Lua/Mar"},
      {"exclusive in version 1", [](TJson& j) { j["versao"] = 1; },
       "processo, campo \"ExecucaoExclusiva\": campo desconhecido"},
      {"api variables in version 2", [](TJson& j) { j["versao"] = 2; },
       "processo, campo \"VariaveisApi\": campo desconhecido"},
      {"api variables not a list", [](TJson& j) { j["processo"]["VariaveisApi"] = "DATA"; },
       "processo, campo \"VariaveisApi\": esperada uma lista de nomes de variável"},
      {"api variable name",
       [](TJson& j) {
         // "1X" starts with a digit and is rejected as a variable name, while "DATA" is accepted.
         j["processo"]["VariaveisApi"] = {"DATA", "1X"};
       },
       "processo, campo \"VariaveisApi\": nome de variável inválido: 1X"},
      {"kind", [](TJson& j) { j["acoes"][1]["Tipo"] = "patNada"; },
       "ação 2, campo \"Tipo\": tipo de ação desconhecido"},
      {"type", [](TJson& j) { j["acoes"][0]["Sql"] = 5; },
       "ação 1 (patExecutarSQL), campo \"Sql\": esperado um texto"},
      {"boolean", [](TJson& j) { j["processo"]["Transacao"] = "sim"; },
       "processo, campo \"Transacao\": esperado true ou false"},
      {"enumerator", [](TJson& j) { j["acoes"][3]["LogLevel"] = "allError"; },
       "ação 4 (patLog), campo \"LogLevel\": esperado um destes textos: allTrace, allDebug"},
      {"range", [](TJson& j) { j["acoes"][2]["Timeout"] = 1LL << 40; },
       "ação 3 (patRequisicaoHTTP), campo \"Timeout\": valor fora da faixa"},
      {"header", [](TJson& j) { j["acoes"][2]["CustomHeader"]["X-Um"] = 1; },
       "campo \"CustomHeader.X-Um\": esperado um texto"},
      {"unknown field", [](TJson& j) { j["acoes"][13]["Extra"] = ""; },
       "ação 14 (patPythonScript), campo \"Extra\": campo desconhecido"},
      {"unknown top", [](TJson& j) { j["mais"] = 1; }, "arquivo, campo \"mais\""},
      {"secret", [](TJson& j) { j["acoes"][1]["Senha"] = "x"; }, "campo \"Senha\": senhas"},
      {"connection", [](TJson& j) { j["acoes"][0]["Conexao"] = "Sumiu"; },
       "a conexão \"Sumiu\" não existe"},
      {"account", [](TJson& j) { j["acoes"][8]["Email"] = "ninguem@x"; },
       "ação 9 (patEnviarEmail), campo \"Email\": a conta de e-mail \"ninguem@x\" não existe"},
      {"identity", [](TJson& j) { j["processo"]["Conexao"] = 2; },
       "processo, campo \"Conexao\": esperado o nome de uma conexão"},
      {"no connection", [](TJson& j) { j["acoes"][0].erase("Conexao"); },
       "ação 1 (patExecutarSQL), campo \"Conexao\": obrigatório"},
      {"name", [](TJson& j) { j["processo"]["Nome"] = ""; }, "campo \"Nome\""},
      {"action", [](TJson& j) { j["acoes"][0] = 1; }, "ação 1: esperado um objeto"},
      {"insert without a select", [](TJson& j) { j["acoes"][0]["ExecutarSqlTipo"] = "estInsert"; },
       "ação 1: Antes de um processo de inserção deve haver um processo de consulta."},
  };
  TPasta pasta({"Origem", "Destino"}, {"avisos@x"});
  // The base is exported from this same folder, so every name in it resolves here. Only the change
  // made by each case can cause a failure.
  const TJson base = TJson::parse(Exportado(pasta));
  const std::string antes = pasta.Processos();
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // Each case starts from a fresh copy of the base, so earlier changes never leak into later
    // cases.
    TJson j = base;
    caso.Mudar(j);
    try {
      ImportarProcesso(pasta.Sessao, j.dump());
      ADD_FAILURE() << "accepted";
    } catch (const EProcessoJson& e) {
      EXPECT_NE(std::string(e.what()).find(caso.Mensagem), std::string::npos) << e.what();
    }
  }
  // Inputs that are not JSON, JSON that is not an object, and a deeply nested value must also
  // throw EProcessoJson.
  for (const char* texto : {"", "{", "[1,2]", "{\"formato\": [[[[[[[[[[[[[[]]]]]]]]]]]]]]}"}) {
    SCOPED_TRACE(texto);
    EXPECT_THROW(ImportarProcesso(pasta.Sessao, texto), EProcessoJson);
  }
  // No failed import left a process or action row behind, either in the store or in the session.
  EXPECT_EQ(pasta.Processos(), antes);
  EXPECT_TRUE(pasta.Sessao.Processos().empty());
}

// A file of an older version is read with the defaults of the fields that came after it:
// version 1 (before exclusive runs) not exclusive, versions 1 and 2 (before the API's
// variables) accepting no variable from the API.
TEST(ProcessoJson, OlderVersionsAreReadWithTheDefaultsOfLaterFields) {
  TPasta pasta({"Origem", "Destino"}, {"avisos@x"});
  const TJson atual = TJson::parse(Exportado(pasta));
  // The export from this build is version 3 and carries both later fields with non-default values.
  ASSERT_EQ(atual["versao"], 3);
  ASSERT_EQ(atual["processo"]["ExecucaoExclusiva"], true);
  ASSERT_EQ(atual["processo"]["VariaveisApi"], TJson({"DATA", "cliente_1"}));
  struct TCaso {
    int Versao;
    std::vector<const char*> Sem;
    bool Exclusivo;
  };
  for (const TCaso& c :
       {TCaso{1, {"ExecucaoExclusiva", "VariaveisApi"}, false}, TCaso{2, {"VariaveisApi"}, true}}) {
    SCOPED_TRACE(c.Versao);
    TJson j = atual;
    j["versao"] = c.Versao;
    for (const char* k : c.Sem)
      j["processo"].erase(k);
    // Each import goes into the same folder, so the imported process gets a new name, but that
    // does not affect the fields checked here.
    const TProcesso* p = pasta.Sessao.GetProcesso(ImportarProcesso(pasta.Sessao, j.dump()));
    ASSERT_NE(p, nullptr);
    // Version 2 still carries ExecucaoExclusiva, so it stays true. Version 1 falls back to false.
    EXPECT_EQ(p->ExecucaoExclusiva(), c.Exclusivo);
    EXPECT_TRUE(p->VariaveisApi().empty());
  }
}

TEST(ProcessoJson, ATakenNameGetsTheNextFreeNumber) {
  TPasta pasta({"Origem", "Destino"}, {"avisos@x"});
  const std::string texto = Exportado(pasta);
  std::vector<std::string> nomes;
  // The same text is imported three times into one folder. The first import keeps the name, and
  // each later one takes the next free number starting at 2.
  for (int i = 0; i < 3; ++i)
    nomes.push_back(pasta.Sessao.GetProcesso(ImportarProcesso(pasta.Sessao, texto))->Nome());
  EXPECT_EQ(nomes, (std::vector<std::string>{"Vendas", "Vendas (2)", "Vendas (3)"}));
}
