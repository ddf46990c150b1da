// Ctrl-C and SIGTERM in the player: during loading it stops at once with the
// shell's status for the signal; once the show runs a signal ends it through
// the normal shutdown, like Escape. Without a sound card it says so in one line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "run_player.h"
#include "support.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The player running in `dir` with its standard output on a pipe that the
// test reads at its own pace (so a full pipe can hold the player up) and its
// standard error in err.txt. Signals reach it as they would from a terminal.
struct PlayerProcess {
  pid_t pid;
  int out;  // read end of its standard output
  std::string dir;
  std::string printed;
};

PlayerProcess startPlayer(const std::string& dir, const char* display = nullptr) {
  int pipeEnds[2];
  EXPECT_EQ(pipe(pipeEnds), 0);
  std::string binary = playerPath();
  std::string errPath = dir + "/err.txt";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], 1);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    close(pipeEnds[0]);
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (display) {
      setenv("DISPLAY", display, 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    signal(SIGINT, SIG_DFL);  // as a terminal leaves it
    signal(SIGTERM, SIG_DFL);
    execl(binary.c_str(), binary.c_str(), (char*)nullptr);
    _exit(121);
  }
  close(pipeEnds[1]);
  return {pid, pipeEnds[0], dir, ""};
}

// Reads what the player prints until `text` shows up (true) or `seconds` pass.
bool readUntil(PlayerProcess& player, const std::string& text, double seconds) {
  auto start = std::chrono::steady_clock::now();
  while (player.printed.find(text) == std::string::npos) {
    double left = seconds - secondsSince(start);
    if (left <= 0) return false;
    pollfd ready = {player.out, POLLIN, 0};
    if (poll(&ready, 1, (int)(left * 1000) + 1) <= 0) continue;
    char buffer[4096];
    ssize_t got = read(player.out, buffer, sizeof buffer);
    if (got <= 0) return player.printed.find(text) != std::string::npos;
    player.printed.append(buffer, (size_t)got);
  }
  return true;
}

