#include "db/postgres/uDbPgCursor.h"

#include <atomic>
#include <cctype>

namespace vc {

namespace {

// Runs a statement; false (and the result dropped) when it failed.
bool Tentar(PGconn* AConn, const char* ASql) {
  TPgResultPtr r(PQexec(AConn, ASql));
  return r && PQresultStatus(r.get()) == PGRES_COMMAND_OK;
}

void Exec(PGconn* AConn, const char* ASql) {
  TPgResultPtr r(PQexec(AConn, ASql));
  CheckPg(AConn, r.get());
}

} // namespace

// SELECT, VALUES or TABLE first (after blanks and opening parentheses): a statement a
// cursor can carry. WITH may hold data-modifying parts, which a cursor refuses.
bool PgCursorAceita(const std::string& ASql) {
  size_t i = 0;
  while (i < ASql.size() && (ASql[i] == '(' || static_cast<unsigned char>(ASql[i]) <= ' '))
    ++i;
  auto palavra = [&](const char* p) {
    size_t k = 0;
    for (; p[k]; ++k)
      if (i + k >= ASql.size() || (ASql[i + k] | 0x20) != p[k]) return false;
    return i + k == ASql.size() || !std::isalnum(static_cast<unsigned char>(ASql[i + k]));
  };
  return palavra("select") || palavra("values") || palavra("table");
}

TPgCursor::TPgCursor(PGconn* AConn, std::string ANome, bool APropria, int AResultFormat,
                     size_t ALinhas)
    : FConn(AConn), FNome(std::move(ANome)),
      FFetch("FETCH FORWARD " + std::to_string(ALinhas) + " FROM " + FNome), FPropria(APropria),
      FResultFormat(AResultFormat), FLinhas(ALinhas) {}

std::unique_ptr<TPgCursor> TPgCursor::Abrir(PGconn* AConn, const std::string& ASql, int AParams,
                                            const Oid* ATypes, const char* const* AValues,
                                            int AResultFormat, size_t ALinhas) {
  if (!PgCursorAceita(ASql)) return nullptr;
  static std::atomic<unsigned> numero{0};
  std::string nome = "vc_cursor_" + std::to_string(++numero);
  const bool propria = PQtransactionStatus(AConn) == PQTRANS_IDLE;
  if (!propria && PQtransactionStatus(AConn) != PQTRANS_INTRANS) return nullptr;
  // A statement the cursor refuses must leave the caller's transaction as it was.
  Exec(AConn, propria ? "BEGIN" : "SAVEPOINT vc_cursor");
  TPgResultPtr r(PQexecParams(AConn, ("DECLARE " + nome + " NO SCROLL CURSOR FOR " + ASql).c_str(),
                              AParams, ATypes, AValues, nullptr, nullptr, 0));
  if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
    Exec(AConn,
         propria ? "ROLLBACK" : "ROLLBACK TO SAVEPOINT vc_cursor; RELEASE SAVEPOINT vc_cursor");
    return nullptr;
  }
  if (!propria) Exec(AConn, "RELEASE SAVEPOINT vc_cursor");
  return std::unique_ptr<TPgCursor>(
      new TPgCursor(AConn, std::move(nome), propria, AResultFormat, ALinhas));
}

void TPgCursor::Pedir() {
  if (PQsendQueryParams(FConn, FFetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr,
                        FResultFormat) != 1)
    RaisePg(FConn, nullptr);
  FPendente = true;
}

TPgResultPtr TPgCursor::Receber() {
  FPendente = false;
  TPgResultPtr r(PQgetResult(FConn));
  while (PGresult* resto = PQgetResult(FConn))
    PQclear(resto);
  return r;
}

TPgResultPtr TPgCursor::Proximo() {
  if (!FAberto) return nullptr;
  if (!FPendente) Pedir();
  TPgResultPtr r = Receber();
  if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
    // The reading failed: its own transaction ends at once, so the connection is usable.
    const std::string mensagem = PgErrorMessage(FConn, r.get());
    FAberto = false;
    if (FPropria) Tentar(FConn, "ROLLBACK");
    throw EDatabase(mensagem);
  }
  if (static_cast<size_t>(PQntuples(r.get())) < FLinhas)
    Fechar();
  else
    Pedir();
  return r;
}

void TPgCursor::Fechar() {
  FAberto = false;
  Exec(FConn, ("CLOSE " + FNome).c_str());
  if (FPropria) Exec(FConn, "COMMIT");
}

TPgCursor::~TPgCursor() {
  if (!FAberto) return;
  if (FPendente) Receber();
  // Abandoned half-way (an error on either side): nothing of the reading is kept.
  if (FPropria)
    Tentar(FConn, "ROLLBACK");
  else if (PQtransactionStatus(FConn) == PQTRANS_INTRANS)
    Tentar(FConn, ("CLOSE " + FNome).c_str());
}

} // namespace vc
