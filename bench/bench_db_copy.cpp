// Copies 1,000,000 rows (int, text, numeric(12,2), date, timestamp) from one PostgreSQL
// table to another through the database layer (select all, then array inserts of 5000 in
// one transaction, as the SQL action's batch insert does) and prints its time against,
// measured in the same run:
//   - the COPY pipe  psql -c "\copy (select ...) to stdout" | psql -c "\copy dst from stdin"
//   - row-by-row prepared inserts through libpq (50,000 rows, scaled to the full count).
// Uses the PostgreSQL of $VC_SERVICES_DIR/services.env (tests/services/start).
// Usage: bench_db_copy [rows] [repetitions]

#include "db/uDatabase.h"
#include "TestServices.h"

#include <libpq-fe.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace vc;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

const char* Columns = "id, txt, val, d, ts";

// Through the layer, as the SQL action's batch insert does: the select read in blocks on one
// connection, each row's fields copied into the slots of an array insert on another,
// executed every 5000 rows, all in one transaction.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double CopyThroughLayer(TDbConnection& AConn, TDbConnection& AOrigem) {
  AConn.ExecSQL("TRUNCATE bench_dst");
  double cpu0 = CpuSeconds();
  auto t0 = Clock::now();
  auto sel = AOrigem.CreateQuery(std::string("SELECT ") + Columns + " FROM bench_src");
  auto ins = AConn.CreateQuery("INSERT INTO bench_dst (id, txt, val, d, ts) VALUES (:id, :txt, :val, :d, :ts)");
  const size_t lote = 5000;
  ins->SetArraySize(lote);
  AConn.StartTransaction();
  sel->OpenStream();
  auto tAberto = Clock::now();
  double emExecute = 0;
  std::vector<TDbField*> campos;
  std::vector<TDbParam*> params;
  for (size_t i = 0; i < ins->ParamCount(); ++i) {
    params.push_back(&ins->Params(i));
    campos.push_back(&sel->FieldByName(params.back()->Name()));
  }
  size_t j = 0;
  for (; !sel->Eof(); sel->Next()) {
    for (size_t c = 0; c < params.size(); ++c) params[c]->SetFromField(*campos[c], j);
    if (j + 1 == lote) {
      auto te = Clock::now();
      ins->Execute(lote);
      emExecute += Seconds(te, Clock::now());
      j = 0;
    } else {
      ++j;
    }
  }
  if (j > 0) ins->Execute(j);
  AConn.Commit();
  sel->Close();
  if (std::getenv("VC_BENCH_DETAIL"))
    std::printf("  layer detail: open %.3f s, execute %.3f s, total %.3f s, client cpu %.3f s\n",
                Seconds(t0, tAberto), emExecute, Seconds(t0, Clock::now()), CpuSeconds() - cpu0);
  return Seconds(t0, Clock::now());
}

double CopyPipe(TDbConnection& AConn, const std::string& APsql) {
  AConn.ExecSQL("TRUNCATE bench_dst");
  std::string cmd = APsql + " -c \"\\copy (SELECT " + Columns + " FROM bench_src) to stdout\" | " + APsql +
                    " -c \"\\copy bench_dst from stdin\" >/dev/null";
  auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "COPY pipe failed: %s\n", cmd.c_str());
    std::exit(1);
  }
  return Seconds(t0, Clock::now());
}

// Row by row: one prepared INSERT executed per row through libpq, in one transaction.
double RowByRow(TDbConnection& AConn, const std::string& AConnInfo, size_t ARows) {
  AConn.ExecSQL("TRUNCATE bench_dst");
  PGconn* c = PQconnectdb(AConnInfo.c_str());
  auto sel = AConn.CreateQuery(std::string("SELECT ") + Columns + " FROM bench_src WHERE id <= " + std::to_string(ARows));
  sel->Open();
  auto t0 = Clock::now();
  PQclear(PQexec(c, "BEGIN"));
  PQclear(PQprepare(c, "ins", "INSERT INTO bench_dst (id, txt, val, d, ts) VALUES ($1, $2, $3, $4, $5)", 5, nullptr));
  std::vector<std::string> v(5);
  const char* valores[5];
  for (; !sel->Eof(); sel->Next()) {
    for (size_t i = 0; i < 5; ++i) {
      v[i] = sel->Fields(i).AsString();
      valores[i] = sel->Fields(i).IsNull() ? nullptr : v[i].c_str();
    }
    PGresult* r = PQexecPrepared(c, "ins", 5, valores, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      std::fprintf(stderr, "row insert failed: %s", PQerrorMessage(c));
      std::exit(1);
    }
    PQclear(r);
  }
  PQclear(PQexec(c, "COMMIT"));
  double s = Seconds(t0, Clock::now());
  PQfinish(c);
  return s;
}

