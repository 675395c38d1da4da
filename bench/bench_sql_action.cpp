// The SQL action on 1,000,000 rows (int, text, numeric, date, timestamp) from the test
// PostgreSQL, run in-process as a stored process runs, against psql in the same run:
//   1. select into a CSV file with header   vs  psql \copy (select ...) to 'file' csv header
//   2. select + batch insert into a table   vs  psql \copy ... to stdout | psql \copy ... from
//   stdin
// Prints the best of a few rounds of each and the ratios. Needs the test services
// (tests/services/start); BENCH_ROWS and BENCH_ROUNDS change the size and the rounds.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "TestProcessos.h"
#include "actions/ubExecutarAcoes.h"
#include "db/uDatabase.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"
#include "TestServices.h"

using namespace vc;

namespace {

// Seconds since the steady clock's epoch; only differences between two calls mean anything.
double Agora() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Peak resident set of RUSAGE_SELF or RUSAGE_CHILDREN; on Linux ru_maxrss is in kilobytes, hence
// the division by 1024 for MB at the callers.
long PicoKb(int AQuem) {
  rusage uso{};
  getrusage(AQuem, &uso);
  return uso.ru_maxrss;
}

// Turns system()'s wait status into the shell's exit code, or -1 when the shell did not exit
// normally.
int Shell(const std::string& AComando) {
  const int r = std::system(AComando.c_str());
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// Ordered by id so both sides read rows in the same order; the column names match the named
// parameters of the INSERT used in the second test.
const char* const Select = "SELECT id, nome, valor, dia, momento FROM bench_sql_src ORDER BY id";

struct TBench {
  TDbDefinition Def;
  std::string Psql; // psql with the connection options

  // Runs a process of the given actions in-process, as a stored process runs.
  double Rodar(const std::function<void(test::TProcessoTeste&)>& AAcoes) {
    // The process is assembled afresh on each call, so no state carries over between rounds.
    test::TProcessoTeste montagem("bench");
    montagem.SemEmail().Conexao(1);
    AAcoes(montagem);
    auto processo = montagem.Criar<TProcessoExecutavel>();
    // Every connection id the process asks for opens a new connection from the same Def, so ids 1
    // and 2 in the insert test are two separate connections to one database.
    processo->SetConnectionFactory([this](std::int64_t) { return TDbConnection::Open(Def); });
    TProcessoManager manager(processo.get());
    manager.SetServicos(vc::TServicosExecucao{{}, {}, {}, vc::CorposAcoes()});
    // Timing starts after assembly, so only Executar is measured, including the connections it
    // opens.
    const double t0 = Agora();
    processo->Executar(manager);
    const double t = Agora() - t0;
    // A failed run exits with 1 instead of returning a time for work that was not done.
    if (manager.ErrorCode() != 0) {
      std::fprintf(stderr, "run failed: %s\n", manager.ErrorMessage().c_str());
      std::exit(1);
    }
    return t;
  }

  // Wall time of a shell command, including psql's start and login; a nonzero result from Shell,
  // including -1, aborts.
  double Comando(const std::string& AComando) {
    const double t0 = Agora();
    if (Shell(AComando) != 0) {
      std::fprintf(stderr, "command failed: %s\n", AComando.c_str());
      std::exit(1);
    }
    return Agora() - t0;
  }
};

} // namespace

int main() {
  const auto servicos = vc::test::ServiceValues();
  // Returns 2 so a missing server is told apart from both success and a failed run.
  if (servicos.count("PG_PORT") == 0) {
    std::fprintf(stderr, "the test PostgreSQL is not running (tests/services/start)\n");
    return 2;
  }
  const char* envLinhas = std::getenv("BENCH_ROWS");
  const char* envRodadas = std::getenv("BENCH_ROUNDS");
  // atol and atoi give 0 for non-numeric text; with 0 rounds the best times stay at 1e9.
  const long linhas = envLinhas ? std::atol(envLinhas) : 1000000;
  const int rodadas = envRodadas ? std::atoi(envRodadas) : 3;

  TBench b;
  b.Def.Name = "BENCH";
  b.Def.SetParam("DriverID", "PG");
  b.Def.SetParam("Server", servicos.at("PG_HOST"));
  b.Def.SetParam("Port", servicos.at("PG_PORT"));
  b.Def.SetParam("Database", servicos.at("PG_DATABASE"));
  b.Def.SetParam("User_Name", servicos.at("PG_USER"));
  b.Psql = "psql -X -q -h " + servicos.at("PG_HOST") + " -p " + servicos.at("PG_PORT") + " -U " +
           servicos.at("PG_USER") + " -d " + servicos.at("PG_DATABASE");

  {
    auto c = TDbConnection::Open(b.Def);
    auto q = c->CreateQuery("SELECT count(*) FROM pg_tables WHERE tablename = 'bench_sql_src'");
    q->Open();
    // The source table is rebuilt only when it is missing or its row count differs from linhas, so
    // repeated runs with the same BENCH_ROWS reuse it.
    bool refazer = q->Fields(0).AsInteger() == 0;
    if (!refazer) {
      auto n = c->CreateQuery("SELECT count(*) FROM bench_sql_src");
      n->Open();
      refazer = n->Fields(0).AsInteger() != linhas;
    }
    if (refazer) {
      std::printf("creating bench_sql_src with %ld rows...\n", linhas);
      c->ExecSQL("DROP TABLE IF EXISTS bench_sql_src");
      // For i = 3 this gives id 3, nome 'cliente 3 da silva', valor 3.75, dia 2020-01-04 and
      // momento 2020-01-01 08:00:51; dia cycles every 2000 rows.
      c->ExecSQL(
          "CREATE TABLE bench_sql_src AS SELECT i AS id, 'cliente ' || i || ' da silva' AS nome, "
          "(i * 1.25)::numeric(14,2) AS valor, DATE '2020-01-01' + mod(i, 2000) AS dia, "
          "TIMESTAMP '2020-01-01 08:00:00' + i * interval '17 second' AS momento "
          "FROM generate_series(1, " +
          std::to_string(linhas) + ") i");
      // Refreshes the planner statistics on the new table before the first timed read.
      c->ExecSQL("VACUUM ANALYZE bench_sql_src");
    }
    // Two statements in one call leave an empty destination table with the source's column types.
    c->ExecSQL("DROP TABLE IF EXISTS bench_sql_dst; CREATE TABLE bench_sql_dst "
               "(id int, nome text, valor numeric(14,2), dia date, momento timestamp)");
  }
  // The pid keeps the files of concurrent runs apart; the action writes .csv and psql writes
  // .psql.csv.
  const std::string arquivo = "/tmp/bench_sql_action_" + std::to_string(::getpid());

  // 1. CSV file with header.
  double melhorCsv = 1e9, melhorCopy = 1e9;
  for (int r = 0; r < rodadas; ++r) {
    // \copy runs on the client side, so psql writes the file locally, as the action does.
    melhorCopy = std::min(melhorCopy, b.Comando(b.Psql + " -c \"\\copy (" + Select + ") to '" +
                                                arquivo + ".psql.csv' csv header\""));
    melhorCsv = std::min(melhorCsv, b.Rodar([&](test::TProcessoTeste& p) {
      p.Sql(1, TExecutarSqlTipo::estSelect, Select, [&](auto& a) {
        a.SetSalvarArquivo(true);
        a.SetNomeArquivo(arquivo + ".csv");
        a.SetCsvCabecalho(true);
      });
    }));
  }
  // Below 1 means the action is faster: 9.0 s against 10.0 s prints 0.90. The peak memory counts
  // everything since this process started.
  std::printf("csv    (%ld rows): SQL action %.3f s, psql \\copy %.3f s, ratio %.2f (target <= "
              "0.90; the whole program's: bench_program); "
              "peak memory of this process %.0f MB\n",
              linhas, melhorCsv, melhorCopy, melhorCsv / melhorCopy, PicoKb(RUSAGE_SELF) / 1024.0);

  // 2. Select + batch insert into another table, on a second connection.
  double melhorInsert = 1e9, melhorPipe = 1e9;
  // The table is emptied before each side runs, so both insert into an empty table.
  const std::string truncar = b.Psql + " -c 'TRUNCATE bench_sql_dst'";
  for (int r = 0; r < rodadas; ++r) {
    b.Comando(truncar);
    // Two psql processes joined by a pipe, one copying out as text and one copying in; the timed
    // span covers both.
    melhorPipe =
        std::min(melhorPipe, b.Comando(b.Psql + " -c \"\\copy (" + Select + ") to stdout\" | " +
                                       b.Psql + " -c \"\\copy bench_sql_dst from stdin\""));
    b.Comando(truncar);
    melhorInsert = std::min(melhorInsert, b.Rodar([&](test::TProcessoTeste& p) {
      // The select on connection 1 feeds the insert on connection 2; its :id ... :momento names
      // are the select's column names.
      p.Sql(1, TExecutarSqlTipo::estSelect, Select)
          .Sql(2, TExecutarSqlTipo::estInsert,
               "INSERT INTO bench_sql_dst (id, nome, valor, dia, momento) "
               "VALUES (:id, :nome, :valor, :dia, :momento)");
    }));
  }
  // This peak is the maximum over the whole run so far, so it is never below the figure printed
  // for the CSV test.
  std::printf("insert (%ld rows): SQL action %.3f s, psql copy pipe %.3f s, ratio %.2f (target <= "
              "0.90; the whole program's: bench_program); "
              "peak memory %.0f MB\n",
              linhas, melhorInsert, melhorPipe, melhorInsert / melhorPipe,
              PicoKb(RUSAGE_SELF) / 1024.0);
  // Only the two CSV files are removed; bench_sql_src and bench_sql_dst stay in the database for
  // the next run.
  std::remove((arquivo + ".csv").c_str());
  std::remove((arquivo + ".psql.csv").c_str());
  return 0;
}
