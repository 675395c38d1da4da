// libpq loaded on first use (base/uPonteBiblioteca.h): only a run that opens a PostgreSQL
// connection maps it and the Kerberos, LDAP and SASL libraries it pulls in.

#include <libpq-fe.h>

#include "base/uPonteBiblioteca.h"

namespace vc {
namespace {

TLazyLibrary& Pq() {
  static TLazyLibrary biblioteca({"libpq.so.5"});
  return biblioteca;
}

} // namespace
} // namespace vc

using vc::Pq;

extern "C" {

VC_PONTE(Pq(), int, PQcancel, (PGcancel * a, char* b, int c), (a, b, c))
VC_PONTE(Pq(), void, PQclear, (PGresult * a), (a))
VC_PONTE(Pq(), char*, PQcmdTuples, (PGresult * a), (a))
VC_PONTE(Pq(), PGconn*, PQconnectdbParams, (const char* const* a, const char* const* b, int c),
         (a, b, c))
VC_PONTE(Pq(), int, PQconsumeInput, (PGconn * a), (a))
VC_PONTE(Pq(), PGresult*, PQdescribePrepared, (PGconn * a, const char* b), (a, b))
VC_PONTE(Pq(), int, PQenterPipelineMode, (PGconn * a), (a))
VC_PONTE(Pq(), char*, PQerrorMessage, (const PGconn* a), (a))
VC_PONTE(Pq(), PGresult*, PQexec, (PGconn * a, const char* b), (a, b))
VC_PONTE(Pq(), PGresult*, PQexecParams,
         (PGconn * a, const char* b, int c, const Oid* d, const char* const* e, const int* f,
          const int* g, int h),
         (a, b, c, d, e, f, g, h))
VC_PONTE(Pq(), PGresult*, PQexecPrepared,
         (PGconn * a, const char* b, int c, const char* const* d, const int* e, const int* f,
          int g),
         (a, b, c, d, e, f, g))
VC_PONTE(Pq(), int, PQexitPipelineMode, (PGconn * a), (a))
VC_PONTE(Pq(), int, PQfformat, (const PGresult* a, int b), (a, b))
VC_PONTE(Pq(), void, PQfinish, (PGconn * a), (a))
VC_PONTE(Pq(), int, PQflush, (PGconn * a), (a))
VC_PONTE(Pq(), int, PQfmod, (const PGresult* a, int b), (a, b))
VC_PONTE(Pq(), char*, PQfname, (const PGresult* a, int b), (a, b))
VC_PONTE(Pq(), void, PQfreeCancel, (PGcancel * a), (a))
VC_PONTE(Pq(), Oid, PQftype, (const PGresult* a, int b), (a, b))
VC_PONTE(Pq(), PGcancel*, PQgetCancel, (PGconn * a), (a))
VC_PONTE(Pq(), PGresult*, PQgetResult, (PGconn * a), (a))
VC_PONTE(Pq(), int, PQgetisnull, (const PGresult* a, int b, int c), (a, b, c))
VC_PONTE(Pq(), int, PQgetlength, (const PGresult* a, int b, int c), (a, b, c))
VC_PONTE(Pq(), char*, PQgetvalue, (const PGresult* a, int b, int c), (a, b, c))
VC_PONTE(Pq(), char*, PQhost, (const PGconn* a), (a))
VC_PONTE(Pq(), int, PQisBusy, (PGconn * a), (a))
VC_PONTE(Pq(), int, PQnfields, (const PGresult* a), (a))
VC_PONTE(Pq(), int, PQnparams, (const PGresult* a), (a))
VC_PONTE(Pq(), int, PQntuples, (const PGresult* a), (a))
VC_PONTE(Pq(), Oid, PQparamtype, (const PGresult* a, int b), (a, b))
VC_PONTE(Pq(), int, PQpipelineSync, (PGconn * a), (a))
VC_PONTE(Pq(), char*, PQport, (const PGconn* a), (a))
VC_PONTE(Pq(), PGresult*, PQprepare,
         (PGconn * a, const char* b, const char* c, int d, const Oid* e), (a, b, c, d, e))
VC_PONTE(Pq(), int, PQputCopyData, (PGconn * a, const char* b, int c), (a, b, c))
VC_PONTE(Pq(), int, PQputCopyEnd, (PGconn * a, const char* b), (a, b))
VC_PONTE(Pq(), char*, PQresultErrorField, (const PGresult* a, int b), (a, b))
VC_PONTE(Pq(), char*, PQresultErrorMessage, (const PGresult* a), (a))
VC_PONTE(Pq(), ExecStatusType, PQresultStatus, (const PGresult* a), (a))
VC_PONTE(Pq(), int, PQsendPrepare, (PGconn * a, const char* b, const char* c, int d, const Oid* e),
         (a, b, c, d, e))
VC_PONTE(Pq(), int, PQsendQueryParams,
         (PGconn * a, const char* b, int c, const Oid* d, const char* const* e, const int* f,
          const int* g, int h),
         (a, b, c, d, e, f, g, h))
VC_PONTE(Pq(), int, PQsendQueryPrepared,
         (PGconn * a, const char* b, int c, const char* const* d, const int* e, const int* f,
          int g),
         (a, b, c, d, e, f, g))
VC_PONTE(Pq(), PQnoticeProcessor, PQsetNoticeProcessor, (PGconn * a, PQnoticeProcessor b, void* c),
         (a, b, c))
VC_PONTE(Pq(), int, PQsetnonblocking, (PGconn * a, int b), (a, b))
VC_PONTE(Pq(), int, PQsocket, (const PGconn* a), (a))
VC_PONTE(Pq(), ConnStatusType, PQstatus, (const PGconn* a), (a))
VC_PONTE(Pq(), PGTransactionStatusType, PQtransactionStatus, (const PGconn* a), (a))

} // extern "C"
