// Schedules through the built program on a folder's SQLite store: ticks missed while no
// scheduler ran, each policy; a tick that comes while the previous run goes on; a backfill
// from the command line and through the API; the schedule routes and bad input.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include "agenda_support.h"
#include "server_support.h"
#include "sql_support.h"
#include "store/ubAgendaTicks.h"
#include "store/ubConnection.h"
#include "store/ubEmail.h"
#include "store/ubHistorico.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;

namespace {

// "yyyy-mm-dd hh:00" of the hour that holds the Unix second ASegundo, in UTC.
std::string HoraUtc(std::int64_t ASegundo) {
  const std::time_t t = static_cast<std::time_t>(ASegundo);
  // gmtime_r reads the second as UTC, whatever the machine's zone; for example, 3661 gives
  // "1970-01-01 01:00".
  std::tm tm{};
  gmtime_r(&t, &tm);
  char texto[32];
  std::strftime(texto, sizeof texto, "%Y-%m-%d %H:00", &tm);
  return texto;
}

std::string Linhas(const std::string& AProcesso) {
  // The result has one "FLSTATE,NRSKIPPED;" entry per tick of the named process, oldest first,
  // which the tests compare as whole strings.
  return "SELECT t.FLSTATE, t.NRSKIPPED FROM SCHEDULETICK t JOIN PROCESSSCHEDULE s ON s.ID = "
         "t.IDSCHEDULE JOIN PROCESS p ON p.ID = s.IDPROCESS WHERE p.DSNAME = '" +
         AProcesso + "' ORDER BY t.DTTICK";
}

size_t Ocorrencias(const std::string& ATexto, const std::string& AAlvo) {
  size_t n = 0;
  // The search resumes one character past each match, so overlapping matches count: "aaa" holds
  // "aa" twice.
  for (size_t p = ATexto.find(AAlvo); p != std::string::npos; p = ATexto.find(AAlvo, p + 1))
    ++n;
  return n;
}

} // namespace

TEST(Agenda, TicksMissedWhileNoSchedulerRanFollowTheirSchedulesPolicy) {
  VC_REQUIRE_SERVICE("PG_PORT");
  // The policies are compared by saving three processes, one per policy, each with the same hourly
  // schedule.
  TInstanciaAgenda inst("[AGENDADOR]\r\nTOLERANCIA=1\r\n");
  const std::pair<TPerdidasAgenda, const char*> politicas[] = {
      {TPerdidasAgenda::paNenhuma, "Nenhuma"},
      {TPerdidasAgenda::paUltima, "Ultima"},
      {TPerdidasAgenda::paTodas, "Todas"}};
  for (const auto& [politica, nome] : politicas) {
    TAgendamento a = Agenda("0 * * * *");
    a.Perdidas = politica;
    inst.Salvar(ProcessoDeLog(nome, std::string(nome) + " disparo %DTAGENDA|yyyy-mm-dd hh:nn%", {a})
                    .Criar());
  }
  // The schedules were made five and a half hours ago: every hour since was missed.
  constexpr std::int64_t KAtras = 19800;
  // DTSINCE is in milliseconds, so the 19,800 seconds are multiplied by 1,000.
  inst.LojaExecutar("UPDATE PROCESSSCHEDULE SET DTSINCE = DTSINCE - " +
                    std::to_string(KAtras * 1000));
  const std::int64_t agora = std::time(nullptr);
  // Worked example: with agora at 10 h plus 100 s, agora/3600 is 10 and (agora−19800)/3600 is 4,
  // so k is 6 hour starts. A span of 5.5 hours always holds at least 5.
  const std::int64_t k = agora / 3600 - (agora - KAtras) / 3600; // hours that began since
  ASSERT_GE(k, 5);

  auto programa = inst.Iniciar({"--agendador"});
  ASSERT_TRUE(Esperar(
      [&] {
        // The expected count is k + 1: k runs for "Todas", one for "Ultima", and none for
        // "Nenhuma".
        return inst.Historico("SELECT COUNT(*) FROM EXECUCAO WHERE FLRESULTADO = 0") ==
               std::to_string(k + 1) + ";";
      },
      60))
      << inst.Log();
  programa->Signal(SIGTERM);
  EXPECT_EQ(programa->Wait().ExitCode, 0);

  const std::string perdido = std::to_string(static_cast<int>(TEstadoTick::etPerdido));
  const std::string sucesso = std::to_string(static_cast<int>(TEstadoTick::etSucesso));
  // "Nenhuma" keeps a single missed tick that counts k skipped hours. "Ultima" keeps a missed tick
  // counting k − 1, then one success. "Todas" keeps k successes.
  EXPECT_EQ(inst.Loja(Linhas("Nenhuma")), perdido + "," + std::to_string(k) + ";");
  EXPECT_EQ(inst.Loja(Linhas("Ultima")),
            perdido + "," + std::to_string(k - 1) + ";" + sucesso + ",0;");
  std::string todas;
  for (std::int64_t i = 0; i < k; ++i)
    todas += sucesso + ",0;";
  EXPECT_EQ(inst.Loja(Linhas("Todas")), todas);

  // Each run saw its own tick, oldest first; the latest missed hour ran for "Ultima" only.
  const std::string log = inst.Log();
  // This is the start of the current hour, which is the latest of the missed hours.
  const std::int64_t ultimaHora = agora / 3600 * 3600;
  EXPECT_EQ(Ocorrencias(log, "Ultima disparo " + HoraUtc(ultimaHora)), 1u) << log;
  EXPECT_EQ(Ocorrencias(log, "Ultima disparo"), 1u);
  EXPECT_EQ(Ocorrencias(log, "Nenhuma disparo"), 0u);
  size_t antes = 0;
  // The loop walks from the oldest hour to the newest, and each log position must not come before
  // the previous one.
  for (std::int64_t i = k - 1; i >= 0; --i) {
    const size_t p = log.find("Todas disparo " + HoraUtc(ultimaHora - i * 3600));
    ASSERT_NE(p, std::string::npos) << HoraUtc(ultimaHora - i * 3600) << "\n" << log;
    EXPECT_GE(p, antes);
    antes = p;
  }
  // Every run in the history carries the same origin code, 3.
  EXPECT_EQ(inst.Historico("SELECT DISTINCT FLORIGEM FROM EXECUCAO"), "3;");
}

