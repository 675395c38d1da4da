/*
 * Reads and writes processes: the PROCESS row, its PROCESSACTION rows, one detail row per action
 * in its kind's table, and the process's schedules through TAgendaDAO. Column lists for INSERT,
 * UPDATE and SELECT are built from the field descriptions (CamposProcesso, TiposAcao), so they
 * follow those tables. Insert and Update each run in one transaction; on any failure they roll
 * back and use TIdsNovos to put the objects' new ids and schedules back as they were before the
 * call. Select makes three reads: every process, then every action joined to all detail tables,
 * then every schedule, and it attaches each row to its process by id. The legacy insert writes
 * only fields and kinds flagged as legacy.
 */
#include "store/ubProcessoDAO.h"

#include <array>
#include <map>
#include <unordered_map>
#include <utility>

#include "engine/ubProcessoCampos.h"
#include "store/ubAgendaDAO.h"
#include "store/ubHistorico.h"
#include "store/ubProcessoDAO_Acoes.h"

namespace vc {

using processodao::NomeTipo;

namespace {

// The action query's columns and joins, without its filter and order.
std::string ProcessoAcaoColunasSql() {
  // Each kind that has a table adds its columns under the alias Prefixo+Coluna, plus a LEFT JOIN
  // on the shared ID. Where no row exists in a kind's table, its columns come back NULL. Example:
  // a kind with table X, prefix P and column C adds ", X.C AS PC" and " LEFT JOIN X ON X.ID =
  // PROCESSACTION.ID".
  std::string LColunas = "SELECT PROCESSACTION.ID, PROCESSACTION.IDPROCESS, PROCESSACTION.FLTYPE, "
                         "PROCESSACTION.NRORDER";
  std::string LJuncoes;
  for (const TTipoAcao& d : TiposAcao()) {
    // A kind without a table has no detail columns and no join.
    if (d.Tabela == nullptr) continue;
    for (const TCampoAcao& c : d.Campos)
      LColunas += std::string(", ") + d.Tabela + "." + c.Coluna + " AS " + d.Prefixo + c.Coluna;
    LJuncoes +=
        std::string(" LEFT JOIN ") + d.Tabela + " ON " + d.Tabela + ".ID = PROCESSACTION.ID";
  }
  return LColunas + " FROM PROCESSACTION" + LJuncoes;
}

} // namespace

// :ID is the process id.
std::string ProcessoAcaoSelectSql() {
  return ProcessoAcaoColunasSql() +
         " WHERE PROCESSACTION.IDPROCESS = :ID  ORDER BY PROCESSACTION.NRORDER ";
}

// ID breaks ties between actions with the same NRORDER, so the order is repeatable.
std::string ProcessoAcoesTodasSql() {
  return ProcessoAcaoColunasSql() +
         " ORDER BY PROCESSACTION.IDPROCESS, PROCESSACTION.NRORDER, PROCESSACTION.ID";
}

namespace {

// Columns the program keeps no field for, written NULL.
constexpr std::array<const char*, 2> KColunasNulas = {"IDMODULO", "ISINTERNALSERVICE"};

// The old process file is imported by the migration step right after the one that creates
// PROCESS and the action tables: only the columns of that time are written (the fields marked
// Legado), only the kinds that file knew are taken, and a refused kind is named as that
// step's writer always named it.
constexpr const char* KOndeLegado = "TSQLMigrationFileToDatabaseProcessoDAO.InsertProcessoAcao";
// Kinds are compared with >, so every kind declared after patFimLoop is refused on the legacy
// path.
constexpr TProcessoAcaoTipo KUltimoTipoLegado = TProcessoAcaoTipo::patFimLoop;

// The stored fields a row is written with (the identity aside).
std::vector<const TCampoProcesso*> CamposGravados(bool ALegado) {
  // Skips fields with no column and the key field. The order of this list is both the column order
  // and the binding order.
  std::vector<const TCampoProcesso*> LCampos;
  for (const TCampoProcesso& c : CamposProcesso())
    if (c.Coluna != nullptr && !c.Chave && (!ALegado || c.Legado)) LCampos.push_back(&c);
  return LCampos;
}

std::vector<const char*> ColunasGravadas(bool ALegado) {
  std::vector<const char*> LColunas;
  // Only the non-legacy statement names IDMODULO and ISINTERNALSERVICE, and it puts them first.
  if (!ALegado) LColunas.assign(KColunasNulas.begin(), KColunasNulas.end());
  for (const TCampoProcesso* c : CamposGravados(ALegado))
    LColunas.push_back(c->Coluna);
  return LColunas;
}

// Each parameter carries its column's name. Example: columns IDMODULO, X give "INSERT INTO
// PROCESS(IDMODULO, X) VALUES (:IDMODULO, :X)".
std::string InsertProcessoSql(bool ALegado) {
  std::string LColunas, LValores;
  for (const char* c : ColunasGravadas(ALegado)) {
    LColunas += (LColunas.empty() ? "" : ", ") + std::string(c);
    LValores += (LValores.empty() ? ":" : ", :") + std::string(c);
  }
  return "INSERT INTO PROCESS(" + LColunas + ") VALUES (" + LValores + ")";
}

// Always uses the full non-legacy column list; the caller binds :ID separately.
std::string UpdateProcessoSql() {
  std::string LSql;
  for (const char* c : ColunasGravadas(false))
    LSql += (LSql.empty() ? "" : ", ") + std::string(c) + " = :" + c;
  return "UPDATE PROCESS SET " + LSql + " WHERE ID = :ID";
}

} // namespace

// A NuloSeZero field must hold an int64. On insert any value ≤ 0 is written NULL; on update only
// exactly 0 is, so -1 is stored as -1 on update and as NULL on insert.
void TProcessoDAO::PreencherProcesso(TDbQuery& AQuery, const TProcesso& AProcesso, bool AInsert,
                                     bool ALegado) {
  if (!ALegado)
    for (const char* c : KColunasNulas)
      AQuery.ParamByName(c).SetNull();
  for (const TCampoProcesso* c : CamposGravados(ALegado)) {
    const TValorCampo LValor = c->Ler(AProcesso);
    if (c->NuloSeZero) {
      const std::int64_t n = std::get<std::int64_t>(LValor);
      if (AInsert ? n <= 0 : n == 0) {
        AQuery.ParamByName(c->Coluna).SetNull();
        continue;
      }
    }
    processodao::VincularCampo(*c, LValor, AQuery);
  }
}

namespace {
// Ids handed out during a call that is then rolled back name no rows: they are set back to 0,
// so that saving the same objects again inserts them instead of updating nothing.
class TIdsNovos {
public:
  // The snapshot is taken before any write. The process id is reset only for an insert, and only
  // actions whose id is 0 now are reset later. Schedules are kept by value.
  explicit TIdsNovos(TProcesso& AProcesso, bool AProcessoNovo)
      : FDono(AProcesso), FProcesso(AProcessoNovo ? &AProcesso : nullptr),
        FAgendamentos(AProcesso.Agendamentos()) {
    for (auto& a : AProcesso.Acoes())
      if (a->Id() == 0) FAcoes.push_back(a.get());
  }
  // Restores the snapshot on the objects only; the database is left to the rollback.
  void Desfazer() {
    if (FProcesso) FProcesso->SetId(0);
    for (auto* a : FAcoes)
      a->SetId(0);
    FDono.SetAgendamentos(FAgendamentos);
  }

private:
  TProcesso& FDono;
  TProcesso* FProcesso;
  std::vector<TProcessoAcao*> FAcoes;
  TAgendamentos FAgendamentos; // as they were, ids included
};
} // namespace

void TProcessoDAO::Insert(TProcesso& AProcesso) { Inserir(AProcesso, false); }

void TProcessoDAO::InsertLegado(TProcesso& AProcesso) { Inserir(AProcesso, true); }

// LNovos is built before StartTransaction so its snapshot comes before any SetId. Every action in
// the list is inserted, whatever id it holds.
void TProcessoDAO::Inserir(TProcesso& AProcesso, bool ALegado) {
  TIdsNovos LNovos(AProcesso, true);
  StartTransaction();
  try {
    auto LQuery = FConnection.CreateQuery(InsertProcessoSql(ALegado));
    PreencherProcesso(*LQuery, AProcesso, true, ALegado);
    LQuery->ExecSQL();
    // Set before the actions are written, because each action row takes AProcesso.Id() as
    // IDPROCESS.
    AProcesso.SetId(GetLastId());
    for (auto& LAcao : AProcesso.Acoes())
      InsertProcessoAcao(AProcesso.Id(), *LAcao, ALegado);
    // The old process file knew no schedules (nor do the tables it is imported into).
    if (!ALegado) GravarAgendamentos(AProcesso);
    CommitTransaction();
  } catch (...) {
    RollbackTransaction();
    LNovos.Desfazer();
    throw;
  }
}

// Existing actions not in the list are deleted first; then listed actions with an id are updated
// and those with id 0 are inserted.
void TProcessoDAO::Update(TProcesso& AProcesso) {
  TIdsNovos LNovos(AProcesso, false);
  StartTransaction();
  try {
    auto LQuery = FConnection.CreateQuery(UpdateProcessoSql());
    PreencherProcesso(*LQuery, AProcesso, false, false);
    // Bound after PreencherProcesso because :ID is in the WHERE clause, not in the column list.
    LQuery->ParamByName("ID").SetAsInteger(AProcesso.Id());
    LQuery->ExecSQL();

    // The ids are numbers read from the objects, never outside text.
    std::string LManter;
    // Only ids already saved go into NOT IN. Example: actions with ids 4, 0, 7 give "NOT IN (4,
    // 7)", and the one with id 0 is inserted afterwards. If no listed action has an id, every
    // stored action of the process is deleted.
    for (const auto& LAcao : AProcesso.Acoes()) {
      if (LAcao->Id() == 0) continue;
      LManter += (LManter.empty() ? "" : ", ") + std::to_string(LAcao->Id());
    }
    std::string LSql =
        "DELETE FROM PROCESSACTION       WHERE PROCESSACTION.IDPROCESS = :IDPROCESS ";
    if (!LManter.empty()) LSql += "        AND PROCESSACTION.ID NOT IN (" + LManter + ")";
    auto LDelete = FConnection.CreateQuery(LSql);
    LDelete->ParamByName("IDPROCESS").SetAsInteger(AProcesso.Id());
    LDelete->ExecSQL();

    for (auto& LAcao : AProcesso.Acoes()) {
      if (LAcao->Id() != 0)
        UpdateProcessoAcao(*LAcao);
      else
        InsertProcessoAcao(AProcesso.Id(), *LAcao, false);
    }
    GravarAgendamentos(AProcesso);
    CommitTransaction();
  } catch (...) {
    RollbackTransaction();
    LNovos.Desfazer();
    throw;
  }
}

// Gravar works on a copy, which is set back on the process only after Gravar returns.
void TProcessoDAO::GravarAgendamentos(TProcesso& AProcesso) {
  TAgendamentos LAgendamentos = AProcesso.Agendamentos();
  TAgendaDAO(FConnection).Gravar(AProcesso.Id(), LAgendamentos, AgoraUtcMs());
  AProcesso.SetAgendamentos(std::move(LAgendamentos));
}

// Rows that refer to the process go before the PROCESS row; the caller supplies any transaction.
void TProcessoDAO::Delete(std::int64_t AId) {
  TAgendaDAO(FConnection).Excluir(AId);
  auto LAcoes = FConnection.CreateQuery(
      "DELETE FROM PROCESSACTION       WHERE PROCESSACTION.IDPROCESS = :ID");
  LAcoes->ParamByName("ID").SetAsInteger(AId);
  LAcoes->ExecSQL();
  auto LProcesso = FConnection.CreateQuery("DELETE FROM PROCESS       WHERE ID = :ID");
  LProcesso->ParamByName("ID").SetAsInteger(AId);
  LProcesso->ExecSQL();
}

// Each field's column is looked up by name once, before the row loop.
std::unique_ptr<TProcessoList> TProcessoDAO::Select() {
  auto LLista = std::make_unique<TProcessoList>();
  auto LQuery = FConnection.CreateQuery("SELECT *   FROM PROCESS ORDER BY ID");
  LQuery->Open();
  std::vector<std::pair<const TCampoProcesso*, const TDbField*>> LCampos;
  for (const TCampoProcesso& c : CamposProcesso())
    if (c.Coluna != nullptr) LCampos.emplace_back(&c, &LQuery->FieldByName(c.Coluna));
  for (; !LQuery->Eof(); LQuery->Next()) {
    auto p = std::make_unique<TProcesso>();
    for (const auto& [c, f] : LCampos)
      c->Gravar(*p, processodao::LerCampo(*c, *f));
    LLista->push_back(std::move(p));
  }
  LQuery->Close();

  // Every action in one read, handed to its process in the stored order.
  std::unordered_map<std::int64_t, TProcesso*> LPorId;
  // Actions whose IDPROCESS matches no loaded process are skipped. The query's order makes
  // push_back keep each process's actions in NRORDER order.
  for (auto& p : *LLista)
    LPorId.emplace(p->Id(), p.get());
  auto LAcoes = FConnection.CreateQuery(ProcessoAcoesTodasSql());
  LAcoes->Open();
  const processodao::TColunasAcao LColunas(*LAcoes);
  const TDbField& LIdProcesso = LAcoes->FieldByName("IDPROCESS");
  const TDbField& LTipo = LAcoes->FieldByName("FLTYPE");
  const TDbField& LId = LAcoes->FieldByName("ID");
  for (; !LAcoes->Eof(); LAcoes->Next()) {
    auto it = LPorId.find(LerInteiro(LIdProcesso));
    if (it != LPorId.end())
      it->second->Acoes().push_back(GetProcessoAcao(LColunas, LerInteiro(LTipo), LerInteiro(LId)));
  }
  LAcoes->Close();
  // Schedules of ids with no loaded process are dropped.
  std::map<std::int64_t, TAgendamentos> LAgendamentos = TAgendaDAO(FConnection).Ler();
  for (auto& [LIdProcesso, LLinhas] : LAgendamentos) {
    auto it = LPorId.find(LIdProcesso);
    if (it != LPorId.end()) it->second->SetAgendamentos(std::move(LLinhas));
  }
  return LLista;
}

// An unknown kind raises ENotImplemented naming it, instead of returning a null action.
std::unique_ptr<TProcessoAcao>
TProcessoDAO::GetProcessoAcao(const processodao::TColunasAcao& AColunas, std::int64_t ATipo,
                              std::int64_t AId) {
  auto LAcao = AColunas.CriarAcao(ATipo);
  if (!LAcao)
    throw ENotImplemented(Format("TProcessoDAO.GetProcessoAcao - %s", NomeTipo(ATipo).c_str()));
  LAcao->SetId(AId);
  return LAcao;
}

// Raises for an unknown kind and writes nothing for a kind without a table. Example: a kind with
// fields A (legacy) and B gives "ID, A" / ":ID, :A" on the legacy path and all three columns
// otherwise.
void TProcessoDAO::InsertDetalhe(const TProcessoAcao& AAcao, const char* AOperacao, bool ALegado) {
  const TTipoAcao* d = TipoAcao(static_cast<std::int64_t>(AAcao.Tipo()));
  if (d == nullptr)
    throw ENotImplemented(Format("TProcessoDAO.%s - %s", AOperacao,
                                 NomeTipo(static_cast<int>(AAcao.Tipo())).c_str()));
  if (d->Tabela == nullptr) return;
  std::string LColunas = "ID", LValores = ":ID";
  for (const TCampoAcao& c : d->Campos) {
    if (ALegado && !c.Legado) continue;
    LColunas += std::string(", ") + c.Coluna;
    LValores += std::string(", :") + c.Coluna;
  }
  // The old file's kinds without a field it carried get no detail row.
  if (ALegado && LColunas == "ID") return;
  auto LQuery = FConnection.CreateQuery(std::string("INSERT INTO ") + d->Tabela + "(" + LColunas +
                                        ") VALUES (" + LValores + ")");
  LQuery->ParamByName("ID").SetAsInteger(AAcao.Id());
  processodao::PreencherDetalhe(AAcao, *LQuery, ALegado ? KOndeLegado : "TProcessoDAO", ALegado);
  LQuery->ExecSQL();
}

void TProcessoDAO::InsertProcessoAcao(std::int64_t AIdProcesso, TProcessoAcao& AAcao,
                                      bool ALegado) {
  // Refused before any row of this action is written.
  if (ALegado && AAcao.Tipo() > KUltimoTipoLegado)
    throw ENotImplemented(
        Format("%s - %s", KOndeLegado, NomeTipo(static_cast<int>(AAcao.Tipo())).c_str()));
  auto LQuery = FConnection.CreateQuery("INSERT INTO PROCESSACTION(IDPROCESS, FLTYPE, NRORDER)     "
                                        " VALUES (:IDPROCESS, :FLTYPE, :NRORDER) ");
  LQuery->ParamByName("IDPROCESS").SetAsInteger(AIdProcesso);
  LQuery->ParamByName("FLTYPE").SetAsInteger(static_cast<int>(AAcao.Tipo()));
  LQuery->ParamByName("NRORDER").SetAsInteger(AAcao.Order());
  LQuery->ExecSQL();
  // The detail row uses the action's own id, so SetId must happen before InsertDetalhe.
  AAcao.SetId(GetLastId());
  InsertDetalhe(AAcao, "InsertProcessoAcao", ALegado);
}

// The detail row is rewritten by a delete and an insert rather than updated, which also covers an
// action that had no detail row.
void TProcessoDAO::UpdateProcessoAcao(TProcessoAcao& AAcao) {
  auto LQuery = FConnection.CreateQuery(
      "UPDATE PROCESSACTION    SET FLTYPE = :FLTYPE,        NRORDER = :NRORDER  WHERE ID = :ID ");
  LQuery->ParamByName("FLTYPE").SetAsInteger(static_cast<int>(AAcao.Tipo()));
  LQuery->ParamByName("NRORDER").SetAsInteger(AAcao.Order());
  LQuery->ParamByName("ID").SetAsInteger(AAcao.Id());
  LQuery->ExecSQL();
  RemoveProcessoAcaoLinks(AAcao);
  InsertDetalhe(AAcao, "UpdateProcessoAcao", false);
}

// Deletes only from the table of the action's current kind.
void TProcessoDAO::RemoveProcessoAcaoLinks(const TProcessoAcao& AAcao) {
  const TTipoAcao* LTipo = TipoAcao(static_cast<std::int64_t>(AAcao.Tipo()));
  if (LTipo == nullptr)
    throw ENotImplemented(Format("TProcessoDAO.RemoveProcessoAcaoLinks - %s",
                                 NomeTipo(static_cast<int>(AAcao.Tipo())).c_str()));
  const char* LTabela = LTipo->Tabela;
  if (LTabela == nullptr) return;
  auto LQuery = FConnection.CreateQuery(std::string("DELETE FROM ") + LTabela + " WHERE ID = :ID");
  LQuery->ParamByName("ID").SetAsInteger(AAcao.Id());
  LQuery->ExecSQL();
}

} // namespace vc
