// The whole program as a user runs it: a folder with stored processes and the built
// VarentimConnect started on them as a scheduler starts it, alternated in the same run with
// psql doing the same work on the same server (A B A B), medians of the rounds:
//   1. select into a CSV file with header     vs  psql \copy (select ...) to 'file' csv header
//   2. select + batch insert, second connection  vs  psql \copy to stdout | psql \copy from stdin
//   3. select + batch insert, same connection    vs  the same psql pipe
//   4. start of a one-action run (VarentimConnect -Inicio), whole process
// then the run history and the store load, whose in-process benchmarks (bench_historico,
// bench_store_load, beside this one) it runs and quotes.
// 1,000,000 rows (int, text, numeric, date, timestamp) of the test PostgreSQL
// (tests/services/start). BENCH_ROWS and BENCH_ROUNDS change the size and the rounds (5);
// BENCH_FOLDER=dir only prepares the program's folder there, for profiling by hand.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestProcessos.h"
#include "TestProgram.h"
#include "db/uDatabase.h"
#include "engine/ubProcessoAcao.h"
#include "store/ubConnection.h"
#include "store/ubSession.h"
#include "TestServices.h"

using namespace vc;
namespace fs = std::filesystem;

namespace {

struct TVez {
  double Segundos = 0;
  long PicoKb = 0; // the process's own peak resident memory
  std::string Saida;
};

// Runs AArgs (AArgs[0] is the program) with stdin closed; dies when it fails.
TVez Rodar(const std::vector<std::string>& AArgs) {
  test::TProgramOptions opcoes;
  opcoes.TimeoutSeconds = 24 * 3600;
  const test::TProgramResult r =
      test::RunProgram(AArgs[0], std::vector<std::string>(AArgs.begin() + 1, AArgs.end()),
                       fs::current_path().string(), opcoes);
  if (r.ExitCode != 0) {
    std::fprintf(stderr, "failed (%d): %s\n%s%s\n", r.ExitCode, AArgs.back().c_str(),
                 r.Stdout.c_str(), r.Stderr.c_str());
    std::exit(1);
  }
  return {r.Seconds, r.PeakKb, r.Stdout + r.Stderr};
}

TVez Shell(const std::string& AComando) { return Rodar({"/bin/sh", "-c", AComando}); }

// A process on connection ORIGEM that sends no e-mail.
test::TProcessoTeste Processo(const std::string& ANome) {
  test::TProcessoTeste p(ANome);
  p.Conexao(1).SemEmail();
  return p;
}

// The program's folder: the program, its settings, the named connections ORIGEM (1) and
// DESTINO (2) on the test server, and the processes measured.
void Configurar(const fs::path& ACasa, const std::map<std::string, std::string>& AServicos,
                const std::string& ASelect, const std::string& ADestino, const std::string& ACsv) {
  test::InstallProgram(ACasa.string());
  const fs::path anterior = fs::current_path();
  fs::current_path(ACasa);
  const std::string base =
      "DriverID=PG\nServer=" + AServicos.at("PG_HOST") + "\nPort=" + AServicos.at("PG_PORT") +
      "\nUser_Name=" + AServicos.at("PG_USER") + "\nDatabase=" + AServicos.at("PG_DATABASE") + "\n";
  std::ofstream("DBConexoes.ini") << "[ORIGEM]\n" << base << "\n[DESTINO]\n" << base;
  {
    TSession s;
    s.Load();
    for (const char* nome : {"ORIGEM", "DESTINO"}) {
      auto c = std::make_unique<TConnection>();
      c->SetName(nome);
      s.SalvarConnection(c);
    }
    const std::string insert = "INSERT INTO " + ADestino +
                               " (id, nome, valor, dia, momento) "
                               "VALUES (:id, :nome, :valor, :dia, :momento)";
    using E = TExecutarSqlTipo;
    Processo("Csv")
        .Sql(1, E::estSelect, ASelect,
             [&](auto& a) {
               a.SetSalvarArquivo(true);
               a.SetNomeArquivo(ACsv);
               a.SetCsvCabecalho(true);
             })
        .Salvar(s);
    for (const auto& [nome, conexao] : {std::pair("InsertOutra", 2), std::pair("InsertMesma", 1)})
      Processo(nome).Sql(1, E::estSelect, ASelect).Sql(conexao, E::estInsert, insert).Salvar(s);
    Processo("Inicio").SetarVariavel("X", "1").Salvar(s);
  }
  fs::current_path(anterior);
}

void Linha(const char* AFigura, double APrograma, double AReferencia, const char* AAlvo,
           long APicoKb) {
  std::printf("%-38s %9.3f s %9.3f s %7.2fx  %-9s %6.0f MB\n", AFigura, APrograma, AReferencia,
              APrograma / AReferencia, AAlvo, APicoKb / 1024.0);
}

// Runs a benchmark program beside this one and prints its output indented.
void Citar(const fs::path& APrograma) {
  std::printf("\n%s:\n", APrograma.filename().c_str());
  std::fflush(stdout);
  std::istringstream in(Rodar({APrograma.string()}).Saida);
  std::string linha;
  while (std::getline(in, linha))
    std::printf("  %s\n", linha.c_str());
}

} // namespace

