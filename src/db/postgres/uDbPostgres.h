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

// Parameters of one slot in libpq's text form. Texts of the slot's values are used in
// place; conversions (numbers, dates, bytea hex) go into a buffer.
class TPgParamBuffer {
public:
  // Appends the values of slot ASlot for every parameter.
  void AddSlot(const TDbParamList& AParams, size_t ASlot);
  // Fixes the value pointers; call after the last AddSlot.
  void Finish();
  void Clear();
  int Count() const { return static_cast<int>(FValues.size()); }
  const char* const* Values() const { return FValues.empty() ? nullptr : FValues.data(); }

private:
  std::string FBuffer;
  std::vector<const char*> FValues;
  std::vector<std::ptrdiff_t> FOffsets; // -1: FValues already points at the text
};

// Array execution of a statement in pipeline mode (uDbPgArray.cpp).
class TPgArrayRunner {
public:
  TPgArrayRunner(PGconn* AConn, const TDbParsedSql& ASql, std::string ANamePrefix);
  ~TPgArrayRunner();
  std::int64_t Execute(const TDbParamList& AParams, size_t AOffset, size_t ATimes);

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

} // namespace vc
