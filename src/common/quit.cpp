#include "common/quit.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cstdint>
#ifndef __EMSCRIPTEN__
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

static volatile sig_atomic_t quitWished = 0;  // set by askToQuit, from a handler or the poll
static volatile sig_atomic_t quitSeen = 0;    // set by quitAsked once it answered true
static void (*quitPoll)() = nullptr;         // set by the program that owns a window
static pthread_t pollThread;                 // the thread that set quitPoll, the only one it runs on
static int64_t lastPollMs = 0;               // the poll thread's own

static const int64_t pollIntervalMs = 20;

static int64_t monotonicMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static bool onPollThread() { return quitPoll && pthread_equal(pthread_self(), pollThread); }

void askToQuit() { quitWished = 1; }

void lookForQuit() {
  if (quitWished || !onPollThread()) return;
  int64_t now = monotonicMs();
  if (now - lastPollMs < pollIntervalMs) return;
  lastPollMs = now;
  quitPoll();
}

bool quitAsked() {
  lookForQuit();
  if (quitWished) quitSeen = 1;
  return quitWished;
}

bool quitNoticed() { return quitSeen; }

void setQuitPoll(void (*poll)()) {
  quitPoll = poll;
  pollThread = pthread_self();
}

#ifdef __EMSCRIPTEN__
// A page has no threads of its own here, and the browser keeps the page's events.
void runWatchingForQuit(const std::function<void()>& step) { step(); }
#else
void runWatchingForQuit(const std::function<void()>& step) {
  if (!onPollThread()) {
    step();
    return;
  }
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;  // under `lock`
  std::thread worker([&] {
    step();
    std::lock_guard<std::mutex> held(lock);
    done = true;
    ended.notify_one();
  });
  std::unique_lock<std::mutex> held(lock);
  while (!ended.wait_for(held, std::chrono::milliseconds(pollIntervalMs), [&] { return done; })) {
    held.unlock();
    lookForQuit();  // not noticed: the step goes on, and the watchdog keeps its quarter second
    held.lock();
  }
  held.unlock();
  worker.join();
}
#endif

void resetQuitForTests() {
  quitWished = 0;
  quitSeen = 0;
  quitPoll = nullptr;
  lastPollMs = 0;
}
