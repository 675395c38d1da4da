/*
 * Persists process schedules in PROCESSSCHEDULE, with their ticks in SCHEDULETICK. Gravar
 * reconciles a process's stored rows with the caller's list in three passes. Unknown ids are reset
 * to 0, rows missing from the list are deleted with their ticks, and the list is written in order
 * as updates or inserts. New ids are written back into the list. Ler and LerLinhas read every row
 * through the same column list and LerLinha.
 */
#include "store/ubAgendaDAO.h"

#include <string>

namespace vc {

namespace {

// Shared by every SELECT so that LerLinha can read each column by name. NRORDER is selected, but
// only Ler's ORDER BY uses it.
constexpr const char* KColunas = "ID, IDPROCESS, NRORDER, DSEXPRESSION, DSTIMEZONE, ISACTIVE, "
                                 "FLMISSED, FLOVERLAP, NRRETRIES, NRRETRYPAUSE, DTSINCE";

TAgendaDAO::TLinha LerLinha(TDbQuery& AQuery) {
  TAgendaDAO::TLinha l;
  TAgendamento& a = l.Agendamento;
  a.Id = LerInteiro(AQuery, "ID");
  l.IdProcesso = LerInteiro(AQuery, "IDPROCESS");
  a.Expressao = LerTexto(AQuery, "DSEXPRESSION");
  a.FusoHorario = LerTexto(AQuery, "DSTIMEZONE");
  a.Ativo = LerBooleano(AQuery, "ISACTIVE");
  const std::int64_t perdidas = LerInteiro(AQuery, "FLMISSED");
  // A stored value outside the range of PerdidasAgendaNomes falls back to paNenhuma.
  a.Perdidas = perdidas >= 0 && perdidas < static_cast<std::int64_t>(PerdidasAgendaNomes.size())
                   ? static_cast<TPerdidasAgenda>(perdidas)
                   : TPerdidasAgenda::paNenhuma;
  // Only 1 reads as saEnfileirar; 0 or any other stored value reads as saIgnorar.
  a.Sobreposicao = LerInteiro(AQuery, "FLOVERLAP") == 1 ? TSobreposicaoAgenda::saEnfileirar
                                                        : TSobreposicaoAgenda::saIgnorar;
  a.Tentativas = static_cast<std::int32_t>(LerInteiro(AQuery, "NRRETRIES"));
  a.PausaSegundos = static_cast<std::int32_t>(LerInteiro(AQuery, "NRRETRYPAUSE"));
  l.DesdeMs = LerInteiro(AQuery, "DTSINCE");
  return l;
}

// Binds the columns that UPDATE and INSERT share. IDPROCESS, ID and DTSINCE are bound by each
// caller, since each statement uses them differently.
void Vincular(TDbQuery& AQuery, const TAgendamento& a, std::int64_t AOrdem) {
  AQuery.ParamByName("NRORDER").SetAsInteger(AOrdem);
  AQuery.ParamByName("DSEXPRESSION").SetAsString(a.Expressao);
  AQuery.ParamByName("DSTIMEZONE").SetAsString(a.FusoHorario);
  AQuery.ParamByName("ISACTIVE").SetAsInteger(a.Ativo ? 1 : 0);
  AQuery.ParamByName("FLMISSED").SetAsInteger(static_cast<std::int64_t>(a.Perdidas));
  AQuery.ParamByName("FLOVERLAP").SetAsInteger(static_cast<std::int64_t>(a.Sobreposicao));
  AQuery.ParamByName("NRRETRIES").SetAsInteger(a.Tentativas);
  AQuery.ParamByName("NRRETRYPAUSE").SetAsInteger(a.PausaSegundos);
}

} // namespace

void TAgendaDAO::Gravar(std::int64_t AIdProcesso, TAgendamentos& AAgendamentos,
                        std::int64_t AAgoraMs) {
  std::map<std::int64_t, TLinha> existentes;
  {
    auto q = FConnection.CreateQuery(std::string("SELECT ") + KColunas +
                                     " FROM PROCESSSCHEDULE WHERE IDPROCESS = :IDPROCESS");
    q->ParamByName("IDPROCESS").SetAsInteger(AIdProcesso);
    for (q->Open(); !q->Eof(); q->Next()) {
      TLinha l = LerLinha(*q);
      existentes.emplace(l.Agendamento.Id, std::move(l));
    }
  }
  // A schedule of another process, or a row removed meanwhile, is saved as a new one.
  for (TAgendamento& a : AAgendamentos)
    if (a.Id != 0 && existentes.find(a.Id) == existentes.end()) a.Id = 0;
  // Each stored row whose id no longer appears in the list is deleted, its SCHEDULETICK rows
  // first. Example: stored ids 4 and 7 with list ids 7 and 0 delete row 4 and its ticks.
  for (const auto& [id, linha] : existentes) {
    bool mantido = false;
    for (const TAgendamento& a : AAgendamentos)
      mantido = mantido || a.Id == id;
    if (!mantido) {
      for (const char* sql : {"DELETE FROM SCHEDULETICK WHERE IDSCHEDULE = :ID",
                              "DELETE FROM PROCESSSCHEDULE WHERE ID = :ID"}) {
        auto d = FConnection.CreateQuery(sql);
        d->ParamByName("ID").SetAsInteger(id);
        d->ExecSQL();
      }
    }
  }
  // NRORDER follows the position in the list, starting at 1.
  std::int64_t ordem = 0;
  for (TAgendamento& a : AAgendamentos) {
    ++ordem;
    if (a.Id != 0) {
      // at() cannot fail here because ids not found among existentes were set to 0 above, so that
      // pass must run first.
      const TAgendamento& antes = existentes.at(a.Id).Agendamento;
      // DTSINCE is reset to now only when the expression or time zone changes or the schedule is
      // switched on. Changing only the retry count of an active schedule keeps DTSINCE.
      const bool recomeca = a.Expressao != antes.Expressao || a.FusoHorario != antes.FusoHorario ||
                            (a.Ativo && !antes.Ativo);
      // The DTSINCE column and its parameter are added together only when recomeca holds, so the
      // statement and the bindings match.
      auto u = FConnection.CreateQuery(
          std::string("UPDATE PROCESSSCHEDULE SET NRORDER = :NRORDER, DSEXPRESSION = "
                      ":DSEXPRESSION, DSTIMEZONE = :DSTIMEZONE, ISACTIVE = :ISACTIVE, FLMISSED = "
                      ":FLMISSED, FLOVERLAP = :FLOVERLAP, NRRETRIES = :NRRETRIES, NRRETRYPAUSE = "
                      ":NRRETRYPAUSE") +
          (recomeca ? ", DTSINCE = :DTSINCE" : "") + " WHERE ID = :ID");
      Vincular(*u, a, ordem);
      if (recomeca) u->ParamByName("DTSINCE").SetAsInteger(AAgoraMs);
      u->ParamByName("ID").SetAsInteger(a.Id);
      u->ExecSQL();
      continue;
    }
    auto i = FConnection.CreateQuery(
        "INSERT INTO PROCESSSCHEDULE(IDPROCESS, NRORDER, DSEXPRESSION, DSTIMEZONE, ISACTIVE, "
        "FLMISSED, FLOVERLAP, NRRETRIES, NRRETRYPAUSE, DTSINCE) VALUES (:IDPROCESS, :NRORDER, "
        ":DSEXPRESSION, :DSTIMEZONE, :ISACTIVE, :FLMISSED, :FLOVERLAP, :NRRETRIES, "
        ":NRRETRYPAUSE, :DTSINCE)");
    i->ParamByName("IDPROCESS").SetAsInteger(AIdProcesso);
    Vincular(*i, a, ordem);
    i->ParamByName("DTSINCE").SetAsInteger(AAgoraMs);
    i->ExecSQL();
    // The new id goes back into the caller's list, so saving the same list again updates these
    // rows instead of inserting duplicates.
    a.Id = GetLastId();
  }
}

void TAgendaDAO::Excluir(std::int64_t AIdProcesso) {
  // A process's ticks are removed before its schedules, in the same order Gravar uses.
  for (const char* sql : {"DELETE FROM SCHEDULETICK WHERE IDPROCESS = :ID",
                          "DELETE FROM PROCESSSCHEDULE WHERE IDPROCESS = :ID"}) {
    auto d = FConnection.CreateQuery(sql);
    d->ParamByName("ID").SetAsInteger(AIdProcesso);
    d->ExecSQL();
  }
}

std::map<std::int64_t, TAgendamentos> TAgendaDAO::Ler() {
  std::map<std::int64_t, TAgendamentos> r;
  auto q = FConnection.CreateQuery(std::string("SELECT ") + KColunas +
                                   " FROM PROCESSSCHEDULE ORDER BY IDPROCESS, NRORDER, ID");
  for (q->Open(); !q->Eof(); q->Next()) {
    TLinha l = LerLinha(*q);
    // Grouped by process, each group in NRORDER then ID order. A process with no rows has no
    // entry.
    r[l.IdProcesso].push_back(std::move(l.Agendamento));
  }
  return r;
}

std::map<std::int64_t, TAgendaDAO::TLinha> TAgendaDAO::LerLinhas() {
  std::map<std::int64_t, TLinha> r;
  auto q = FConnection.CreateQuery(std::string("SELECT ") + KColunas + " FROM PROCESSSCHEDULE");
  for (q->Open(); !q->Eof(); q->Next()) {
    TLinha l = LerLinha(*q);
    // Keyed by schedule id across all processes; the query sets no order.
    r.emplace(l.Agendamento.Id, std::move(l));
  }
  return r;
}

} // namespace vc