TEST(Agenda, ATickDuringTheSchedulesRunIsSkippedOrWaitsAndRunsNeverOverlap) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TInstanciaAgenda inst;
  for (const auto& [sobreposicao, nome] :
       {std::pair{TSobreposicaoAgenda::saIgnorar, "Ignora"},
        std::pair{TSobreposicaoAgenda::saEnfileirar, "Enfileira"}}) {
    TAgendamento a = Agenda("* * * * *");
    a.Sobreposicao = sobreposicao;
    inst.Salvar(ProcessoDeLog(nome, "inicio", {a})
                    .Sql(1, TExecutarSqlTipo::estUpdate, "SELECT pg_sleep(2.5)")
                    .Criar());
  }
  // A minute of the schedules' clock is a second.
  const std::string relogio = std::to_string(AgoraUtcMs()) + ":60";
  auto programa = inst.Iniciar({"--agendador"}, {{"VARENTIM_CONNECT_RELOGIO_AGENDA", relogio}});
  // Nine seconds are about nine minutes of the schedules' clock.
  std::this_thread::sleep_for(std::chrono::seconds(9));
  const std::string aguardando = std::to_string(static_cast<int>(TEstadoTick::etAguardando));
  // The query lists every schedule that had more than one waiting tick at the same moment; an
  // empty result means none did.
  EXPECT_EQ(inst.Loja("SELECT COUNT(*) FROM SCHEDULETICK WHERE FLSTATE = " + aguardando +
                      " GROUP BY IDSCHEDULE HAVING COUNT(*) > 1"),
            "");
  programa->Signal(SIGTERM);
  EXPECT_EQ(programa->Wait().ExitCode, 0);

  const std::string ignorado = std::to_string(static_cast<int>(TEstadoTick::etIgnorado));
  for (const char* nome : {"Ignora", "Enfileira"}) {
    // Every run began after the one before had ended.
    const std::string linhas = inst.Historico(
        "SELECT COUNT(*) FROM EXECUCAO a JOIN EXECUCAO b ON a.NMPROCESSO = b.NMPROCESSO AND "
        "b.IDEXECUCAO > a.IDEXECUCAO AND b.DTINICIO < a.DTFIM WHERE a.NMPROCESSO = '" +
        std::string(nome) + "'");
    EXPECT_EQ(linhas, "0;") << nome;
    EXPECT_GE(std::stoi(inst.Historico("SELECT COUNT(*) FROM EXECUCAO WHERE NMPROCESSO = '" +
                                       std::string(nome) + "'")),
              2)
        << nome;
    // Each schedule, "Enfileira" included, must show at least one ignored tick whose skip count is
    // 0.
    EXPECT_NE(inst.Loja(Linhas(nome)).find(ignorado + ",0;"), std::string::npos)
        << nome << ": " << inst.Loja(Linhas(nome));
  }
}