// Reading every row only: the whole result at once, in cursor blocks through the layer, and
// COPY (select) TO STDOUT (FORMAT binary) through libpq with the bytes left undecoded.
void Leituras(TDbConnection& AConn, const std::string& AConnInfo) {
  const std::string sql = std::string("SELECT ") + Columns + " FROM bench_src";
  auto ler = [&](bool ABlocos) {
    auto t0 = Clock::now();
    auto q = AConn.CreateQuery(sql);
    if (ABlocos)
      q->OpenStream();
    else
      q->Open();
    std::int64_t n = 0;
    for (; !q->Eof(); q->Next())
      n += q->Fields(0).IsNull() ? 0 : 1;
    return Seconds(t0, Clock::now());
  };
  const double inteiro = ler(false), blocos = ler(true);
  PGconn* c = PQconnectdb(AConnInfo.c_str());
  auto t0 = Clock::now();
  PQclear(PQexec(c, ("COPY (" + sql + ") TO STDOUT (FORMAT binary)").c_str()));
  char* buf = nullptr;
  size_t bytes = 0;
  for (int n; (n = PQgetCopyData(c, &buf, 0)) > 0; PQfreemem(buf))
    bytes += static_cast<size_t>(n);
  PQclear(PQgetResult(c));
  const double copia = Seconds(t0, Clock::now());
  PQfinish(c);
  std::printf("read only: whole result %.3f s, cursor blocks %.3f s, COPY TO STDOUT binary "
              "(undecoded, %zu bytes) %.3f s\n",
              inteiro, blocos, bytes, copia);
}

} // namespace

int main(int argc, char** argv) {
  size_t linhas = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  int repeticoes = argc > 2 ? std::atoi(argv[2]) : 3;
  const size_t amostra = std::min<size_t>(50000, linhas);
  auto svc = vc::test::ServiceValues();
  if (svc["PG_PORT"].empty()) {
    std::fprintf(stderr, "PostgreSQL not running: start tests/services/start (VC_SERVICES_DIR)\n");
    return 1;
  }
  TDbDefinition def;
  def.Name = "bench";
  def.SetParam("DriverID", "PG");
  def.SetParam("Server", svc["PG_HOST"]);
  def.SetParam("Port", svc["PG_PORT"]);
  def.SetParam("Database", svc["PG_DATABASE"]);
  def.SetParam("User_Name", svc["PG_USER"]);
  std::string conninfo = "host=" + svc["PG_HOST"] + " port=" + svc["PG_PORT"] + " dbname=" + svc["PG_DATABASE"] +
                         " user=" + svc["PG_USER"];
  std::string psql = "psql -X -q -v ON_ERROR_STOP=1 -h " + svc["PG_HOST"] + " -p " + svc["PG_PORT"] + " -U " +
                     svc["PG_USER"] + " -d " + svc["PG_DATABASE"];

  auto conn = TDbConnection::Open(def);
  auto origem = TDbConnection::Open(def);
  conn->ExecSQL("DROP TABLE IF EXISTS bench_src; DROP TABLE IF EXISTS bench_dst");
  conn->ExecSQL("CREATE TABLE bench_src (id integer, txt text, val numeric(12,2), d date, ts timestamp)");
  conn->ExecSQL("CREATE TABLE bench_dst (id integer, txt text, val numeric(12,2), d date, ts timestamp)");
  conn->ExecSQL("INSERT INTO bench_src SELECT i, 'cliente ' || i || ' da silva', (i % 100000) / 100.0 + 0.01, "
                "DATE '2020-01-01' + (i % 1500), TIMESTAMP '2020-01-01 08:00:00' + i * INTERVAL '17 seconds' "
                "FROM generate_series(1, " + std::to_string(linhas) + ") AS i");
  conn->ExecSQL("VACUUM ANALYZE bench_src");

  std::vector<double> camada, pipe, linhaALinha;
  for (int r = 0; r < repeticoes; ++r) {
    if (std::getenv("VC_BENCH_LAYER_ONLY")) {
      camada.push_back(CopyThroughLayer(*conn, *origem));
      continue;
    }
    pipe.push_back(CopyPipe(*conn, psql));
    camada.push_back(CopyThroughLayer(*conn, *origem));
    auto q = conn->CreateQuery("SELECT count(*), sum(id), sum(val) FROM bench_dst");
    q->Open();
    if (q->Fields(0).AsInteger() != static_cast<std::int64_t>(linhas)) {
      std::fprintf(stderr, "layer copied %lld rows, expected %zu\n", static_cast<long long>(q->Fields(0).AsInteger()), linhas);
      return 1;
    }
    linhaALinha.push_back(RowByRow(*conn, conninfo, amostra) * static_cast<double>(linhas) / static_cast<double>(amostra));
  }
  if (std::getenv("VC_BENCH_LAYER_ONLY")) return 0;
  double tc = vc::test::Mediana(camada), tp = vc::test::Mediana(pipe), tr = vc::test::Mediana(linhaALinha);
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  std::printf("rows: %zu, repetitions: %d (medians)\n", linhas, repeticoes);
  std::printf("COPY pipe (psql | psql):          %8.3f s\n", tp);
  std::printf("layer (select + arrays of 5000):  %8.3f s\n", tc);
  std::printf("row by row prepared (%zu, scaled): %8.3f s\n", amostra, tr);
  std::printf("layer / COPY pipe:                %8.2f  (target <= 1.5)\n", tc / tp);
  std::printf("row by row / layer:               %8.2f  (target >= 15)\n", tr / tc);
  std::printf("peak memory (max RSS):            %8.1f MiB\n", static_cast<double>(uso.ru_maxrss) / 1024.0);
  // After the peak above: reading the whole result at once takes its size in memory.
  if (std::getenv("VC_BENCH_READS")) Leituras(*conn, conninfo);
  conn->ExecSQL("DROP TABLE bench_src; DROP TABLE bench_dst");
  return 0;
}
