// The player's stop signals in a child process of the test: once the show
// runs, a second signal that comes with the first is the same stop; one that
// comes later ends the process at once; a program that a step holds up after
// the stop is ended by the watchdog.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "common/quit.h"
#include "runtime/runtime.h"

namespace {

// Runs `body` in a child with the player's handlers in place and the show
// running; the shell status it ended with (128 + N for signal N).
int statusOfChild(void (*body)()) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    installStopSignals();
    letSignalsQuitTheShow();
    body();
    _exit(stopSignalled ? 0 : 99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(StopSignals, TwoThatComeTogetherAreOneStop) {
  // Both are pending before either is delivered, or the second comes while
  // the first is handled: either way the process lives on to shut down.
  EXPECT_EQ(statusOfChild([] {
              kill(getpid(), SIGTERM);
              kill(getpid(), SIGINT);
            }),
            0);
  EXPECT_EQ(statusOfChild([] {
              kill(getpid(), SIGINT);
              usleep(20000);
              kill(getpid(), SIGTERM);
              kill(getpid(), SIGTERM);
            }),
            0);
}

TEST(StopSignals, ASecondOneThatComesLaterEndsTheProcessAtOnce) {
  EXPECT_EQ(statusOfChild([] {
              kill(getpid(), SIGINT);
              usleep(400000);
              kill(getpid(), SIGTERM);
              usleep(400000);
            }),
            143);
  EXPECT_EQ(statusOfChild([] {
              kill(getpid(), SIGTERM);
              usleep(400000);
              kill(getpid(), SIGINT);
              usleep(400000);
            }),
            130);
}

// Runs `body` in a child with the handlers and the watchdog in place; its
// status, what it printed, and the seconds from the start to its end.
struct WatchedRun {
  int status;
  std::string printed;
  double seconds;
};
WatchedRun watchChild(void (*body)()) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    installStopSignals();
    startStopWatchdog("Demo finished..\n\n");
    letSignalsQuitTheShow();
    body();
    _exit(7);
  }
  close(out[1]);
  WatchedRun run = {0, "", 0};
  char buffer[256];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) run.printed.append(buffer, (size_t)got);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return run;
}

TEST(StopSignals, AProgramHeldUpAfterTheStopIsEndedWithItsFarewell) {
  // A frame that takes five seconds, as on a huge screen: the stop is never
  // noticed, and the watchdog does not wait long.
  WatchedRun held = watchChild([] {
    kill(getpid(), SIGTERM);
    sleep(5);
  });
  EXPECT_EQ(held.status, 0);
  EXPECT_EQ(held.printed, "Demo finished..\n\n");
  EXPECT_LT(held.seconds, 2.0);
  printf("[ figures  ] held up in a step after SIGTERM: ended after %.3f s\n", held.seconds);

  // Noticed, then a shutdown that hangs: ended all the same, a little later.
  WatchedRun hanging = watchChild([] {
    kill(getpid(), SIGTERM);
    if (!quitAsked()) return;
    sleep(5);
  });
  EXPECT_EQ(hanging.status, 0);
  EXPECT_EQ(hanging.printed, "Demo finished..\n\n");
  EXPECT_LT(hanging.seconds, 2.5);
  printf("[ figures  ] a hanging shutdown after SIGTERM: ended after %.3f s\n", hanging.seconds);

  // The normal end took the farewell first: the watchdog leaves it alone.
  WatchedRun normal = watchChild([] {
    kill(getpid(), SIGTERM);
    if (!quitAsked() || !takeFarewell()) return;
    sleep(1);
  });
  EXPECT_EQ(normal.status, 7);
  EXPECT_EQ(normal.printed, "");

  // No stop, no watchdog.
  WatchedRun quiet = watchChild([] { sleep(1); });
  EXPECT_EQ(quiet.status, 7);
}

}  // namespace
