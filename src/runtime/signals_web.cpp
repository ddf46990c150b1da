// Stop signals in a page: a tab gets none (closing it ends the page), and the
// page sees Escape between frames, when the browser has its turn, so no step
// needs a watchdog either. The same functions as signals_native.cpp, idle.
#include "runtime/runtime.h"

volatile sig_atomic_t stopSignalled = 0;  // never set in a page

void installStopSignals() {}
void letSignalsQuitTheShow() {}
void startStopWatchdog(const char*) {}
void wakeStopWatchdog() {}
// No watchdog ends the page, so the normal end always takes the farewell.
bool takeFarewell() { return true; }
