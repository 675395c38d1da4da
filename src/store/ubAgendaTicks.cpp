/*
 * Reads and writes SCHEDULETICK and SERVERNODE rows over one TDbConnection. Ticks are claimed by
 * batched INSERT ... ON CONFLICT DO NOTHING RETURNING, so the rows returned are exactly the claims
 * this call won. Later changes to a tick go through Condicional, an UPDATE guarded by the state
 * and fields the caller read; its row count tells whether this caller won. Every reader shares the
 * KColunas list and LerTicks, which maps stored ordinals back to enums and falls back when a value
 * is out of range. The open states are listed twice, in EstadosAbertos for SQL and in TickAberto
 * for C++, and the two lists must stay equal.
 */
#include "store/ubAgendaTicks.h"

#include <algorithm>
#include <functional>
#include <map>

#include "db/uDatabase.h"
#include "store/ubDAO.h"

namespace vc {

namespace {

// Shared by every SELECT that LerTicks reads. LerTicks looks columns up by name, so each name it
// asks for must appear here.
constexpr const char* KColunas =
    "ID, IDSCHEDULE, IDPROCESS, DTTICK, FLSTATE, FLORIGIN, NRATTEMPT, NRSKIPPED, NRTAKEOVER, "
    "DSSERVER, DTCLAIMED, DTSTARTED, DTENDED, IDEXECUTION, DSERROR, FLALERT";
// Rows one claim statement inserts at most.
constexpr std::size_t KLinhasPorInsert = 64;

// Builds the SQL list of open states from the enum ordinals; with the enumerators as declared it
// gives "(0, 1, 3, 7)". It must name the same states as TickAberto.
std::string EstadosAbertos() {
  return "(" + std::to_string(static_cast<int>(TEstadoTick::etReivindicado)) + ", " +
         std::to_string(static_cast<int>(TEstadoTick::etExecutando)) + ", " +
         std::to_string(static_cast<int>(TEstadoTick::etFalha)) + ", " +
         std::to_string(static_cast<int>(TEstadoTick::etAguardando)) + ")";
}

// Returns the stored integer as a T when it lies within the name table's size N, and APadrao
// otherwise. For example, FLSTATE 12 with 9 names reads as etFalha. The table is used only for its
// size.
template <typename T, std::size_t N> T Ordinal(std::int64_t AValor, const std::array<const char*, N>&,
                                                T APadrao) {
  return AValor >= 0 && AValor < static_cast<std::int64_t>(N) ? static_cast<T>(AValor) : APadrao;
}

// Opens the query and turns each row into a TTick, reading every column by name.
std::vector<TTick> LerTicks(TDbQuery& q) {
  std::vector<TTick> r;
  for (q.Open(); !q.Eof(); q.Next()) {
    TTick t;
    t.Id = LerInteiro(q, "ID");
    t.IdAgenda = LerInteiro(q, "IDSCHEDULE");
    t.IdProcesso = LerInteiro(q, "IDPROCESS");
    t.TickMs = LerInteiro(q, "DTTICK");
    t.Estado = Ordinal(LerInteiro(q, "FLSTATE"), EstadoTickNomes, TEstadoTick::etFalha);
    t.Origem = Ordinal(LerInteiro(q, "FLORIGIN"), OrigemExecucaoApi, TOrigemExecucao::oeAgenda);
    t.Tentativa = static_cast<std::int32_t>(LerInteiro(q, "NRATTEMPT"));
    t.Ignorados = static_cast<std::int32_t>(LerInteiro(q, "NRSKIPPED"));
    t.Tomadas = static_cast<std::int32_t>(LerInteiro(q, "NRTAKEOVER"));
    t.Servidor = LerTexto(q, "DSSERVER");
    t.ReivindicadoMs = LerInteiro(q, "DTCLAIMED");
    t.InicioMs = LerInteiro(q, "DTSTARTED");
    t.FimMs = LerInteiro(q, "DTENDED");
    t.IdExecucao = LerInteiro(q, "IDEXECUTION");
    t.Erro = LerTexto(q, "DSERROR");
    // FLALERT 1 maps to failing and 2 to recovered. Any other value, 0 included, maps to atNenhum.
    const std::int64_t alerta = LerInteiro(q, "FLALERT");
    t.Alerta = alerta == 1   ? TAlertaTick::atFalhando
               : alerta == 2 ? TAlertaTick::atRecuperado
                             : TAlertaTick::atNenhum;
    r.push_back(std::move(t));
  }
  return r;
}

} // namespace

bool TickAberto(TEstadoTick AEstado) {
  return AEstado == TEstadoTick::etReivindicado || AEstado == TEstadoTick::etExecutando ||
         AEstado == TEstadoTick::etFalha || AEstado == TEstadoTick::etAguardando;
}

// Answers one id per request, in request order; 0 means the row already existed. The (schedule,
// instant) map finds the request for each returned row. If APedidos repeats a pair, the last index
// wins and the earlier duplicates stay 0.
std::vector<std::int64_t> TTicksAgenda::Reivindicar(const std::vector<TPedidoTick>& APedidos,
                                                    const std::string& AServidor,
                                                    std::int64_t AAgoraMs) {
  std::vector<std::int64_t> ids(APedidos.size(), 0);
  std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> lugar;
  for (std::size_t i = 0; i < APedidos.size(); ++i)
    lugar[{APedidos[i].IdAgenda, APedidos[i].TickMs}] = i;
  // Requests go in batches of KLinhasPorInsert. For example, 130 requests make three statements,
  // for requests 0-63, 64-127 and 128-129. Parameter suffixes restart at 0 in each batch because
  // each batch is its own query.
  for (std::size_t de = 0; de < APedidos.size(); de += KLinhasPorInsert) {
    const std::size_t ate = std::min(APedidos.size(), de + KLinhasPorInsert);
    std::string sql = "INSERT INTO SCHEDULETICK(IDSCHEDULE, IDPROCESS, DTTICK, FLSTATE, FLORIGIN, "
                      "NRATTEMPT, NRSKIPPED, NRTAKEOVER, DSSERVER, DTCLAIMED) VALUES ";
    for (std::size_t i = de; i < ate; ++i) {
      const std::string n = std::to_string(i - de);
      // In each row NRATTEMPT and NRTAKEOVER start at 0, while the server and the claim time are
      // parameters shared by every row.
      sql += (i > de ? ", " : "") + std::string("(:A") + n + ", :P" + n + ", :T" + n + ", :E" + n +
             ", :O" + n + ", 0, :I" + n + ", 0, :SERVIDOR, :AGORA)";
    }
    // The uniqueness of (IDSCHEDULE, DTTICK) is the claim itself. A row that already exists is
    // skipped and returns nothing, so only the rows this statement inserted come back.
    sql += " ON CONFLICT (IDSCHEDULE, DTTICK) DO NOTHING RETURNING IDSCHEDULE, DTTICK, ID";
    auto q = FConexao.CreateQuery(sql);
    for (std::size_t i = de; i < ate; ++i) {
      const std::string n = std::to_string(i - de);
      const TPedidoTick& p = APedidos[i];
      q->ParamByName("A" + n).SetAsInteger(p.IdAgenda);
      q->ParamByName("P" + n).SetAsInteger(p.IdProcesso);
      q->ParamByName("T" + n).SetAsInteger(p.TickMs);
      q->ParamByName("E" + n).SetAsInteger(static_cast<std::int64_t>(p.Estado));
      q->ParamByName("O" + n).SetAsInteger(static_cast<std::int64_t>(p.Origem));
      q->ParamByName("I" + n).SetAsInteger(p.Ignorados);
    }
    q->ParamByName("SERVIDOR").SetAsString(AServidor);
    q->ParamByName("AGORA").SetAsInteger(AAgoraMs);
    // Returned rows are matched to their requests by key rather than by position.
    for (q->Open(); !q->Eof(); q->Next()) {
      auto it = lugar.find({q->Fields(0).AsInteger(), q->Fields(1).AsInteger()});
      if (it != lugar.end()) ids[it->second] = q->Fields(2).AsInteger();
    }
  }
  return ids;
}

// Marks the tick running and records its execution; an AIdExecucao of 0 or less stores NULL.
// Unlike the conditional changes, this update goes by id alone.
void TTicksAgenda::Iniciar(std::int64_t AId, std::int64_t AIdExecucao, std::int64_t AAgoraMs) {
  auto q = FConexao.CreateQuery("UPDATE SCHEDULETICK SET FLSTATE = :E, DTSTARTED = :AGORA, "
                                "IDEXECUTION = :EXECUCAO WHERE ID = :ID");
  q->ParamByName("E").SetAsInteger(static_cast<std::int64_t>(TEstadoTick::etExecutando));
  q->ParamByName("AGORA").SetAsInteger(AAgoraMs);
  if (AIdExecucao > 0)
    q->ParamByName("EXECUCAO").SetAsInteger(AIdExecucao);
  else
    q->ParamByName("EXECUCAO").SetNull();
  q->ParamByName("ID").SetAsInteger(AId);
  q->ExecSQL();
}

// The DSSERVER guard turns this into a no-op once another server holds the row (through Tomar,
// TentarDeNovo or Liberar), so a displaced server cannot overwrite the new owner's outcome.
void TTicksAgenda::Concluir(std::int64_t AId, const std::string& AServidor, TEstadoTick AEstado,
                            const std::string& AErro, std::int64_t AAgoraMs) {
  auto q = FConexao.CreateQuery("UPDATE SCHEDULETICK SET FLSTATE = :E, DTENDED = :AGORA, DSERROR "
                                "= :ERRO WHERE ID = :ID AND DSSERVER = :SERVIDOR");
  q->ParamByName("E").SetAsInteger(static_cast<std::int64_t>(AEstado));
  q->ParamByName("AGORA").SetAsInteger(AAgoraMs);
  q->ParamByName("ERRO").SetAsString(AErro);
  q->ParamByName("ID").SetAsInteger(AId);
  q->ParamByName("SERVIDOR").SetAsString(AServidor);
  q->ExecSQL();
}

// Ordered by instant and then by id, so the oldest ticks come first.
std::vector<TTick> TTicksAgenda::Abertos(std::int64_t ADesdeMs) {
  auto q = FConexao.CreateQuery(std::string("SELECT ") + KColunas +
                                " FROM SCHEDULETICK WHERE FLSTATE IN " + EstadosAbertos() +
                                " AND DTTICK >= :DESDE ORDER BY DTTICK, ID");
  q->ParamByName("DESDE").SetAsInteger(ADesdeMs);
  return LerTicks(*q);
}

// Both ends of the range are inclusive.
std::vector<TTick> TTicksAgenda::DoProcesso(std::int64_t AIdProcesso, std::int64_t ADeMs,
                                            std::int64_t AAteMs) {
  auto q = FConexao.CreateQuery(std::string("SELECT ") + KColunas +
                                " FROM SCHEDULETICK WHERE IDPROCESS = :P AND DTTICK >= :DE AND "
                                "DTTICK <= :ATE ORDER BY DTTICK, ID");
  q->ParamByName("P").SetAsInteger(AIdProcesso);
  q->ParamByName("DE").SetAsInteger(ADeMs);
  q->ParamByName("ATE").SetAsInteger(AAteMs);
  return LerTicks(*q);
}

// Gives one pair per schedule that has any row; a schedule with no ticks is absent. RemoverAntigos
// keeps each schedule's newest row, so pruning does not change this answer.
std::vector<std::pair<std::int64_t, std::int64_t>> TTicksAgenda::Ultimos() {
  std::vector<std::pair<std::int64_t, std::int64_t>> r;
  auto q = FConexao.CreateQuery("SELECT IDSCHEDULE, MAX(DTTICK) FROM SCHEDULETICK GROUP BY "
                                "IDSCHEDULE");
  for (q->Open(); !q->Eof(); q->Next())
    r.emplace_back(q->Fields(0).AsInteger(), q->Fields(1).AsInteger());
  return r;
}

// ALimite is written into the SQL text as a number, not bound as a parameter; an ALimite of 0
// returns no rows.
std::vector<TTick> TTicksAgenda::Recentes(std::size_t ALimite) {
  auto q = FConexao.CreateQuery(std::string("SELECT ") + KColunas +
                                " FROM SCHEDULETICK ORDER BY DTTICK DESC, ID DESC LIMIT " +
                                std::to_string(ALimite));
  return LerTicks(*q);
}

namespace {
// UPDATE ... WHERE ID = :ID AND <AGuarda>, with the row's state as read; true when it changed.
bool Condicional(TDbConnection& AConexao, const std::string& ASet, const std::string& AGuarda,
                 const TTick& ATick, const std::function<void(TDbQuery&)>& AVincular) {
  // The row changes only if it still has the state that was read (FLSTATE = :VISTO) and still
  // matches AGuarda. When two servers race with the same TTick, the first changes a guarded field
  // and the second matches no row. A result of 1 counts as won.
  auto q = AConexao.CreateQuery("UPDATE SCHEDULETICK SET " + ASet +
                                " WHERE ID = :ID AND FLSTATE = :VISTO AND " + AGuarda);
  q->ParamByName("ID").SetAsInteger(ATick.Id);
  q->ParamByName("VISTO").SetAsInteger(static_cast<std::int64_t>(ATick.Estado));
  AVincular(*q);
  return q->ExecSQL() == 1;
}
} // namespace

// NRTAKEOVER is both guarded and incremented. For example, if servers B and C both read Tomadas 2
// with server A, the winner sets its own name and count 3, and the loser's guard (A, 2) then
// matches nothing.
bool TTicksAgenda::Tomar(const TTick& ATick, const std::string& AServidor, std::int64_t AAgoraMs) {
  return Condicional(FConexao,
                     "DSSERVER = :NOVO, DTCLAIMED = :AGORA, NRTAKEOVER = NRTAKEOVER + 1",
                     "DSSERVER = :ANTIGO AND NRTAKEOVER = :TOMADAS", ATick, [&](TDbQuery& q) {
                       q.ParamByName("NOVO").SetAsString(AServidor);
                       q.ParamByName("AGORA").SetAsInteger(AAgoraMs);
                       q.ParamByName("ANTIGO").SetAsString(ATick.Servidor);
                       q.ParamByName("TOMADAS").SetAsInteger(ATick.Tomadas);
                     });
}

// Guarded by the old server and the try number, so a tick that has already been retried or taken
// over is left alone. DSSERVER is not changed, and the error text is fixed.
bool TTicksAgenda::Interromper(const TTick& ATick, TEstadoTick AEstado, std::int64_t AAgoraMs) {
  return Condicional(FConexao, "FLSTATE = :E, DTENDED = :AGORA, DSERROR = :ERRO",
                     "DSSERVER = :ANTIGO AND NRATTEMPT = :TENTATIVA", ATick, [&](TDbQuery& q) {
                       q.ParamByName("E").SetAsInteger(static_cast<std::int64_t>(AEstado));
                       q.ParamByName("AGORA").SetAsInteger(AAgoraMs);
                       q.ParamByName("ERRO").SetAsString(
                           "Interrompida: o servidor que a executava parou.");
                       q.ParamByName("ANTIGO").SetAsString(ATick.Servidor);
                       q.ParamByName("TENTATIVA").SetAsInteger(ATick.Tentativa);
                     });
}

// NRATTEMPT is both guarded and incremented, so of two servers that read try 1, only one moves the
// row to try 2. The run fields are cleared, while DSERROR keeps its value.
bool TTicksAgenda::TentarDeNovo(const TTick& ATick, const std::string& AServidor,
                                std::int64_t AAgoraMs) {
  return Condicional(
      FConexao,
      "FLSTATE = :E, NRATTEMPT = NRATTEMPT + 1, DSSERVER = :NOVO, DTCLAIMED = :AGORA, "
      "DTSTARTED = NULL, DTENDED = NULL, IDEXECUTION = NULL",
      "NRATTEMPT = :TENTATIVA", ATick, [&](TDbQuery& q) {
        q.ParamByName("E").SetAsInteger(static_cast<std::int64_t>(TEstadoTick::etReivindicado));
        q.ParamByName("NOVO").SetAsString(AServidor);
        q.ParamByName("AGORA").SetAsInteger(AAgoraMs);
        q.ParamByName("TENTATIVA").SetAsInteger(ATick.Tentativa);
      });
}

// Guarded by the server that held the waiting tick. The claim time is reset to AAgoraMs.
bool TTicksAgenda::Liberar(const TTick& ATick, const std::string& AServidor,
                           std::int64_t AAgoraMs) {
  return Condicional(FConexao, "FLSTATE = :E, DSSERVER = :NOVO, DTCLAIMED = :AGORA",
                     "DSSERVER = :ANTIGO", ATick, [&](TDbQuery& q) {
                       q.ParamByName("E").SetAsInteger(
                           static_cast<std::int64_t>(TEstadoTick::etReivindicado));
                       q.ParamByName("NOVO").SetAsString(AServidor);
                       q.ParamByName("AGORA").SetAsInteger(AAgoraMs);
                       q.ParamByName("ANTIGO").SetAsString(ATick.Servidor);
                     });
}

// Claimed and running ticks are refused before any SQL runs. Any other tick is reset to a fresh
// claim: try 0, origin oeRecuperacao, new server and claim time, and every run field and the error
// cleared.
bool TTicksAgenda::Refazer(const TTick& ATick, const std::string& AServidor,
                           std::int64_t AAgoraMs) {
  if (ATick.Estado == TEstadoTick::etReivindicado || ATick.Estado == TEstadoTick::etExecutando)
    return false;
  return Condicional(
      FConexao,
      "FLSTATE = :E, FLORIGIN = :O, NRATTEMPT = 0, DSSERVER = :NOVO, DTCLAIMED = :AGORA, "
      "DTSTARTED = NULL, DTENDED = NULL, IDEXECUTION = NULL, DSERROR = NULL",
      "NRATTEMPT = :TENTATIVA", ATick, [&](TDbQuery& q) {
        q.ParamByName("E").SetAsInteger(static_cast<std::int64_t>(TEstadoTick::etReivindicado));
        q.ParamByName("O").SetAsInteger(static_cast<std::int64_t>(TOrigemExecucao::oeRecuperacao));
        q.ParamByName("NOVO").SetAsString(AServidor);
        q.ParamByName("AGORA").SetAsInteger(AAgoraMs);
        q.ParamByName("TENTATIVA").SetAsInteger(ATick.Tentativa);
      });
}

// Takes the alert of the most recently ended tick that has one. FLALERT 1 means failing and any
// other non-zero value means recovered; no such row gives atNenhum.
TAlertaTick TTicksAgenda::UltimoAlerta(std::int64_t AIdProcesso) {
  auto q = FConexao.CreateQuery("SELECT FLALERT FROM SCHEDULETICK WHERE IDPROCESS = :P AND "
                                "FLALERT <> 0 ORDER BY DTENDED DESC, ID DESC LIMIT 1");
  q->ParamByName("P").SetAsInteger(AIdProcesso);
  q->Open();
  if (q->Eof()) return TAlertaTick::atNenhum;
  return q->Fields(0).AsInteger() == 1 ? TAlertaTick::atFalhando : TAlertaTick::atRecuperado;
}

// Returns only scheduled (oeAgenda) ticks that ended as success, failure, stopped or interrupted.
// Ignored, missed, waiting and claimed ticks are left out. The state list is spelled out inline,
// apart from EstadosAbertos.
std::vector<TTick> TTicksAgenda::Finais(std::int64_t AIdProcesso, std::size_t ALimite) {
  auto q = FConexao.CreateQuery(
      std::string("SELECT ") + KColunas +
      " FROM SCHEDULETICK WHERE IDPROCESS = :P AND FLORIGIN = :O AND DTENDED IS NOT NULL AND "
      "FLSTATE IN (" +
      std::to_string(static_cast<int>(TEstadoTick::etSucesso)) + ", " +
      std::to_string(static_cast<int>(TEstadoTick::etFalha)) + ", " +
      std::to_string(static_cast<int>(TEstadoTick::etParado)) + ", " +
      std::to_string(static_cast<int>(TEstadoTick::etInterrompido)) +
      ") ORDER BY DTENDED DESC, ID DESC LIMIT " + std::to_string(ALimite));
  q->ParamByName("P").SetAsInteger(AIdProcesso);
  q->ParamByName("O").SetAsInteger(static_cast<std::int64_t>(TOrigemExecucao::oeAgenda));
  return LerTicks(*q);
}

// Unconditional: it sets the alert by id whatever the row's state or server.
void TTicksAgenda::MarcarAlerta(std::int64_t AId, TAlertaTick AAlerta) {
  auto q = FConexao.CreateQuery("UPDATE SCHEDULETICK SET FLALERT = :A WHERE ID = :ID");
  q->ParamByName("A").SetAsInteger(static_cast<std::int64_t>(AAlerta));
  q->ParamByName("ID").SetAsInteger(AId);
  q->ExecSQL();
}

// A row is deleted only if all four conditions hold: its instant is before AAntesMs, its state is
// not open, it is not its schedule's newest instant, and it carries no alert. Keeping the newest
// rows preserves Ultimos, and keeping alert rows preserves UltimoAlerta.
void TTicksAgenda::RemoverAntigos(std::int64_t AAntesMs) {
  auto q = FConexao.CreateQuery(
      "DELETE FROM SCHEDULETICK WHERE DTTICK < :ANTES AND FLSTATE NOT IN " + EstadosAbertos() +
      " AND DTTICK < (SELECT MAX(U.DTTICK) FROM SCHEDULETICK U WHERE U.IDSCHEDULE = "
      "SCHEDULETICK.IDSCHEDULE) AND FLALERT = 0");
  q->ParamByName("ANTES").SetAsInteger(AAntesMs);
  q->ExecSQL();
}

// Upsert. A new server gets all four columns; a known server gets only DTSEEN, so its host and
// start time stay as first written. The update uses its own parameter V2, bound to the same value
// as V.
void TServidoresStore::Anunciar(const TServidorStore& AServidor) {
  auto q = FConexao.CreateQuery(
      "INSERT INTO SERVERNODE(DSSERVER, DSHOST, DTSTARTED, DTSEEN) VALUES (:S, :H, :I, :V) ON "
      "CONFLICT (DSSERVER) DO UPDATE SET DTSEEN = :V2");
  q->ParamByName("S").SetAsString(AServidor.Servidor);
  q->ParamByName("H").SetAsString(AServidor.Host);
  q->ParamByName("I").SetAsInteger(AServidor.InicioMs);
  q->ParamByName("V").SetAsInteger(AServidor.VistoMs);
  q->ParamByName("V2").SetAsInteger(AServidor.VistoMs);
  q->ExecSQL();
}

// Ordered by server identity.
std::vector<TServidorStore> TServidoresStore::Ler() {
  std::vector<TServidorStore> r;
  auto q = FConexao.CreateQuery(
      "SELECT DSSERVER, DSHOST, DTSTARTED, DTSEEN FROM SERVERNODE ORDER BY DSSERVER");
  for (q->Open(); !q->Eof(); q->Next())
    r.push_back({q->Fields(0).AsString(), q->Fields(1).AsString(), q->Fields(2).AsInteger(),
                 q->Fields(3).AsInteger()});
  return r;
}

// The comparison is strict, so a server last seen exactly at AAntesMs is kept.
void TServidoresStore::Esquecer(std::int64_t AAntesMs) {
  auto q = FConexao.CreateQuery("DELETE FROM SERVERNODE WHERE DTSEEN < :ANTES");
  q->ParamByName("ANTES").SetAsInteger(AAntesMs);
  q->ExecSQL();
}

} // namespace vc
