/*
 * Keeps the latest stop signal in a flag that the handler sets and StopSignal reads.
 */
#include "app/run/stop_signals.h"

#include <csignal>

namespace pq::app {

namespace {
// Standard C++ lets a handler write this type.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal) { stopSignal = signal; }
}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return stopSignal; }

}  // namespace pq::app
