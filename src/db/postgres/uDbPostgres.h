#pragma once
// PostgreSQL back end (libpq): PGconn and PGresult owned by unique_ptr, errors through
// RaisePg, results kept as PGresult and read in place.

#include "db/uDbDriver.h"

#include <libpq-fe.h>

namespace vc {

struct TPgResultDeleter {
  void operator()(PGresult* AResult) const { PQclear(AResult); }
};
using TPgResultPtr = std::unique_ptr<PGresult, TPgResultDeleter>;

// The server's message of AResult (or of the connection when there is no result).
std::string PgErrorMessage(PGconn* AConn, const PGresult* AResult);
[[noreturn]] void RaisePg(PGconn* AConn, const PGresult* AResult);
// Raises unless AResult finished well (command done or rows returned).
void CheckPg(PGconn* AConn, const PGresult* AResult);
std::int64_t PgRowsAffected(const PGresult* AResult);

TFieldKind PgKindOfType(Oid AType, int ATypmod, int& APrecision, int& AScale);

// Parameters of slots in libpq's form. Texts of the slots' values are used in place, and so
// is PostgreSQL's binary form of a value copied from a binary column when the statement's
// parameter has that type; conversions (numbers, dates, bytea hex) go into a buffer.
class TPgParamBuffer {
public:
  // Appends the values of slot ASlot for every parameter. ATypes: the statement's
  // parameter types as the server settled them (binary values are sent only where they
  // match), or nullptr to send everything as text.
  void AddSlot(const TDbParamList& AParams, size_t ASlot, const std::vector<Oid>* ATypes);
  // Fixes the value pointers; call after the last AddSlot.
  void Finish();
  void Clear();
  int Count() const { return static_cast<int>(FValues.size()); }
  const char* const* Values() const { return FValues.empty() ? nullptr : FValues.data(); }
  const int* Lengths() const { return FLengths.empty() ? nullptr : FLengths.data(); }
  const int* Formats() const { return FBinary ? FFormats.data() : nullptr; }

private:
  std::string FBuffer;
  std::vector<const char*> FValues;
  std::vector<int> FLengths;
  std::vector<int> FFormats;
  std::vector<std::ptrdiff_t> FOffsets; // -1: FValues already points at the value
  bool FBinary = false;
};

// Array execution of a statement in pipeline mode (uDbPgArray.cpp).
class TPgArrayRunner {
public:
  TPgArrayRunner(PGconn* AConn, const TDbParsedSql& ASql, std::string ANamePrefix);
  ~TPgArrayRunner();
  std::int64_t Execute(const TDbParamList& AParams, size_t AOffset, size_t ATimes);
  // With AAdiar an insert that goes as COPY returns once its rows are sent; Concluir (or
  // the next Execute) waits for the server and raises its error. Until then the slots sent
  // stay as they are and the connection runs nothing else.
  void SetAdiar(bool AAdiar);
  // With ADescartavel a failure inside a transaction ends in the rollback of the whole
  // transaction (the caller's promise): a COPY whose errors name their row (TPgCopyAlvo)
  // then goes without a savepoint of its own, and its error is the COPY's, with that row.
  void SetDescartavel(bool ADescartavel);
  void Concluir();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

} // namespace vc
