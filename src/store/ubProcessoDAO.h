#pragma once
// PROCESS rows with their PROCESSACTION rows and the detail row of each action's kind, and
// the process's schedules (PROCESSSCHEDULE).

#include <memory>
#include <string>
#include <vector>

#include "engine/ubProcesso.h"
#include "store/ubDAO.h"

namespace vc {

namespace processodao {
class TColunasAcao;
}

using TProcessoList = std::vector<std::unique_ptr<TProcesso>>;

class TProcessoDAO : public TDAO {
public:
  using TDAO::TDAO;
  // One transaction: the process row, then every action in list order. Ids are written back.
  void Insert(TProcesso& AProcesso);
  // The same into the tables as the migration step that imports the old process file finds
  // them: only the fields that file carried, only the kinds it knew (ENotImplemented for
  // another).
  void InsertLegado(TProcesso& AProcesso);
  // One transaction: the process row; actions missing from the list are deleted, the others
  // updated (their detail rows rewritten) and the new ones inserted.
  void Update(TProcesso& AProcesso);
  // The actions (their details cascade), then the process; no transaction of its own.
  void Delete(std::int64_t AId);
  // Every process in row order, each with its actions in NRORDER order.
  std::unique_ptr<TProcessoList> Select();

private:
  // The action of kind ATipo with id AId, its details read at the action query's current row.
  std::unique_ptr<TProcessoAcao> GetProcessoAcao(const processodao::TColunasAcao& AColunas,
                                                 std::int64_t ATipo, std::int64_t AId);
  void Inserir(TProcesso& AProcesso, bool ALegado);
  void InsertProcessoAcao(std::int64_t AIdProcesso, TProcessoAcao& AAcao, bool ALegado);
  void UpdateProcessoAcao(TProcessoAcao& AAcao);
  void GravarAgendamentos(TProcesso& AProcesso);
  void RemoveProcessoAcaoLinks(const TProcessoAcao& AAcao);
  void InsertDetalhe(const TProcessoAcao& AAcao, const char* AOperacao, bool ALegado);
  void PreencherProcesso(TDbQuery& AQuery, const TProcesso& AProcesso, bool AInsert, bool ALegado);
};

// The action query: every PROCESSACTION column and every detail column under its alias.
std::string ProcessoAcaoSelectSql();
// The same for the actions of every process, by process, then in the stored order.
std::string ProcessoAcoesTodasSql();

} // namespace vc
