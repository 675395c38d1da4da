#pragma once
// Schedules under test: an instance folder (its store the SQLite file of the folder, the
// processes' connection 1 on the test PostgreSQL) with processes made for the test, the
// built program running its scheduler (--agendador), and the store's ticks as text.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "TestProcessos.h"
#include "TestProgram.h"
#include "TestSupport.h"
#include "engine/ubProcesso.h"

namespace vc::test {

struct TInstanciaAgenda {
  // AIni: the settings file's text ([LOG] and [AGENDADOR] as the test needs).
  explicit TInstanciaAgenda(const std::string& AIni = {});
  // Saves the process (its schedules with it) in the folder's store; its id.
  std::int64_t Salvar(std::unique_ptr<TProcesso> AProcesso);
  // Runs SQL on the folder's store (SQLite) and answers Consulta's text.
  std::string Loja(const std::string& ASql) const;
  void LojaExecutar(const std::string& ASql) const;
  std::string Historico(const std::string& ASql) const;
  std::string Log() const;
  // Starts the program with AArgs (--agendador, --recuperar ...) in the folder; AAmbiente
  // adds environment variables.
  std::unique_ptr<TRunningProgram>
  Iniciar(const std::vector<std::string>& AArgs,
          const std::vector<std::pair<std::string, std::string>>& AAmbiente = {}) const;
  TProgramResult Executar(const std::vector<std::string>& AArgs) const;

  TTempDir Casa;
  std::string Exe;
};

// A process on connection 1 whose first action logs AMensagem (INFO), with AAgendamentos;
// the test adds what else it runs.
TProcessoTeste ProcessoDeLog(const std::string& ANome, const std::string& AMensagem,
                             TAgendamentos AAgendamentos);
TAgendamento Agenda(const std::string& AExpressao, const std::string& AFuso = "UTC");

} // namespace vc::test
