#pragma once
// A lone select without parameters read as COPY (...) TO STDOUT in binary, in blocks. The
// server may plan it in parallel (it never does for a cursor) and sends its rows without
// waiting to be asked for each block. Only outside a transaction: the statement then stands
// alone, and a reading abandoned half-way is cancelled without harm to anything else of the
// session. A thread of its own reads ahead (two blocks at most) while the caller works on
// the last, so the server goes on sending meanwhile; while it runs the connection runs
// nothing else.

#include "db/postgres/uDbPostgres.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace vc {

class TPgLeituraCopia {
public:
  // Starts the COPY of ASql, whose columns ADescricao describes (every one readable in
  // binary); null, with the connection as it was, when the server refuses it.
  static std::unique_ptr<TPgLeituraCopia> Abrir(PGconn* AConn, const std::string& ASql,
                                                TPgResultPtr ADescricao, size_t ALinhas);
  ~TPgLeituraCopia();
  TPgLeituraCopia(const TPgLeituraCopia&) = delete;
  TPgLeituraCopia& operator=(const TPgLeituraCopia&) = delete;

  // The next block of up to the rows asked for (the first, even without rows); null once the
  // last was read. A failure of the statement half-way raises its error.
  std::unique_ptr<TDbResult> Proximo();

private:
  TPgLeituraCopia(PGconn* AConn, TPgResultPtr ADescricao, size_t ALinhas);
  void Ler();                            // the reading thread
  std::unique_ptr<TDbResult> LerBloco(); // the next block from the server; null at the end
  void Terminar();                       // reads the statement's end; raises its error
  void Cancelar() noexcept;              // asks the server to stop the statement
  void Descartar() noexcept;             // reads away the rest, the connection free again

  PGconn* FConn;
  TPgResultPtr FDescricao;
  size_t FLinhas;
  bool FCabecalho = false; // the file header was read
  PGcancel* FCancelar;     // made before the thread starts: it reads the connection

  std::mutex FTrava;
  std::condition_variable FSinal;
  std::deque<std::unique_ptr<TDbResult>> FProntos; // read ahead, not yet taken
  bool FFim = false;                               // the thread has nothing more to give
  bool FAbandonar = false;                         // the caller wants no more
  bool FTerminado = false;                         // the statement's end was read
  bool FPrimeiro = true;                           // no block was given yet
  std::exception_ptr FErro;
  std::thread FLeitor;
};

// The statement a select is read through by TPgLeituraCopia: ASql without a final ";".
std::string PgComandoCopia(const std::string& ASql);

} // namespace vc
