// libpq loaded on first use (base/uPonteBiblioteca.h): only a run that opens a PostgreSQL
// connection maps it and the Kerberos, LDAP and SASL libraries it pulls in.

#include <libpq-fe.h>

#include "base/uPonteBiblioteca.h"

// Only the functions below are reached through Pq(). The types, enums and constants the layer uses
// (PGconn, PGresult, Oid, ExecStatusType and the others) still come from libpq-fe.h when
// compiling, so that header is needed to build this layer. The library is named with its major
// number, the form in which the dynamic loader finds an installed libpq at run time.
VC_BIBLIOTECA(Pq, "libpq.so.5")

extern "C" {

// Each entry gives the accessor, the return type, the libpq name, the parameter list and the
// argument list passed on in the same order. Inside extern "C" the names stay unmangled and are
// the same functions that libpq-fe.h declares, so the rest of the layer calls PQexec and the
// others by their usual names. A parameter list that disagrees with the header's declaration fails
// to compile here. A libpq function not listed here has no definition in this file, so a new call
// needs its entry, with types copied from libpq-fe.h.
VC_PONTE(Pq(), int, PQcancel, (PGcancel * A1, char* A2, int A3), (A1, A2, A3))
VC_PONTE(Pq(), void, PQclear, (PGresult * A1), (A1))
VC_PONTE(Pq(), char*, PQcmdTuples, (PGresult * A1), (A1))
VC_PONTE(Pq(), PGconn*, PQconnectdbParams, (const char* const* A1, const char* const* A2, int A3),
         (A1, A2, A3))
VC_PONTE(Pq(), void, PQconninfoFree, (PQconninfoOption * A1), (A1))
VC_PONTE(Pq(), PQconninfoOption*, PQconninfoParse, (const char* A1, char** A2), (A1, A2))
VC_PONTE(Pq(), int, PQconsumeInput, (PGconn * A1), (A1))
VC_PONTE(Pq(), PGresult*, PQdescribePrepared, (PGconn * A1, const char* A2), (A1, A2))
VC_PONTE(Pq(), int, PQenterPipelineMode, (PGconn * A1), (A1))
VC_PONTE(Pq(), char*, PQerrorMessage, (const PGconn* A1), (A1))
VC_PONTE(Pq(), PGresult*, PQexec, (PGconn * A1, const char* A2), (A1, A2))
VC_PONTE(Pq(), PGresult*, PQexecParams,
         (PGconn * A1, const char* A2, int A3, const Oid* A4, const char* const* A5, const int* A6,
          const int* A7, int A8),
         (A1, A2, A3, A4, A5, A6, A7, A8))
VC_PONTE(Pq(), PGresult*, PQexecPrepared,
         (PGconn * A1, const char* A2, int A3, const char* const* A4, const int* A5, const int* A6,
          int A7),
         (A1, A2, A3, A4, A5, A6, A7))
VC_PONTE(Pq(), int, PQexitPipelineMode, (PGconn * A1), (A1))
VC_PONTE(Pq(), int, PQfformat, (const PGresult* A1, int A2), (A1, A2))
VC_PONTE(Pq(), void, PQfinish, (PGconn * A1), (A1))
VC_PONTE(Pq(), int, PQflush, (PGconn * A1), (A1))
VC_PONTE(Pq(), int, PQfmod, (const PGresult* A1, int A2), (A1, A2))
VC_PONTE(Pq(), char*, PQfname, (const PGresult* A1, int A2), (A1, A2))
VC_PONTE(Pq(), void, PQfreemem, (void* A1), (A1))
VC_PONTE(Pq(), void, PQfreeCancel, (PGcancel * A1), (A1))
VC_PONTE(Pq(), Oid, PQftype, (const PGresult* A1, int A2), (A1, A2))
VC_PONTE(Pq(), int, PQgetCopyData, (PGconn * A1, char** A2, int A3), (A1, A2, A3))
VC_PONTE(Pq(), PGcancel*, PQgetCancel, (PGconn * A1), (A1))
VC_PONTE(Pq(), PGresult*, PQgetResult, (PGconn * A1), (A1))
VC_PONTE(Pq(), int, PQgetisnull, (const PGresult* A1, int A2, int A3), (A1, A2, A3))
VC_PONTE(Pq(), int, PQgetlength, (const PGresult* A1, int A2, int A3), (A1, A2, A3))
VC_PONTE(Pq(), char*, PQgetvalue, (const PGresult* A1, int A2, int A3), (A1, A2, A3))
VC_PONTE(Pq(), char*, PQhost, (const PGconn* A1), (A1))
VC_PONTE(Pq(), int, PQisBusy, (PGconn * A1), (A1))
VC_PONTE(Pq(), int, PQnfields, (const PGresult* A1), (A1))
VC_PONTE(Pq(), int, PQnparams, (const PGresult* A1), (A1))
VC_PONTE(Pq(), int, PQntuples, (const PGresult* A1), (A1))
VC_PONTE(Pq(), Oid, PQparamtype, (const PGresult* A1, int A2), (A1, A2))
VC_PONTE(Pq(), int, PQpipelineSync, (PGconn * A1), (A1))
VC_PONTE(Pq(), char*, PQport, (const PGconn* A1), (A1))
VC_PONTE(Pq(), PGresult*, PQprepare,
         (PGconn * A1, const char* A2, const char* A3, int A4, const Oid* A5), (A1, A2, A3, A4, A5))
VC_PONTE(Pq(), int, PQputCopyData, (PGconn * A1, const char* A2, int A3), (A1, A2, A3))
VC_PONTE(Pq(), int, PQputCopyEnd, (PGconn * A1, const char* A2), (A1, A2))
VC_PONTE(Pq(), char*, PQresultErrorField, (const PGresult* A1, int A2), (A1, A2))
VC_PONTE(Pq(), char*, PQresultErrorMessage, (const PGresult* A1), (A1))
VC_PONTE(Pq(), ExecStatusType, PQresultStatus, (const PGresult* A1), (A1))
VC_PONTE(Pq(), int, PQsendPrepare,
         (PGconn * A1, const char* A2, const char* A3, int A4, const Oid* A5), (A1, A2, A3, A4, A5))
VC_PONTE(Pq(), int, PQsendQueryParams,
         (PGconn * A1, const char* A2, int A3, const Oid* A4, const char* const* A5, const int* A6,
          const int* A7, int A8),
         (A1, A2, A3, A4, A5, A6, A7, A8))
VC_PONTE(Pq(), int, PQsendQueryPrepared,
         (PGconn * A1, const char* A2, int A3, const char* const* A4, const int* A5, const int* A6,
          int A7),
         (A1, A2, A3, A4, A5, A6, A7))
VC_PONTE(Pq(), PQnoticeProcessor, PQsetNoticeProcessor,
         (PGconn * A1, PQnoticeProcessor A2, void* A3), (A1, A2, A3))
VC_PONTE(Pq(), int, PQsetnonblocking, (PGconn * A1, int A2), (A1, A2))
VC_PONTE(Pq(), int, PQsocket, (const PGconn* A1), (A1))
VC_PONTE(Pq(), ConnStatusType, PQstatus, (const PGconn* A1), (A1))
VC_PONTE(Pq(), PGTransactionStatusType, PQtransactionStatus, (const PGconn* A1), (A1))

} // extern "C"
