#pragma once
// Ctrl-C (SIGINT) and SIGTERM end a run the way the menu's Quit does: the loop notices, the scene
// ends and settles what was under way, the store closes. A signal handler may do no more than set
// a flag, which is why this one flag is process-wide.

namespace pq::app {

// Idempotent. Install before SDL starts: SDL then keeps these handlers instead of its own.
void InstallStopSignals();
// The signal that asked the run to stop, or 0.
int StopSignal();
// The exit status of a run a signal stopped: 128 plus the signal, as shells report it.
inline int StoppedStatus(int signal) { return 128 + signal; }

}  // namespace pq::app
