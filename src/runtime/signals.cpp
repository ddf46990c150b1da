// Ctrl-C and SIGTERM in the player. While the show loads, a signal ends the
// process at once, with the status a shell gives a process the signal ended
// (130, 143): a loading step may be waiting on a file or a device, and there
// is nothing to shut down yet. Once the show runs, a signal is a quit
// request like Escape, so the show ends through its normal shutdown.
//
// Our handler is in place before SDL starts, and SDL then leaves it alone
// (SDL only takes SIGINT and SIGTERM where nobody handles them). It is
// installed even where the signal was ignored, as for a background job of a
// script: the show has no other way to be stopped without a window.
#include <signal.h>

#include "runtime/runtime.h"

volatile sig_atomic_t stopSignalled = 0;

static volatile sig_atomic_t showRunning = 0;  // set once loading is over

// While loading: the signal's own default action ends the process. Running:
// the main loop sees the request at its next pass; a second signal, should
// the shutdown hang, ends the process like one during loading.
static void onStopSignal(int signalNumber) {
  if (!showRunning || stopSignalled) {
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);  // delivered as this handler returns
    return;
  }
  stopSignalled = 1;
}

void installStopSignals() {
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void letSignalsQuitTheShow() { showRunning = 1; }
