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
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/quit.h"
#include "runtime/runtime.h"

volatile sig_atomic_t stopSignalled = 0;

static volatile sig_atomic_t showRunning = 0;  // set once loading is over

// One stop often comes as two signals a moment apart: `timeout` sends SIGTERM
// to the process and then to its whole group, a terminal's Ctrl-C reaches
// every process of the job, a script may kill a process and its group. A
// signal this soon after the first is that same stop. A person who asks a
// second time because the first went unheeded does so later than this.
static const int64_t sameStopWindowNs = 250 * 1000000LL;
static volatile int64_t firstStopNs = 0;  // the handler's own: when the first stop came

static int64_t monotonicNs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return (int64_t)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// ---- the watchdog ----------------------------------------------------------
// A stop (a signal, or Escape or the window's close seen inside a long step)
// ends the program between two frames, and the long steps inside a frame
// stop early. A few single steps cannot be cut short (one large video
// picture decoding, a huge screen drawn and swapped, a large picture uploaded
// to GL). When the program has not even noticed the stop a quarter of a
// second after it came, one of those holds it; when it noticed but has not
// ended 0.8 s after the stop, its shutdown hangs. Either way the watchdog
// ends it from the side: the farewell line, status 0, and the system closes
// the window and the sound device.
static const int64_t noticeWithinMs = 250;
static const int64_t endWithinMs = 800;
static sem_t stopPosted;                      // posted once, on the first stop or quit seen in a step
static std::atomic<bool> watchdogWoken{false};  // stopPosted was posted
static std::atomic<bool> watchdogStarted{false};
static const char* farewellLine = "";         // what a normal end prints last
static std::atomic<bool> farewellTaken{false};  // whoever takes it first ends the program

static void sleepMs(int64_t ms) {
  timespec left = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

static void* watchStop(void*) {
  while (sem_wait(&stopPosted) != 0 && errno == EINTR) {
  }
  sleepMs(noticeWithinMs);
  if (quitNoticed()) sleepMs(endWithinMs - noticeWithinMs);
  if (farewellTaken.exchange(true)) return nullptr;  // the normal end got there first
  if (write(STDOUT_FILENO, farewellLine, strlen(farewellLine)) < 0) {
  }
  _exit(0);
}

void startStopWatchdog(const char* farewell) {
  farewellLine = farewell;
  pthread_t thread;
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);  // the signals stay with the main thread
  if (pthread_create(&thread, nullptr, watchStop, nullptr) == 0) pthread_detach(thread);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  watchdogStarted = true;
}

// Lock-free, so async-signal-safe: the handler wakes the watchdog with it too.
static void wakeWatchdogOnce() {
  if (!watchdogWoken.exchange(true)) sem_post(&stopPosted);
}

void wakeStopWatchdog() {
  if (watchdogStarted) wakeWatchdogOnce();
}

bool takeFarewell() { return !farewellTaken.exchange(true); }

// While loading: the signal's own default action ends the process. Running:
// the main loop sees the request at its next pass; a second signal that
// comes later, should the shutdown hang, ends the process like one during
// loading.
static void onStopSignal(int signalNumber) {
  if (showRunning && !stopSignalled) {
    firstStopNs = monotonicNs();
    stopSignalled = 1;
    askToQuit();
    wakeWatchdogOnce();
    return;
  }
  if (showRunning && monotonicNs() - firstStopNs < sameStopWindowNs) return;
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);  // delivered as this handler returns
}

void installStopSignals() {
  sem_init(&stopPosted, 0, 0);
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  // Neither handler runs inside the other: the first stop's time is written whole.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void letSignalsQuitTheShow() { showRunning = 1; }
