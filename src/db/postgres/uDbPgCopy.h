#pragma once
// Array inserts through COPY. A plain "INSERT INTO t [(columns)] VALUES (:a, :b, ...)" whose
// values are bare parameters, aimed at an ordinary table (no view, no rule, no foreign
// table, no row-level security), is carried by "COPY t (columns) FROM STDIN": in binary
// when every value of the array has the target column's binary form at hand (values read
// from PostgreSQL in binary, integers, doubles, texts, booleans, bytes), otherwise in
// COPY's text form with the same texts the INSERT would have sent as parameters.

#include "db/postgres/uDbPostgres.h"

#include <string_view>

namespace vc {

// The signature that opens a binary COPY stream (a zero byte included).
constexpr std::string_view KPgCopyAssinatura{"PGCOPY\n\377\r\n\0", 11};

// Where and how the rows of an insert go as COPY.
struct TPgCopyAlvo {
  std::string Binario;        // "COPY t (columns) FROM STDIN (FORMAT binary)"
  std::string Texto;          // the same in COPY's text form
  std::vector<size_t> Params; // per COPY column, the index of its parameter
  // A plain table without triggers (foreign keys and deferrable keys are triggers too), on a
  // server whose messages are not translated: every error of its COPY comes while a row is
  // stored, and its context names that row in words the layer reads.
  bool ErroNomeiaLinha = false;
};

// Whether the parsed insert can go as COPY (asks the server about the target); the row of
// values is [ARowBegin, ARowEnd) of the text (FindInsertValuesRow).
bool PgCopyAlvo(PGconn* AConn, const TDbParsedSql& ASql, size_t ARowBegin, size_t ARowEnd,
                TPgCopyAlvo& AAlvo);

// How a COPY ended: rows copied, or the server's message and the failing row (counted
// from 0 within the slots sent) when its error context names one.
struct TPgCopyResultado {
  bool Ok = false;
  std::int64_t Linhas = 0;
  std::string Mensagem;
  std::optional<size_t> Linha;
};

// Sends slots AFirst .. AFirst + ACount - 1 as one COPY, in two halves. ATypes: the type of
// each parameter as the server settled it for the one-row insert (the target columns'
// types). ASavepoint (inside a transaction): the COPY goes between "SAVEPOINT vc_array" and
// its release in the same query text, so the three cost the round trips of the COPY alone;
// when it fails the savepoint is left to the caller to roll back to (a rollback that fails
// means the savepoint itself failed, the transaction having failed before). Raises only when
// the connection itself fails. PgCopyIniciar hands every row to the server and returns at
// once (true), or gives the error of a COPY that did not begin (false, AResultado set);
// PgCopyConcluir waits for the server to finish a COPY so begun. Between the two the
// connection runs nothing else.
bool PgCopyIniciar(PGconn* AConn, const TPgCopyAlvo& AAlvo, const std::vector<Oid>& ATypes,
                   const TDbParamList& AParams, size_t AFirst, size_t ACount, bool ASavepoint,
                   TPgCopyResultado& AResultado);
TPgCopyResultado PgCopyConcluir(PGconn* AConn);

// Binary COPY field of AValor for a column of type AType (length word included), appended
// to AOut; false when the value has no binary form at hand for that type.
bool PgCopyCampoBinario(const TDbValue& AValor, Oid AType, std::string& AOut);
// COPY text-form field of AValor (escaped; "\N" for NULL), appended to AOut.
void PgCopyCampoTexto(const TDbValue& AValor, std::string& AOut);

} // namespace vc
