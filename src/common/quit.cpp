#include "common/quit.h"

#include <signal.h>
#include <time.h>

#include <cstdint>

static volatile sig_atomic_t quitWished = 0;  // set by askToQuit, from a handler or the poll
static volatile sig_atomic_t quitSeen = 0;    // set by quitAsked once it answered true
static void (*quitPoll)() = nullptr;         // set by the program that owns a window
static int64_t lastPollMs = 0;               // quitAsked's own

static const int64_t pollIntervalMs = 20;

static int64_t monotonicMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

void askToQuit() { quitWished = 1; }

bool quitAsked() {
  if (!quitWished && quitPoll) {
    int64_t now = monotonicMs();
    if (now - lastPollMs >= pollIntervalMs) {
      lastPollMs = now;
      quitPoll();
    }
  }
  if (quitWished) quitSeen = 1;
  return quitWished;
}

bool quitNoticed() { return quitSeen; }

void setQuitPoll(void (*poll)()) { quitPoll = poll; }

void resetQuitForTests() {
  quitWished = 0;
  quitSeen = 0;
  quitPoll = nullptr;
  lastPollMs = 0;
}
