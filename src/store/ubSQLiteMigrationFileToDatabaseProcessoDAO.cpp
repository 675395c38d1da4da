#include "store/ubSQLiteMigrationFileToDatabaseProcessoDAO.h"

#include "store/ubProcessoDAO_Acoes.h"

namespace vc {

namespace {
template <typename T>
const T& Como(const TProcessoAcao& AAcao) {
  const T* p = dynamic_cast<const T*>(&AAcao);
  if (p == nullptr)
    throw ENotImplemented(Format("TSQLMigrationFileToDatabaseProcessoDAO.InsertProcessoAcao - %s",
                                 processodao::NomeTipo(static_cast<int>(AAcao.Tipo())).c_str()));
  return *p;
}
} // namespace

void TSQLMigrationFileToDatabaseProcessoDAO::Insert(TProcesso& AProcesso) {
  StartTransaction();
  try {
    auto LQuery = FConnection.CreateQuery(
        "INSERT INTO PROCESS(DSNAME, DSDESCRIPTION, FLCOMPANY, DSCOMPANY, FLEXECUTION,                     "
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
    AProcesso.SetId(GetLastId());
    for (auto& LAcao : AProcesso.Acoes()) InsertProcessoAcao(AProcesso.Id(), *LAcao);
    CommitTransaction();
  } catch (...) {
    RollbackTransaction();
    throw;
  }
}

void TSQLMigrationFileToDatabaseProcessoDAO::InsertProcessoAcao(std::int64_t AIdProcesso, TProcessoAcao& AAcao) {
  // Only the kinds that existed when the process file was written can be imported.
  const int LTipo = static_cast<int>(AAcao.Tipo());
  if (LTipo > static_cast<int>(TProcessoAcaoTipo::patFimLoop))
    throw ENotImplemented(Format("TSQLMigrationFileToDatabaseProcessoDAO.InsertProcessoAcao - %s",
                                 processodao::NomeTipo(LTipo).c_str()));
  auto LQuery = FConnection.CreateQuery(
      "INSERT INTO PROCESSACTION(IDPROCESS, FLTYPE, NRORDER)      VALUES (:IDPROCESS, :FLTYPE, :NRORDER) ");
  LQuery->ParamByName("IDPROCESS").SetAsInteger(AIdProcesso);
  LQuery->ParamByName("FLTYPE").SetAsInteger(LTipo);
  LQuery->ParamByName("NRORDER").SetAsInteger(AAcao.Order());
  LQuery->ExecSQL();
  AAcao.SetId(GetLastId());

  std::unique_ptr<TDbQuery> LDetalhe;
  switch (AAcao.Tipo()) {
    case TProcessoAcaoTipo::patExecutarSQL: {
      const auto& a = Como<TProcessoAcaoExecutarSQL>(AAcao);
      LDetalhe = FConnection.CreateQuery(
          "INSERT INTO PROCESSACTIONSQL(ID, DSSQL, DSVARIABLES, FLTYPE)      VALUES (:ID, :DSSQL, "
          ":DSVARIABLES, :FLTYPE) ");
      LDetalhe->ParamByName("DSSQL").SetAsString(a.Sql());
      LDetalhe->ParamByName("DSVARIABLES").SetAsString(a.Variaveis());
      LDetalhe->ParamByName("FLTYPE").SetAsInteger(static_cast<int>(a.ExecutarSqlTipo()));
      break;
    }
    case TProcessoAcaoTipo::patTransmitir: {
      const auto& a = Como<TProcessoAcaoTransmitir>(AAcao);
      LDetalhe = FConnection.CreateQuery(
          "INSERT INTO PROCESSACTIONTRANSMIT(ID, DSURL)      VALUES (:ID, :DSURL) ");
      LDetalhe->ParamByName("DSURL").SetAsString(a.Url());
      break;
    }
    case TProcessoAcaoTipo::patLog: {
      const auto& a = Como<TProcessoAcaoLog>(AAcao);
      LDetalhe = FConnection.CreateQuery(
          "INSERT INTO PROCESSACTIONLOG(ID, FLLEVEL, DSMESSAGE)      VALUES (:ID, :FLLEVEL, :DSMESSAGE) ");
      LDetalhe->ParamByName("FLLEVEL").SetAsInteger(static_cast<int>(a.LogLevel()));
      LDetalhe->ParamByName("DSMESSAGE").SetAsString(a.Mensagem());
      break;
    }
    case TProcessoAcaoTipo::patInicioLoop: {
      const auto& a = Como<TProcessoAcaoInicioLoop>(AAcao);
      LDetalhe = FConnection.CreateQuery(
          "INSERT INTO PROCESSACTIONLOOPSTART(ID, FLDATATYPE, DSSTARTVARIABLE, VLENDCONSTANT, "
          "VLSTARTVALUE, VLENDVALUE, FLSTARTDATE, FLENDDATE, FLDATEINCREMENT)      VALUES (:ID, "
          ":FLDATATYPE, :DSSTARTVARIABLE, :VLENDCONSTANT, :VLSTARTVALUE, :VLENDVALUE, :FLSTARTDATE, "
          ":FLENDDATE, :FLDATEINCREMENT) ");
      LDetalhe->ParamByName("FLDATATYPE").SetAsInteger(static_cast<int>(a.TipoDado()));
      LDetalhe->ParamByName("DSSTARTVARIABLE").SetAsString(a.VariavelInicio());
      LDetalhe->ParamByName("VLENDCONSTANT").SetAsInteger(a.ConstanteFim());
      LDetalhe->ParamByName("VLSTARTVALUE").SetAsInteger(a.ValorInicio());
      LDetalhe->ParamByName("VLENDVALUE").SetAsInteger(a.ValorFim());
      LDetalhe->ParamByName("FLSTARTDATE").SetAsInteger(static_cast<int>(a.DataInicio()));
      LDetalhe->ParamByName("FLENDDATE").SetAsInteger(static_cast<int>(a.DataFim()));
      LDetalhe->ParamByName("FLDATEINCREMENT").SetAsInteger(static_cast<int>(a.DataIncremento()));
      break;
    }
    default: // kinds 2, 4, 5 and 7: no detail row
      return;
  }
  LDetalhe->ParamByName("ID").SetAsInteger(AAcao.Id());
  LDetalhe->ExecSQL();
}

} // namespace vc