int main(int, char** argv) {
  const auto servicos = vc::test::ServiceValues();
  if (servicos.count("PG_PORT") == 0) {
    std::fprintf(stderr, "the test PostgreSQL is not running (tests/services/start)\n");
    return 2;
  }
  const char* envLinhas = std::getenv("BENCH_ROWS");
  const char* envRodadas = std::getenv("BENCH_ROUNDS");
  const long linhas = envLinhas ? std::atol(envLinhas) : 1000000;
  const int rodadas = std::max(1, envRodadas ? std::atoi(envRodadas) : 5);
  const std::string sufixo = std::to_string(::getpid());
  const std::string origem = "bench_program_src_" + sufixo;
  const std::string destino = "bench_program_dst_" + sufixo;
  const std::string select = "SELECT id, nome, valor, dia, momento FROM " + origem + " ORDER BY id";

  TDbDefinition def;
  def.Name = "BENCH";
  def.SetParam("DriverID", "PG");
  def.SetParam("Server", servicos.at("PG_HOST"));
  def.SetParam("Port", servicos.at("PG_PORT"));
  def.SetParam("Database", servicos.at("PG_DATABASE"));
  def.SetParam("User_Name", servicos.at("PG_USER"));
  const std::string psql = "psql -X -q -v ON_ERROR_STOP=1 -h " + servicos.at("PG_HOST") + " -p " +
                           servicos.at("PG_PORT") + " -U " + servicos.at("PG_USER") + " -d " +
                           servicos.at("PG_DATABASE");
  auto conexao = TDbConnection::Open(def);
  std::printf("creating %s with %ld rows...\n", origem.c_str(), linhas);
  std::fflush(stdout);
  conexao->ExecSQL("CREATE TABLE " + origem +
                   " AS SELECT i AS id, 'cliente ' || i || ' da silva' AS nome, "
                   "(i * 1.25)::numeric(14,2) AS valor, DATE '2020-01-01' + mod(i, 2000) AS dia, "
                   "TIMESTAMP '2020-01-01 08:00:00' + i * interval '17 second' AS momento "
                   "FROM generate_series(1, " +
                   std::to_string(linhas) + ") i");
  conexao->ExecSQL("VACUUM ANALYZE " + origem);
  conexao->ExecSQL("CREATE TABLE " + destino +
                   " (id int, nome text, valor numeric(14,2), dia date, momento timestamp)");

  // BENCH_FOLDER: only prepare that folder (the program and its processes, the tables
  // left in place) for profiling the program by hand, and stop.
  const char* envPasta = std::getenv("BENCH_FOLDER");
  const fs::path casa = envPasta && *envPasta
                            ? fs::path(envPasta)
                            : fs::temp_directory_path() / ("vc-bench-program-" + sufixo);
  fs::create_directories(casa);
  const std::string csv = (casa / "vendas.csv").string();
  Configurar(casa, servicos, select, destino, csv);
  if (envPasta && *envPasta) {
    std::printf("prepared %s (tables %s, %s)\n", casa.c_str(), origem.c_str(), destino.c_str());
    return 0;
  }
  const std::string programa = (casa / "VarentimConnect").string();
  auto Programa = [&](const char* AProcesso) { return Rodar({programa, AProcesso}); };
  const std::string truncar = "TRUNCATE " + destino;

  std::vector<double> csvProg, csvPsql, outraProg, mesmaProg, pipe, inicio;
  long picoCsv = 0, picoOutra = 0, picoMesma = 0;
  Programa("-Inicio"); // warm-up: the day's backup, the history file, the page cache
  for (int r = 0; r < rodadas; ++r) {
    const TVez c = Programa("-Csv");
    csvProg.push_back(c.Segundos);
    picoCsv = std::max(picoCsv, c.PicoKb);
    csvPsql.push_back(
        Shell(psql + " -c \"\\copy (" + select + ") to '" + csv + ".psql' csv header\"").Segundos);

    conexao->ExecSQL(truncar);
    const TVez o = Programa("-InsertOutra");
    outraProg.push_back(o.Segundos);
    picoOutra = std::max(picoOutra, o.PicoKb);
    conexao->ExecSQL(truncar);
    pipe.push_back(Shell(psql + " -c \"\\copy (" + select + ") to stdout\" | " + psql +
                         " -c \"\\copy " + destino + " from stdin\"")
                       .Segundos);
    conexao->ExecSQL(truncar);
    const TVez m = Programa("-InsertMesma");
    mesmaProg.push_back(m.Segundos);
    picoMesma = std::max(picoMesma, m.PicoKb);
    conexao->ExecSQL(truncar);

    for (int i = 0; i < 5; ++i)
      inicio.push_back(Programa("-Inicio").Segundos);
  }

  std::printf("\nwhole program vs psql, %ld rows, median of %d alternated rounds\n", linhas,
              rodadas);
  std::printf("%-38s %11s %11s %8s  %-9s %9s\n", "figure", "program", "psql", "ratio", "target",
              "peak");
  Linha("select into CSV file with header", vc::test::Mediana(csvProg), vc::test::Mediana(csvPsql), "<= 0.90", picoCsv);
  Linha("select + insert, second connection", vc::test::Mediana(outraProg), vc::test::Mediana(pipe), "<= 0.90",
        picoOutra);
  Linha("select + insert, same connection", vc::test::Mediana(mesmaProg), vc::test::Mediana(pipe), "<= 1.00",
        picoMesma);
  std::printf("%-38s %9.1f ms %33s\n", "start of a one-action run", vc::test::Mediana(inicio) * 1e3,
              "target <= 25 ms");
  std::printf("peak memory target of the same-connection insert: <= 64 MB\n");
  std::fflush(stdout);

  conexao->ExecSQL("DROP TABLE " + origem);
  conexao->ExecSQL("DROP TABLE " + destino);
  conexao.reset();
  fs::remove_all(casa);

  const fs::path aqui = fs::absolute(argv[0]).parent_path();
  for (const char* outro : {"bench_historico", "bench_store_load"})
    if (fs::exists(aqui / outro)) Citar(aqui / outro);
  return 0;
}
