#include <gtest/gtest.h>

#include "db/uDbSqlParser.h"

using namespace vc;

namespace {

std::string Joined(const std::vector<std::string>& AItens) {
  std::string r;
  for (const auto& s : AItens)
    r += (r.empty() ? "" : ",") + s;
  return r;
}

} // namespace

TEST(DbSqlParser, FindsNamesOutsideQuotesCommentsAndCasts) {
  struct Caso {
    const char* sql;
    const char* nomes;
    size_t ocorrencias;
  };
  const Caso casos[] = {
      {"select * from t where a = :A and b = :b", "A,b", 2},
      {"select :a, :A, :b", "a,b", 3},
      {"select ':x', \":y\", 'it''s :z' from t where c = :c", "c", 1},
      {"select E'it\\':s :x' , :p", "p", 1},
      {"select $$ :x $$, $tag$ :y $tag$, :z", "z", 1},
      {"select 1 -- :x\n , /* :y /* :w */ :v */ :z", "z", 1},
      {"select a::int, :p::text, b:::q from t", "p", 1},
      {"x := :v; arr[1:2]", "v", 1},
      {"insert into t values (:Ação, :_b2)", "Ação,_b2", 2},
      {"select ':unterminated", "", 0},
      {"select $1, :p", "p", 1},
  };
  for (const auto& c : casos) {
    TDbParsedSql p = ParseSql(c.sql);
    EXPECT_EQ(Joined(p.Names), c.nomes) << c.sql;
    EXPECT_EQ(p.Refs.size(), c.ocorrencias) << c.sql;
  }
}

TEST(DbSqlParser, RendersPlaceholdersPerOccurrence) {
  TDbParsedSql p = ParseSql("update t set a = :a, b = :B where a = :A and c = '::x'");
  std::string pg = RenderSql(p, [](size_t i, size_t) { return "$" + std::to_string(i + 1); });
  EXPECT_EQ(pg, "update t set a = $1, b = $2 where a = $1 and c = '::x'");
  std::string odbc = RenderSql(p, [](size_t, size_t) { return "?"; });
  EXPECT_EQ(odbc, "update t set a = ?, b = ? where a = ? and c = '::x'");
}

TEST(DbSqlParser, AnIdentifierIsQuotedWithItsQuotesDoubled) {
  struct Caso {
    const char* nome;
    const char* citado;
  };
  for (const Caso& c : {Caso{"item", R"("item")"}, Caso{"Caixa Alta", R"("Caixa Alta")"},
                        Caso{R"(a"b)", R"("a""b")"}, Caso{R"(")", R"("""")"},
                        Caso{"o'x; drop", R"("o'x; drop")"}, Caso{"", R"("")"}}) {
    EXPECT_EQ(IdentificadorSql(c.nome), c.citado) << c.nome;
    // The quoted name is one token: what it holds is never read as SQL.
    EXPECT_TRUE(
        ParseSql("select * from " + IdentificadorSql(std::string(c.nome) + " :p") + " where a = :q")
            .Names == std::vector<std::string>{"q"})
        << c.nome;
  }
}

TEST(DbSqlParser, SameNameIgnoresCase) {
  EXPECT_TRUE(SameName("DtLoop", "DTLOOP"));
  EXPECT_FALSE(SameName("DTLOOP", "DTLOOPS"));
}

TEST(DbSqlParser, RecognisesPlainInsertValuesRows) {
  struct Caso {
    const char* sql;
    bool plain;
    const char* row;
  };
  const Caso casos[] = {
      {"INSERT INTO t (a, b) VALUES (:a, :b)", true, "(:a, :b)"},
      {"  -- load\n insert into t values (:a, f(:b, ')')) ;  ", true, "(:a, f(:b, ')'))"},
      {"INSERT INTO t (\"values\") VALUES (':)', :a) -- end", true, "(':)', :a)"},
      {"INSERT INTO t VALUES (:a) ON CONFLICT DO NOTHING", false, ""},
      {"INSERT INTO t VALUES (:a) RETURNING id", false, ""},
      {"INSERT INTO t VALUES (:a), (:b)", false, ""},
      {"INSERT INTO t SELECT :a", false, ""},
      {"INSERT INTO t (a) SELECT x FROM y WHERE z IN (VALUES (:a))", false, ""},
      {"WITH x AS (SELECT 1) INSERT INTO t VALUES (:a)", false, ""},
      {"UPDATE t SET a = :a", false, ""},
      {"INSERT INTO t VALUES (:a", false, ""},
  };
  for (const auto& c : casos) {
    TDbParsedSql p = ParseSql(c.sql);
    size_t b = 0, e = 0;
    ASSERT_EQ(FindInsertValuesRow(p, b, e), c.plain) << c.sql;
    if (c.plain) {
      EXPECT_EQ(p.Sql.substr(b, e - b), c.row) << c.sql;
    }
  }
}
