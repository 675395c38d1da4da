#include "store/ubProcessoDAO.h"

#include "store/ubProcessoDAO_Acoes.h"

#include <unordered_map>

namespace vc {

using processodao::NomeTipo;

namespace {

// The action query's columns and joins, without its filter and order.
std::string ProcessoAcaoColunasSql() {
  std::string LColunas = "SELECT PROCESSACTION.ID, PROCESSACTION.IDPROCESS, PROCESSACTION.FLTYPE, "
                         "PROCESSACTION.NRORDER";
  std::string LJuncoes;
  for (const TTipoAcao& d : TiposAcao()) {
    if (d.Tabela == nullptr) continue;
    for (const TCampoAcao& c : d.Campos)
      LColunas += std::string(", ") + d.Tabela + "." + c.Coluna + " AS " + d.Prefixo + c.Coluna;
    LJuncoes +=
        std::string(" LEFT JOIN ") + d.Tabela + " ON " + d.Tabela + ".ID = PROCESSACTION.ID";
  }
  return LColunas + " FROM PROCESSACTION" + LJuncoes;
}

} // namespace

std::string ProcessoAcaoSelectSql() {
  return ProcessoAcaoColunasSql() +
         " WHERE PROCESSACTION.IDPROCESS = :ID  ORDER BY PROCESSACTION.NRORDER ";
}

std::string ProcessoAcoesTodasSql() {
  return ProcessoAcaoColunasSql() +
         " ORDER BY PROCESSACTION.IDPROCESS, PROCESSACTION.NRORDER, PROCESSACTION.ID";
}

void TProcessoDAO::PreencherProcesso(TDbQuery& AQuery, const TProcesso& AProcesso, bool AInsert) {
  AQuery.ParamByName("IDMODULO").SetNull();
  AQuery.ParamByName("ISINTERNALSERVICE").SetNull();
  const bool LTemTemplate = AInsert ? AProcesso.IdTemplate() > 0 : AProcesso.IdTemplate() != 0;
  if (LTemTemplate)
    AQuery.ParamByName("IDTEMPLATE").SetAsInteger(AProcesso.IdTemplate());
  else
    AQuery.ParamByName("IDTEMPLATE").SetNull();
  AQuery.ParamByName("DSNAME").SetAsString(AProcesso.Nome());
  AQuery.ParamByName("DSDESCRIPTION").SetAsString(AProcesso.Descricao());
  AQuery.ParamByName("FLCOMPANY").SetAsInteger(static_cast<int>(AProcesso.ConsultaEmpresas()));
  AQuery.ParamByName("DSCOMPANY").SetAsString(AProcesso.FuncaoConsultaEmpresas());
  AQuery.ParamByName("FLEXECUTION").SetAsInteger(static_cast<int>(AProcesso.FlagExecucao()));
  AQuery.ParamByName("DSEXECUTION").SetAsString(AProcesso.ConsultaFlagExecucao());
  AQuery.ParamByName("FLEMAIL").SetAsInteger(static_cast<int>(AProcesso.EnvioEmail()));
  AQuery.ParamByName("FLRETURNJSON").SetAsInteger(AProcesso.RetornarJSON() ? 1 : 0);
  AQuery.ParamByName("FLTRANSACTION").SetAsInteger(AProcesso.Transacao() ? 1 : 0);
  AQuery.ParamByName("FLEXCLUSIVE").SetAsInteger(AProcesso.ExecucaoExclusiva() ? 1 : 0);
  AQuery.ParamByName("IDCONNECTION").SetAsInteger(AProcesso.IdConexao());
}

namespace {
// Ids handed out during a call that is then rolled back name no rows: they are set back to 0,
// so that saving the same objects again inserts them instead of updating nothing.
class TIdsNovos {
public:
  explicit TIdsNovos(TProcesso& AProcesso, bool AProcessoNovo)
      : FProcesso(AProcessoNovo ? &AProcesso : nullptr) {
    for (auto& a : AProcesso.Acoes())
      if (a->Id() == 0) FAcoes.push_back(a.get());
  }
  void Desfazer() {
    if (FProcesso) FProcesso->SetId(0);
    for (auto* a : FAcoes)
      a->SetId(0);
  }

private:
  TProcesso* FProcesso;
  std::vector<TProcessoAcao*> FAcoes;
};
} // namespace

void TProcessoDAO::Insert(TProcesso& AProcesso) {
  TIdsNovos LNovos(AProcesso, true);
  StartTransaction();
  try {
    auto LQuery = FConnection.CreateQuery(
        "INSERT INTO PROCESS(IDMODULO, ISINTERNALSERVICE, IDTEMPLATE, DSNAME, DSDESCRIPTION, "
        "FLCOMPANY, "
        "DSCOMPANY, FLEXECUTION, DSEXECUTION, FLEMAIL, FLRETURNJSON, FLTRANSACTION, FLEXCLUSIVE, "
        "IDCONNECTION) "
        "VALUES (:IDMODULO, :ISINTERNALSERVICE, :IDTEMPLATE, :DSNAME, :DSDESCRIPTION, :FLCOMPANY, "
        ":DSCOMPANY, :FLEXECUTION, :DSEXECUTION, :FLEMAIL, :FLRETURNJSON, :FLTRANSACTION, "
        ":FLEXCLUSIVE, :IDCONNECTION)");
    PreencherProcesso(*LQuery, AProcesso, true);
    LQuery->ExecSQL();
    AProcesso.SetId(GetLastId());
    for (auto& LAcao : AProcesso.Acoes())
      InsertProcessoAcao(AProcesso.Id(), *LAcao);
    CommitTransaction();
  } catch (...) {
    RollbackTransaction();
    LNovos.Desfazer();
    throw;
  }
}

void TProcessoDAO::Update(TProcesso& AProcesso) {
  TIdsNovos LNovos(AProcesso, false);
  StartTransaction();
  try {
    auto LQuery = FConnection.CreateQuery(
        "UPDATE PROCESS SET IDMODULO = :IDMODULO, ISINTERNALSERVICE = :ISINTERNALSERVICE, "
        "IDTEMPLATE = :IDTEMPLATE, DSNAME = :DSNAME, DSDESCRIPTION = :DSDESCRIPTION, "
        "FLCOMPANY = :FLCOMPANY, DSCOMPANY = :DSCOMPANY, FLEXECUTION = :FLEXECUTION, "
        "DSEXECUTION = :DSEXECUTION, FLEMAIL = :FLEMAIL, FLRETURNJSON = :FLRETURNJSON, "
        "FLTRANSACTION = :FLTRANSACTION, FLEXCLUSIVE = :FLEXCLUSIVE, IDCONNECTION = :IDCONNECTION "
        "WHERE ID = :ID");
    PreencherProcesso(*LQuery, AProcesso, false);
    LQuery->ParamByName("ID").SetAsInteger(AProcesso.Id());
    LQuery->ExecSQL();

    // The ids are numbers read from the objects, never outside text.
    std::string LManter;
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
        InsertProcessoAcao(AProcesso.Id(), *LAcao);
    }
    CommitTransaction();
  } catch (...) {
    RollbackTransaction();
    LNovos.Desfazer();
    throw;
  }
}

