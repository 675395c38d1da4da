#include <gtest/gtest.h>

#include "db/uDatabase.h"

using namespace vc;

TEST(DbDefinition, ParamsByKeyWithoutCaseInOrder) {
  TDbDefinition d;
  d.Name = "Vendas";
  d.SetParam("DriverID", "PG");
  d.SetParam("Server", "db1");
  d.SetParam("server", "db2"); // replaces, keeps its place
  d.SetParam("Pooled", "True");
  EXPECT_EQ(d.Param("SERVER"), "db2");
  EXPECT_EQ(d.Param("Port"), "");
  ASSERT_EQ(d.Params.size(), 3u);
  EXPECT_EQ(d.Params[1].first, "Server");
  d.RemoveParam("pooled");
  EXPECT_FALSE(d.HasParam("Pooled"));
}

TEST(DbDefinition, RegistryAddsReplacesFindsAndRemoves) {
  TDbDefinitionRegistry r;
  r.Add({"A", {{"DriverID", "PG"}}});
  r.Add({"B", {{"DriverID", "SQLite"}}});
  r.Add({"a", {{"DriverID", "MSSQL"}}});
  EXPECT_EQ(r.Names(), (std::vector<std::string>{"a", "B"}));
  auto a = r.Find("A");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->Param("DriverID"), "MSSQL");
  r.Remove("b");
  EXPECT_FALSE(r.Find("B").has_value());
  r.Clear();
  EXPECT_TRUE(r.Names().empty());
}

TEST(DbDefinition, OpenRefusesUnknownNamesAndDrivers) {
  struct Caso {
    TDbDefinition def;
    const char* trecho;
  };
  const Caso casos[] = {
      {{"X", {{"DriverID", "Nenhum"}}}, "não tem driver"},
      {{"X", {}}, "não tem driver"},
      {{"X", {{"DriverID", "DB2"}}}, "'DB2' desconhecido"},
  };
  for (const auto& c : casos) {
    try {
      TDbConnection::Open(c.def);
      ADD_FAILURE() << c.trecho;
    } catch (const EDatabase& e) {
      EXPECT_NE(e.Message().find(c.trecho), std::string::npos) << e.Message();
    }
  }
  EXPECT_THROW(TDbConnection::Open(TDbDefinitionRegistry{}, "naoexiste"), EDatabase);
  EXPECT_THROW(TDbConnection::OpenSQLite("DriverID=PG;Database=x"), EDatabase);
}
