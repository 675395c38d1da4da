#pragma once
// Operations on SQLite files beyond queries: the header check, the schema version a program
// keeps in PRAGMA user_version, and SQLite's online backup. Every SQLite error raises
// EDatabase through RaiseSQLite. Needs no sqlite3.h.
//
// Connection parameters the SQLite back end reads besides Database: BusyTimeout (ms),
// ForeignKeys, LockingMode, JournalMode, Synchronous, CheckpointOnClose (False leaves a
// WAL file's log to the next writer's automatic checkpoint instead of checkpointing on close),
// and Serializar (False: the library takes no lock of its own per call, for a connection its
// owner never uses from two threads at once).

#include <cstdint>
#include <string>

namespace vc {

class TDbConnection;

// Whether AArquivo starts with SQLite's 16-byte header ("SQLite format 3\0").
bool IsSQLiteFile(const std::string& AArquivo);

// PRAGMA user_version of the main database of an SQLite connection; raises EDatabase for
// another back end.
std::int64_t SQLiteUserVersion(TDbConnection& AConexao);
void SetSQLiteUserVersion(TDbConnection& AConexao, std::int64_t AVersao);

// A consistent copy of the database AOrigem into ADestino (created or replaced) through
// SQLite's online backup, even while another program writes to AOrigem: a busy or locked
// source is retried for up to AEsperaMs. The source is opened read-only.
void SQLiteBackup(const std::string& AOrigem, const std::string& ADestino, int AEsperaMs = 10000);

} // namespace vc