void TProcessoDAO::Delete(std::int64_t AId) {
  auto LAcoes = FConnection.CreateQuery(
      "DELETE FROM PROCESSACTION       WHERE PROCESSACTION.IDPROCESS = :ID");
  LAcoes->ParamByName("ID").SetAsInteger(AId);
  LAcoes->ExecSQL();
  auto LProcesso = FConnection.CreateQuery("DELETE FROM PROCESS       WHERE ID = :ID");
  LProcesso->ParamByName("ID").SetAsInteger(AId);
  LProcesso->ExecSQL();
}

std::unique_ptr<TProcessoList> TProcessoDAO::Select() {
  auto LLista = std::make_unique<TProcessoList>();
  auto LQuery = FConnection.CreateQuery("SELECT *   FROM PROCESS ORDER BY ID");
  LQuery->Open();
  for (; !LQuery->Eof(); LQuery->Next()) {
    auto p = std::make_unique<TProcesso>();
    p->SetId(LerInteiro(*LQuery, "ID"));
    p->SetIdTemplate(LerInteiro(*LQuery, "IDTEMPLATE"));
    p->SetNome(LerTexto(*LQuery, "DSNAME"));
    p->SetDescricao(LerTexto(*LQuery, "DSDESCRIPTION"));
    p->SetIdConexao(LerInteiro(*LQuery, "IDCONNECTION"));
    p->SetConsultaEmpresas(static_cast<TConsultaEmpresas>(LerInteiro(*LQuery, "FLCOMPANY")));
    p->SetFuncaoConsultaEmpresas(LerTexto(*LQuery, "DSCOMPANY"));
    p->SetFlagExecucao(static_cast<TFlagExecucao>(LerInteiro(*LQuery, "FLEXECUTION")));
    p->SetConsultaFlagExecucao(LerTexto(*LQuery, "DSEXECUTION"));
    p->SetEnvioEmail(static_cast<TModoEnvioEmail>(LerInteiro(*LQuery, "FLEMAIL")));
    p->SetRetornarJSON(LerBooleano(*LQuery, "FLRETURNJSON"));
    p->SetTransacao(LerBooleano(*LQuery, "FLTRANSACTION"));
    p->SetExecucaoExclusiva(LerBooleano(*LQuery, "FLEXCLUSIVE"));
    LLista->push_back(std::move(p));
  }
  LQuery->Close();

  // Every action in one read, handed to its process in the stored order.
  std::unordered_map<std::int64_t, TProcesso*> LPorId;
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
  return LLista;
}

