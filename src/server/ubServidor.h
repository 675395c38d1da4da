#pragma once
// The server face: `VarentimConnect --servidor` serves the HTTP API and runs the schedules
// in the foreground until SIGTERM or SIGINT, then stops taking requests, stops the runs in
// flight, answers their callers and ends with 0. `VarentimConnect --agendador` runs the
// schedules alone, listening on no port.

namespace vc {

// Runs from the instance folder (already entered, the day's backup made). Returns the exit
// code: 0 after a signal, 1 when the server cannot start.
// AEscutar false: the scheduler only (an error when [AGENDADOR] ATIVO=0).
int ExecutarServidor(bool AEscutar);

} // namespace vc