TEST(Agenda, ABackfillRunsEachTickOnceWithItsOwnTickAndIsRefusedPastAThousand) {
  VC_REQUIRE_SERVICE("PG_PORT");
  TInstanciaAgenda inst;
  inst.Salvar(ProcessoDeLog("Diaria", "diaria %DTAGENDA|yyyy-mm-dd hh:nn%",
                            {Agenda("0 2 * * *", "America/Sao_Paulo")})
                  .Criar());
  inst.Salvar(ProcessoDeLog("Minuto", "minuto", {Agenda("* * * * *")}).Criar());
  // The offset −03:00 spans seven local days, so 02:00 in America/Sao_Paulo falls inside once per
  // day, giving seven ticks.
  const std::vector<std::string> semana = {
      "--recuperar", "Diaria", "--de", "2026-11-01T00:00-03:00", "--ate", "2026-11-07T23:59-03:00"};
  TProgramResult r = inst.Executar(semana);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_EQ(Ocorrencias(r.Stdout, R"("resultado":"sucesso")"), 7u) << r.Stdout;
  const std::string log = inst.Log();
  for (int dia = 1; dia <= 7; ++dia) {
    const std::string linha = "diaria 2026-11-0" + std::to_string(dia) + " 02:00";
    EXPECT_EQ(Ocorrencias(log, linha), 1u) << linha << "\n" << log;
  }
  // All seven runs carry origin 4.
  EXPECT_EQ(inst.Historico("SELECT COUNT(*), MIN(FLORIGEM), MAX(FLORIGEM) FROM EXECUCAO"),
            "7,4,4;");

  // Again: every tick already ran; with --refazer each runs once more.
  r = inst.Executar(semana);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_EQ(Ocorrencias(r.Stdout, R"("resultado":"ja_feito")"), 7u) << r.Stdout;
  std::vector<std::string> refazer = semana;
  refazer.push_back("--refazer");
  r = inst.Executar(refazer);
  EXPECT_EQ(Ocorrencias(r.Stdout, R"("resultado":"sucesso")"), 7u) << r.Stdout;
  EXPECT_EQ(inst.Historico("SELECT COUNT(*) FROM EXECUCAO"), "14;");
  // Redoing reuses the seven tick rows: the history has 14 runs but the store still has 7 ticks.
  EXPECT_EQ(inst.Loja("SELECT COUNT(*) FROM SCHEDULETICK"), "7;");

  // A day of a minute's schedule is 1,440 ticks: refused, nothing run.
  r = inst.Executar({"--recuperar", "Minuto", "--de", "2026-11-01", "--ate", "2026-11-01"});
  // 1,440 ticks is over the limit, so the exit code is 1 and the error names 1000. An unknown
  // process gives exit code 2 instead; neither runs anything.
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Stderr.find("1000"), std::string::npos) << r.Stderr;
  r = inst.Executar({"--recuperar", "Ninguem", "--de", "2026-11-01", "--ate", "2026-11-02"});
  EXPECT_EQ(r.ExitCode, 2) << r.Stderr;
  EXPECT_EQ(inst.Historico("SELECT COUNT(*) FROM EXECUCAO"), "14;");
}

