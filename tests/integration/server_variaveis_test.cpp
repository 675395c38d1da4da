// A caller's variables through the built program and curl: a process takes from the API
// only the variables it lists; a value it does not list never reaches its SQL or its Python.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "TestProgram.h"
#include "server_support.h"
#include "sql_support.h"
#include "store/ubProcessoJson.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
using nlohmann::json;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// A process file of one action on the connection ORIGEM; with AVariaveis, the names the API
// may set.
std::string Arquivo(const std::string& ANome, bool ARetornarJson, ordered_json AAcao,
                    const std::vector<std::string>* AVariaveis = nullptr) {
  ordered_json processo = {{"Nome", ANome}, {"Conexao", "ORIGEM"}, {"RetornarJSON", ARetornarJson}};
  if (AVariaveis) processo["VariaveisApi"] = *AVariaveis;
  return ordered_json{{"formato", "varentim-connect/processo"},
                      {"versao", AVariaveis ? 3 : 2},
                      {"processo", processo},
                      {"acoes", ordered_json::array({std::move(AAcao)})}}
      .dump();
}

ordered_json Sql(const std::string& ASql) {
  return {{"Tipo", "patExecutarSQL"},
          {"Conexao", "ORIGEM"},
          {"Sql", ASql},
          {"ExecutarSqlTipo", "estSelectJSON"}};
}

ordered_json Python(const std::string& AScript) {
  return {{"Tipo", "patPythonScript"}, {"Script", AScript}};
}

// Imports the files into the running server's instance as "Importar" does; the server
// serves them from its next request on.
void Importar(const TServidorTeste& AServidor, const std::vector<std::string>& AArquivos) {
  const fs::path anterior = fs::current_path();
  fs::current_path(AServidor.Casa.Path());
  {
    TSession sessao;
    sessao.Load();
    for (const std::string& a : AArquivos) {
      try {
        ImportarProcesso(sessao, a);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }
  fs::current_path(anterior);
}

} // namespace

TEST(ServidorVariaveis, OnlyTheVariablesAProcessListsReachItsRun) {
  VC_REQUIRE_PG();
  TServidorTeste servidor;
  TTempDir pasta;
  const std::string marca = pasta / "injetado";
  const std::string saida = pasta / "saida";
  const std::vector<std::string> nome = {"NOME"}, msg = {"MSG"};
  const std::string linhas = "SELECT coalesce(json_agg(n ORDER BY n), '[]')::text "
                             "FROM (VALUES ('a'), ('b'), ('c')) t(n) WHERE n = ";
  Importar(servidor, {Arquivo("Consulta", true, Sql(linhas + "'%NOME%'")),
                      Arquivo("Consulta segura", true, Sql(linhas + ":NOME"), &nome),
                      Arquivo("Script", false, Python("print('%MSG%')")),
                      Arquivo("Script seguro", false,
                              Python("open('" + saida + "', 'w').write(variaveis['MSG'])"), &msg)});

  const std::string injecao = "' OR 1=1 --";
  const std::string fecha = "x')\nopen('" + marca + "', 'w').write('1')\nprint('";
  struct TCaso {
    const char* Processo; // percent-encoded
    json Variaveis;
    int Status;
    std::string Corpo; // the whole body, or the error's text for a 400
  };
  const TCaso casos[] = {
      // A name the process does not list: refused, named, before anything runs.
      {"Registro", {{"NOME", "x"}}, 400, "Variável não aceita pelo processo: NOME."},
      {"Consulta%20segura",
       {{"NOME", "b"}, {"OUTRA", "1"}},
       400,
       "Variável não aceita pelo processo: OUTRA."},
      {"Consulta", {{"NOME", injecao}}, 400, "Variável não aceita pelo processo: NOME."},
      {"Script", {{"MSG", fecha}}, 400, "Variável não aceita pelo processo: MSG."},
      // Listed names reach the run: a bound parameter and the script's dictionary.
      {"Consulta%20segura", {{"NOME", "b"}}, 200, R"(["b"])"},
      {"Consulta%20segura", {{"NOME", injecao}}, 200, "[]"},
      {"Script%20seguro", {{"MSG", fecha}}, 200, ""},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(std::string(c.Processo) + " " + c.Variaveis.dump());
    const TRespostaCurl r = servidor.Pedir(
        "POST", "/api/v1/processos/" + std::string(c.Processo) + "/execucoes?aguardar=1",
        json{{"variaveis", c.Variaveis}}.dump());
    EXPECT_EQ(r.Status, c.Status) << r.Corpo;
    const json corpo = json::parse(r.Corpo, nullptr, false);
    if (c.Status == 400) {
      EXPECT_EQ(corpo.is_object() ? corpo.value("erro", "") : r.Corpo, c.Corpo) << r.Corpo;
    } else if (!c.Corpo.empty()) {
      EXPECT_EQ(r.Corpo, c.Corpo);
    }
  }
  // The script read the value as a value; nothing was run from it.
  EXPECT_FALSE(fs::exists(marca));
  EXPECT_EQ(fs::exists(saida) ? ReadFileBytes(saida) : std::string(), fecha);
  // The refused starts never ran.
  for (const char* p : {"Consulta", "Script"}) {
    const TRespostaCurl r = servidor.Pedir("GET", "/api/v1/execucoes?processo=" + std::string(p));
    EXPECT_EQ(r.Corpo, "[]") << p;
  }
}
