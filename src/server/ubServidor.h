#pragma once
// The server face: `VarentimConnect --servidor` serves the HTTP API in the foreground until
// SIGTERM or SIGINT, then stops taking requests, stops the runs in flight, answers their
// callers and ends with 0.

namespace vc {

// Runs from the instance folder (already entered, the day's backup made). Returns the exit
// code: 0 after a signal, 1 when the server cannot start.
int ExecutarServidor();

} // namespace vc