TEST(Agenda, TheApiReadsReplacesRemovesSchedulesAndStartsABackfill) {
  VC_REQUIRE_SERVICE("PG_PORT");
  // ATIVO=0 is set in the [AGENDADOR] section; the backfill later in the test still runs through
  // the API.
  TServidorTeste servidor("[AGENDADOR]\r\nATIVO=0\r\n");
  // Bad input: the whole change refused, the field and the fault named.
  const std::pair<const char*, const char*> ruins[] = {
      {R"([{"Expressao":"*/0 * * * *"}])", "minuto"},
      {R"([{"Expressao":"60 * * * *"}])", "60"},
      {R"([{"Expressao":"0 0 31 FEB *"}])", "nunca dispara"},
      {R"([{"Expressao":"0 2 * * *","FusoHorario":"Marte/Base"}])", "Marte/Base"},
      {R"([{"Expressao":"0 2 * * *","Perdidas":"algumas"}])", "Perdidas"},
  };
  for (const auto& [corpo, motivo] : ruins) {
    // Each body must give 400 with the named fault in its text. The GET after the loop confirms
    // that nothing was saved.
    const TRespostaCurl r = servidor.Pedir("PUT", "/api/v1/processos/Registro/agenda", corpo);
    EXPECT_EQ(r.Status, 400) << corpo << " " << r.Corpo;
    EXPECT_NE(r.Corpo.find(motivo), std::string::npos) << corpo << " " << r.Corpo;
  }
  EXPECT_EQ(servidor.Pedir("GET", "/api/v1/processos/Registro/agenda").Corpo, "[]");

  TRespostaCurl r = servidor.Pedir(
      "PUT", "/api/v1/processos/Registro/agenda",
      R"([{"Expressao":"0 3 * * *","FusoHorario":"UTC","Tentativas":2,"PausaSegundos":5}])");
  ASSERT_EQ(r.Status, 200) << r.Corpo;
  r = servidor.Pedir("GET", "/api/v1/agenda");
  EXPECT_EQ(r.Status, 200);
  EXPECT_NE(r.Corpo.find(R"("processo":"Registro")"), std::string::npos) << r.Corpo;
  EXPECT_NE(r.Corpo.find(R"("Tentativas":2)"), std::string::npos) << r.Corpo;
  // The listing must hold the next tick at 03:00 UTC.
  EXPECT_NE(r.Corpo.find("T03:00:00+00:00"), std::string::npos) << r.Corpo;

  r = servidor.Pedir("POST", "/api/v1/processos/Registro/recuperacoes",
                     R"({"de":"2026-10-01T00:00Z","ate":"2026-10-03T23:00Z"})");
  ASSERT_EQ(r.Status, 202) << r.Corpo;
  EXPECT_EQ(Ocorrencias(r.Corpo, R"("executar":true)"), 3u) << r.Corpo;
  const TTempDir& casa = servidor.Casa;
  auto historico = [&]() -> std::string {
    const auto arquivo = casa.Path() / "VarentimConnect.historico.db";
    if (!std::filesystem::exists(arquivo)) return "";
    auto c = TDbConnection::OpenSQLite("DriverID=SQLite;Database=" + arquivo.string());
    try {
      return Consulta(*c, "SELECT COUNT(*) FROM EXECUCAO WHERE FLORIGEM = 4 AND FLRESULTADO = 0");
    } catch (const std::exception& e) {
      return e.what();
    }
  };
  // The backfill runs after the 202, so the test polls until three successful runs of origin 4
  // appear.
  EXPECT_TRUE(Esperar([&] { return historico() == "3;"; }, 30)) << historico();

  // "ontem" cannot be read as a time, so the request is refused.
  r = servidor.Pedir("POST", "/api/v1/processos/Registro/recuperacoes", R"({"de":"ontem"})");
  EXPECT_EQ(r.Status, 400) << r.Corpo;
  EXPECT_EQ(servidor.Pedir("DELETE", "/api/v1/processos/Registro/agenda").Status, 204);
  EXPECT_EQ(servidor.Pedir("GET", "/api/v1/processos/Registro/agenda").Corpo, "[]");
  EXPECT_EQ(servidor.Pedir("GET", "/api/v1/processos/Ninguem/agenda").Status, 404);
}

namespace {

// The subjects of every message the test SMTP server received for ARecipiente.
std::vector<std::string> Assuntos(const std::string& ARecipiente) {
  std::vector<std::string> r;
  // Each message has a .json file listing its recipients beside an .eml of the same name; the
  // subject is taken from the JSON that mime_summary.py prints.
  for (const auto& e : std::filesystem::directory_iterator(ServiceValue("SMTP_MAILDIR"))) {
    if (e.path().extension() != ".json") continue;
    const nlohmann::json notas = nlohmann::json::parse(ReadFileBytes(e.path().string()));
    bool nosso = false;
    for (const auto& d : notas["rcpt_tos"])
      nosso = nosso || d == ARecipiente;
    if (!nosso) continue;
    auto eml = e.path();
    eml.replace_extension(".eml");
    const TProgramResult s =
        RunProgram("/usr/bin/python3", {VC_FIXTURES_DIR "/net/mime_summary.py", eml.string()}, "/");
    r.push_back(nlohmann::json::parse(s.Stdout)["subject"].get<std::string>());
  }
  return r;
}

} // namespace

