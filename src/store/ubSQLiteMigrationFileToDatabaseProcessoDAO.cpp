/*
 * Inserts a process read from the legacy file, together with its actions, in one transaction. The
 * PROCESS row comes first and its new id goes into each PROCESSACTION row. Each action may then
 * get a detail row holding only the fields the legacy file carried. Any failure rolls back the
 * whole process and rethrows.
 */
#include "store/ubSQLiteMigrationFileToDatabaseProcessoDAO.h"

#include "store/ubProcessoDAO_Acoes.h"

namespace vc {

namespace {
// Names this insert in the ENotImplemented messages raised here and by PreencherDetalhe.
constexpr const char* KOnde = "TSQLMigrationFileToDatabaseProcessoDAO.InsertProcessoAcao";
} // namespace

void TSQLMigrationFileToDatabaseProcessoDAO::Insert(TProcesso& AProcesso) {
  StartTransaction();
  try {
    auto LQuery = FConnection.CreateQuery(
        "INSERT INTO PROCESS(DSNAME, DSDESCRIPTION, FLCOMPANY, DSCOMPANY, FLEXECUTION,             "
        "        "
        "DSEXECUTION, FLEMAIL, FLRETURNJSON, FLTRANSACTION)      VALUES (:DSNAME, :DSDESCRIPTION, "
        ":FLCOMPANY, :DSCOMPANY, :FLEXECUTION,              :DSEXECUTION, :FLEMAIL, :FLRETURNJSON, "
        ":FLTRANSACTION) ");
    LQuery->ParamByName("DSNAME").SetAsString(AProcesso.Nome());
    LQuery->ParamByName("DSDESCRIPTION").SetAsString(AProcesso.Descricao());
    LQuery->ParamByName("FLCOMPANY").SetAsInteger(static_cast<int>(AProcesso.ConsultaEmpresas()));
    LQuery->ParamByName("DSCOMPANY").SetAsString(AProcesso.FuncaoConsultaEmpresas());
    LQuery->ParamByName("FLEXECUTION").SetAsInteger(static_cast<int>(AProcesso.FlagExecucao()));
    LQuery->ParamByName("DSEXECUTION").SetAsString(AProcesso.ConsultaFlagExecucao());
    LQuery->ParamByName("FLEMAIL").SetAsInteger(static_cast<int>(AProcesso.EnvioEmail()));
    LQuery->ParamByName("FLRETURNJSON").SetAsInteger(AProcesso.RetornarJSON() ? 1 : 0);
    LQuery->ParamByName("FLTRANSACTION").SetAsInteger(AProcesso.Transacao() ? 1 : 0);
    LQuery->ExecSQL();
    // Read right after this insert, before the action inserts replace the last inserted id.
    AProcesso.SetId(GetLastId());
    for (auto& LAcao : AProcesso.Acoes())
      InsertProcessoAcao(AProcesso.Id(), *LAcao);
    CommitTransaction();
  } catch (...) {
    RollbackTransaction();
    throw;
  }
}

void TSQLMigrationFileToDatabaseProcessoDAO::InsertProcessoAcao(std::int64_t AIdProcesso,
                                                                TProcessoAcao& AAcao) {
  // Only the kinds that existed when the process file was written can be imported.
  const int LTipo = static_cast<int>(AAcao.Tipo());
  // Kinds ordered after patFimLoop in the enum are refused, and the transaction rolls back.
  if (LTipo > static_cast<int>(TProcessoAcaoTipo::patFimLoop))
    throw ENotImplemented(Format("%s - %s", KOnde, processodao::NomeTipo(LTipo).c_str()));
  auto LQuery = FConnection.CreateQuery("INSERT INTO PROCESSACTION(IDPROCESS, FLTYPE, NRORDER)     "
                                        " VALUES (:IDPROCESS, :FLTYPE, :NRORDER) ");
  LQuery->ParamByName("IDPROCESS").SetAsInteger(AIdProcesso);
  LQuery->ParamByName("FLTYPE").SetAsInteger(LTipo);
  LQuery->ParamByName("NRORDER").SetAsInteger(AAcao.Order());
  LQuery->ExecSQL();
  // The action's id is the key of its detail row, bound as ID below.
  AAcao.SetId(GetLastId());

  // The detail row holds the fields the process file carried; a kind without such fields
  // gets no row.
  const TTipoAcao& LDescritor = TipoAcao(AAcao.Tipo());
  // For a kind whose legacy fields use columns A and B, this builds "ID, A, B" and ":ID, :A, :B";
  // if LColunas stays "ID", no field is legacy and no row is written.
  std::string LColunas = "ID", LValores = ":ID";
  for (const TCampoAcao& c : LDescritor.Campos) {
    if (!c.Legado) continue;
    LColunas += std::string(", ") + c.Coluna;
    LValores += std::string(", :") + c.Coluna;
  }
  if (LDescritor.Tabela == nullptr || LColunas == "ID") return;
  auto LDetalhe = FConnection.CreateQuery(std::string("INSERT INTO ") + LDescritor.Tabela + "(" +
                                          LColunas + ") VALUES (" + LValores + ")");
  // ASoLegado true binds exactly the legacy columns chosen above; ID is bound separately because
  // it is not one of the kind's fields.
  processodao::PreencherDetalhe(AAcao, *LDetalhe, KOnde, true);
  LDetalhe->ParamByName("ID").SetAsInteger(AAcao.Id());
  LDetalhe->ExecSQL();
}

} // namespace vc
