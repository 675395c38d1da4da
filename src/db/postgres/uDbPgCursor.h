#pragma once
// A select read in blocks through a server-side cursor, so a large result never sits whole
// in memory. Outside a transaction the cursor lives in one of its own, committed when the
// last block has been read and rolled back when the reading is abandoned; inside one it is
// just closed. The next block is asked for as soon as one arrives, so the server reads it
// while the caller works on the last (on another connection, say); while the cursor is
// open the connection runs nothing else.

#include "db/postgres/uDbPostgres.h"

namespace vc {

// SELECT, VALUES or TABLE: a statement that only reads, which a cursor can carry.
bool PgCursorAceita(const std::string& ASql);

class TPgCursor {
public:
  // Declares the cursor over ASql (parameters "$n" with the given values, as text); null
  // when the statement cannot be a cursor, with the connection as it was.
  static std::unique_ptr<TPgCursor> Abrir(PGconn* AConn, const std::string& ASql, int AParams,
                                          const Oid* ATypes, const char* const* AValues,
                                          int AResultFormat, size_t ALinhas);
  ~TPgCursor();
  TPgCursor(const TPgCursor&) = delete;
  TPgCursor& operator=(const TPgCursor&) = delete;

  // The next block (fewer rows than asked means the last); null once the last was read.
  TPgResultPtr Proximo();

private:
  TPgCursor(PGconn* AConn, std::string ANome, bool APropria, int AResultFormat, size_t ALinhas);
  void Fechar();
  void Pedir();           // sends the FETCH of the next block
  TPgResultPtr Receber(); // its result, the connection free again

  PGconn* FConn;
  std::string FNome;
  std::string FFetch;
  bool FPropria; // the cursor's own transaction
  int FResultFormat;
  size_t FLinhas;
  bool FAberto = true;
  bool FPendente = false; // a FETCH is on its way
};

} // namespace vc