TEST(Agenda, OneMailWhenScheduledRunsStartFailingAndOneWhenTheyRecover) {
  VC_REQUIRE_SERVICE("SMTP_PLAIN_PORT");
  VC_REQUIRE_SERVICE("PG_PORT");
  // Notifications through the first stored account; two failures in a row before the alert.
  TInstanciaAgenda inst("[DB]\r\nNOMECONEXAO_1=ORIGEM\r\n[EMAIL]\r\nNOTIFICACAO=1\r\nID=1\r\n"
                        "[AGENDADOR]\r\nFALHAS_ALERTA=2\r\n");
  // The table and the recipient carry the pid (and, for the recipient, the time), so that runs
  // sharing the database and the mail folder don't mix.
  const std::string tabela = "agenda_pronto_" + std::to_string(::getpid());
  // Dropping the table first makes the first runs fail.
  Exec(IdPg, "DROP TABLE IF EXISTS " + tabela);
  const std::string para =
      "alerta-" + std::to_string(::getpid()) + "-" + std::to_string(AgoraUtcMs()) + "@exemplo.test";
  {
    const std::filesystem::path anterior = std::filesystem::current_path();
    // The session finds the folder's store through the working directory, as in
    // TInstanciaAgenda::Salvar.
    std::filesystem::current_path(inst.Casa.Path());
    TSession s;
    s.Load();
    auto e = std::make_unique<TEmail>();
    e->SetHost(ServiceValue("SMTP_HOST"));
    e->SetPorta(std::stoi(ServiceValue("SMTP_PLAIN_PORT")));
    e->SetConta("integrador@exemplo.test");
    e->SetDestinatario(para);
    s.SalvarEmail(e);
    std::filesystem::current_path(anterior);
  }
  // Fails until the table exists.
  inst.Salvar(ProcessoDeLog("Alerta", "alerta", {Agenda("* * * * *")})
                  .Sql(1, TExecutarSqlTipo::estUpdate, "INSERT INTO " + tabela + " VALUES (1)")
                  .Criar());

  const std::string relogio = std::to_string(AgoraUtcMs()) + ":60";
  auto programa = inst.Iniciar({"--agendador"}, {{"VARENTIM_CONNECT_RELOGIO_AGENDA", relogio}});
  const std::string falhas = "SELECT COUNT(*) FROM SCHEDULETICK WHERE FLSTATE = 3";
  // The test waits for at least four failures (state 3): more than the two that trigger the alert.
  ASSERT_TRUE(Esperar([&] { return std::stoi(inst.Loja(falhas)) >= 4; }, 30)) << inst.Log();
  Exec(IdPg, "CREATE TABLE " + tabela + " (n INTEGER)");
  const std::string sucessos = "SELECT COUNT(*) FROM SCHEDULETICK WHERE FLSTATE = 2";
  // Once the table exists, inserts succeed; three successes give the recovery time to be noticed.
  ASSERT_TRUE(Esperar([&] { return std::stoi(inst.Loja(sucessos)) >= 3; }, 30)) << inst.Log();
  const auto conta = [&](const std::string& AAssunto) {
    int n = 0;
    for (const std::string& s : Assuntos(para))
      n += s == AAssunto;
    return n;
  };
  const std::string recuperadas = "Processo Alerta: execuções agendadas recuperadas";
  EXPECT_TRUE(Esperar([&] { return conta(recuperadas) == 1; }, 20));
  programa->Signal(SIGTERM);
  EXPECT_EQ(programa->Wait().ExitCode, 0);
  // Even with four or more failures, exactly one "falhando" mail must exist, and exactly one
  // recovery mail.
  EXPECT_EQ(conta("Processo Alerta: execuções agendadas falhando"), 1);
  EXPECT_EQ(conta(recuperadas), 1);
}
