/*
 * Gives each scheduler test its own instance folder and its own installed copy of the built
 * program. Settings always start with [LOG] LEVEL=7, followed by the caller's text. Processes
 * reach the folder's store through a TSession, which is opened while the working directory is the
 * folder. The store, history and log files are then read straight from that folder, and the
 * program is started with the folder as its working directory. ProcessoDeLog and Agenda build the
 * processes and schedules that the tests save.
 */
#include "agenda_support.h"

#include "base/uAnsi.h"
#include "engine/ubProcessoAcao.h"
#include "server_support.h"
#include "store/ubSession.h"

namespace fs = std::filesystem;

namespace vc::test {

TInstanciaAgenda::TInstanciaAgenda(const std::string& AIni) {
  // The caller's sections come after [LOG], so a test that passes its own [LOG] ends up with two
  // of them in the file.
  ConfigurarInstancia(Casa.Path(), "[LOG]\r\nLEVEL=7\r\n" + AIni);
  Exe = InstallProgram(Casa.Path().string());
}

std::int64_t TInstanciaAgenda::Salvar(std::unique_ptr<TProcesso> AProcesso) {
  // The session is given no folder, so the working directory decides which store it loads; the
  // previous directory is restored once the session is gone.
  const fs::path anterior = fs::current_path();
  fs::current_path(Casa.Path());
  std::int64_t id = 0;
  {
    TSession s;
    s.Load();
    // The process is reached through p, taken before the call, because AProcesso may no longer
    // hold it once SalvarProcesso has it; its Id is read afterwards.
    TProcesso& p = *AProcesso;
    s.SalvarProcesso(AProcesso);
    id = p.Id();
  }
  fs::current_path(anterior);
  return id;
}

std::string TInstanciaAgenda::Loja(const std::string& ASql) const {
  // A new connection is opened on each call, so queries see whatever the running program has
  // committed by then.
  auto c = TDbConnection::OpenSQLite("DriverID=SQLite;Database=" +
                                     (Casa.Path() / "VarentimConnect.db").string());
  return Consulta(*c, ASql);
}

void TInstanciaAgenda::LojaExecutar(const std::string& ASql) const {
  auto c = TDbConnection::OpenSQLite("DriverID=SQLite;Database=" +
                                     (Casa.Path() / "VarentimConnect.db").string());
  c->ExecSQL(ASql);
}

std::string TInstanciaAgenda::Historico(const std::string& ASql) const {
  const fs::path arquivo = Casa.Path() / "VarentimConnect.historico.db";
  // The history file only appears once the program has written to it; until then a marker is
  // returned instead of an error, so a polling Esperar just keeps waiting.
  if (!fs::exists(arquivo)) return "<sem histórico>";
  auto c = TDbConnection::OpenSQLite("DriverID=SQLite;Database=" + arquivo.string());
  try {
    return Consulta(*c, ASql);
  } catch (const std::exception& e) {
    return e.what(); // the program has not made the history's tables yet
  }
}

std::string TInstanciaAgenda::Log() const {
  const fs::path log = Casa.Path() / "VarentimConnect.log";
  // The log is converted with AnsiToUtf8 so that it can be searched with UTF-8 text; an absent log
  // reads as empty.
  return fs::exists(log) ? AnsiToUtf8(ReadFileBytes(log.string())) : std::string();
}

std::unique_ptr<TRunningProgram>
TInstanciaAgenda::Iniciar(const std::vector<std::string>& AArgs,
                          const std::vector<std::pair<std::string, std::string>>& AAmbiente) const {
  // Only the environment is set; the other options keep their defaults.
  TProgramOptions o;
  for (const auto& v : AAmbiente)
    o.Env.push_back(v);
  return std::make_unique<TRunningProgram>(Exe, AArgs, Casa.Path().string(), o);
}

TProgramResult TInstanciaAgenda::Executar(const std::vector<std::string>& AArgs) const {
  return RunProgram(Exe, AArgs, Casa.Path().string());
}

TProcessoTeste ProcessoDeLog(const std::string& ANome, const std::string& AMensagem,
                             TAgendamentos AAgendamentos) {
  TProcessoTeste LProcesso(ANome);
  // Connection 1 is the process's connection, matching the instance's test PostgreSQL.
  LProcesso.Conexao(1)
      .Log(TAcaoLogLevel::allInfo, AMensagem)
      .Agendamentos(std::move(AAgendamentos));
  return LProcesso;
}

TAgendamento Agenda(const std::string& AExpressao, const std::string& AFuso) {
  // Tentativas, PausaSegundos, Perdidas and Sobreposicao keep their defaults; tests set them on
  // the result.
  TAgendamento a;
  a.Expressao = AExpressao;
  a.FusoHorario = AFuso;
  return a;
}

} // namespace vc::test