// Waits up to `seconds` for the player to end; its status as a shell shows it
// (128 + the signal for a process a signal ended), -1 when it did not end.
int waitForExit(PlayerProcess& player, double seconds) {
  auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (waitpid(player.pid, &status, WNOHANG) == 0) {
    if (secondsSince(start) > seconds) {
      kill(player.pid, SIGKILL);
      waitpid(player.pid, &status, 0);
      return -1;
    }
    usleep(5000);
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// A data folder with `script` as data/demo.script and a 30 s tone as the music.
std::string makeShowDir(const std::string& script) {
  std::string dir = makeTempDir("signals");
  mkdir((dir + "/data").c_str(), 0755);
  writeFile(dir + "/data/demo.script", script);
  writeToneWav(dir + "/data/music.wav", 30.0);
  return dir;
}

TEST(PlayerSignals, DuringLoadingTheyStopThePlayerAtOnceWithTheShellStatus) {
  // Thousands of unknown statements: their lines fill the output pipe, which
  // the test does not read, so the player sits blocked in the middle of its
  // script, as it would on a slow step.
  std::string script = "set music = 'data/music.wav';\n";
  for (int i = 0; i < 20000; i++) script += "blocked;\n";
  const struct {
    int signalNumber;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    PlayerProcess player = startPlayer(makeShowDir(script));
    ASSERT_TRUE(readUntil(player, "Loading...\n", 20)) << player.printed;
    usleep(300000);  // the pipe fills up and the player waits on it
    EXPECT_EQ(waitpid(player.pid, nullptr, WNOHANG), 0) << "the player should still be loading";
    auto sent = std::chrono::steady_clock::now();
    kill(player.pid, c.signalNumber);
    int status = waitForExit(player, 10);
    double seconds = secondsSince(sent);
    printf("[ figures  ] signal %d while loading: ended after %.3f s with status %d\n", c.signalNumber,
           seconds, status);
    EXPECT_EQ(status, c.status);
    EXPECT_LT(seconds, 1.0);
    close(player.out);
  }
}

// An X server that takes connections and never answers: SDL's start-up
// waits on it for good. Returns the listening socket and sets `display`.
int startSilentXServer(std::string* display) {
  int server = socket(AF_INET, SOCK_STREAM, 0);
  for (int number = 60 + getpid() % 300; number < 1000; number++) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons((uint16_t)(6000 + number));
    if (bind(server, (sockaddr*)&address, sizeof address) == 0 && listen(server, 4) == 0) {
      *display = "127.0.0.1:" + std::to_string(number);
      return server;
    }
  }
  close(server);
  return -1;
}

TEST(PlayerSignals, WhileSdlStartsTheyStillStopThePlayerAtOnce) {
  // SDL takes SIGINT and SIGTERM for itself (a quit event nobody reads while
  // loading) unless the player handles them first.
  const struct {
    int signalNumber;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    std::string display;
    int server = startSilentXServer(&display);
    ASSERT_GE(server, 0);
    PlayerProcess player = startPlayer(makeShowDir("set music = 'data/music.wav';\n"), display.c_str());
    ASSERT_TRUE(readUntil(player, "Loading...\n", 20)) << player.printed;
    usleep(700000);  // the script is done; SDL waits on the silent server
    EXPECT_EQ(waitpid(player.pid, nullptr, WNOHANG), 0) << "the player should still be loading";
    auto sent = std::chrono::steady_clock::now();
    kill(player.pid, c.signalNumber);
    int status = waitForExit(player, 10);
    double seconds = secondsSince(sent);
    printf("[ figures  ] signal %d while SDL starts: ended after %.3f s with status %d\n",
           c.signalNumber, seconds, status);
    EXPECT_EQ(status, c.status);
    EXPECT_LT(seconds, 1.0);
    EXPECT_EQ(player.printed, playerBanner);
    close(player.out);
    close(server);
  }
}

TEST(PlayerSignals, OnceTheShowRunsTheyEndItThroughTheNormalShutdown) {
  const int signals[] = {SIGINT, SIGTERM};
  for (int signalNumber : signals) {
    PlayerProcess player = startPlayer(makeShowDir("set music = 'data/music.wav';\n"));
    ASSERT_TRUE(readUntil(player, "Running...\n", 60)) << player.printed;
    usleep(500000);
    auto sent = std::chrono::steady_clock::now();
    kill(player.pid, signalNumber);
    readUntil(player, "Demo finished..\n\n", 10);
    int status = waitForExit(player, 10);
    double seconds = secondsSince(sent);
    printf("[ figures  ] signal %d while running: ended after %.3f s with status %d\n", signalNumber,
           seconds, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(player.printed, std::string(playerBanner) + "Running...\nDemo finished..\n\n");
    EXPECT_LT(seconds, 1.0);
    close(player.out);

    // Without a sound card the sound system says nothing of its own: one
    // warning line at most, ours.
    std::string err = readWholeFile(player.dir + "/err.txt");
    size_t lines = 0;
    for (char ch : err) lines += ch == '\n';
    EXPECT_LE(lines, 1u) << err;
    if (lines == 1) {
      EXPECT_EQ(err.rfind("soundlib: no sound device (", 0), 0u) << err;
    }
  }
}

TEST(PlayerSignals, OneStopSentTwiceAtOnceEndsThroughTheNormalShutdown) {
  // Two different signals back to back are both delivered (the same one
  // twice may merge into one): the second comes while the first is handled.
  const int pairs[][2] = {{SIGTERM, SIGINT}, {SIGINT, SIGTERM}};
  for (const auto& pair : pairs) {
    PlayerProcess player = startPlayer(makeShowDir("set music = 'data/music.wav';\n"));
    ASSERT_TRUE(readUntil(player, "Running...\n", 60)) << player.printed;
    usleep(300000);
    kill(player.pid, pair[0]);
    kill(player.pid, pair[1]);
    readUntil(player, "Demo finished..\n\n", 10);
    EXPECT_EQ(waitForExit(player, 10), 0) << "signals " << pair[0] << " then " << pair[1];
    EXPECT_EQ(player.printed, std::string(playerBanner) + "Running...\nDemo finished..\n\n");
    close(player.out);
  }
  // timeout sends SIGTERM to the player and then to its whole process group;
  // with --preserve-status its status is the player's. A player still
  // loading when it fires (a busy machine) stops at once, as it should.
  std::string dir = makeShowDir("set music = 'data/music.wav';\n");
  int running = 0;
  for (int run = 0; run < 3; run++) {
    CommandRun timed = runPlayer(dir, "timeout --preserve-status 6 PLAYER");
    if (timed.out.find("Running...") == std::string::npos) {
      EXPECT_EQ(timed.status, 143) << "run " << run;
      continue;
    }
    running++;
    EXPECT_EQ(timed.status, 0) << "run " << run << ": " << timed.err;
    EXPECT_EQ(timed.out, std::string(playerBanner) + "Running...\nDemo finished..\n\n") << "run " << run;
  }
  EXPECT_GT(running, 0) << "no run got past loading in 6 s";
}

}  // namespace