std::unique_ptr<TProcessoAcao>
TProcessoDAO::GetProcessoAcao(const processodao::TColunasAcao& AColunas, std::int64_t ATipo,
                              std::int64_t AId) {
  auto LAcao = AColunas.CriarAcao(ATipo);
  if (!LAcao)
    throw ENotImplemented(Format("TProcessoDAO.GetProcessoAcao - %s", NomeTipo(ATipo).c_str()));
  LAcao->SetId(AId);
  LAcao->SetTipo(static_cast<TProcessoAcaoTipo>(ATipo));
  return LAcao;
}

void TProcessoDAO::InsertDetalhe(const TProcessoAcao& AAcao, const char* AOperacao) {
  const TTipoAcao* d = TipoAcao(static_cast<std::int64_t>(AAcao.Tipo()));
  if (d == nullptr)
    throw ENotImplemented(Format("TProcessoDAO.%s - %s", AOperacao,
                                 NomeTipo(static_cast<int>(AAcao.Tipo())).c_str()));
  if (d->Tabela == nullptr) return;
  std::string LColunas = "ID", LValores = ":ID";
  for (const TCampoAcao& c : d->Campos) {
    LColunas += std::string(", ") + c.Coluna;
    LValores += std::string(", :") + c.Coluna;
  }
  auto LQuery = FConnection.CreateQuery(std::string("INSERT INTO ") + d->Tabela + "(" + LColunas +
                                        ") VALUES (" + LValores + ")");
  LQuery->ParamByName("ID").SetAsInteger(AAcao.Id());
  processodao::PreencherDetalhe(AAcao, *LQuery, "TProcessoDAO");
  LQuery->ExecSQL();
}

void TProcessoDAO::InsertProcessoAcao(std::int64_t AIdProcesso, TProcessoAcao& AAcao) {
  auto LQuery = FConnection.CreateQuery("INSERT INTO PROCESSACTION(IDPROCESS, FLTYPE, NRORDER)     "
                                        " VALUES (:IDPROCESS, :FLTYPE, :NRORDER) ");
  LQuery->ParamByName("IDPROCESS").SetAsInteger(AIdProcesso);
  LQuery->ParamByName("FLTYPE").SetAsInteger(static_cast<int>(AAcao.Tipo()));
  LQuery->ParamByName("NRORDER").SetAsInteger(AAcao.Order());
  LQuery->ExecSQL();
  AAcao.SetId(GetLastId());
  InsertDetalhe(AAcao, "InsertProcessoAcao");
}

void TProcessoDAO::UpdateProcessoAcao(TProcessoAcao& AAcao) {
  auto LQuery = FConnection.CreateQuery(
      "UPDATE PROCESSACTION    SET FLTYPE = :FLTYPE,        NRORDER = :NRORDER  WHERE ID = :ID ");
  LQuery->ParamByName("FLTYPE").SetAsInteger(static_cast<int>(AAcao.Tipo()));
  LQuery->ParamByName("NRORDER").SetAsInteger(AAcao.Order());
  LQuery->ParamByName("ID").SetAsInteger(AAcao.Id());
  LQuery->ExecSQL();
  RemoveProcessoAcaoLinks(AAcao);
  InsertDetalhe(AAcao, "UpdateProcessoAcao");
}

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
