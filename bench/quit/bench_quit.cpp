// How soon the player ends after SIGTERM and after Escape on heavy content:
// the default show of the current folder with, in place of its backdrop, a
// video of a few very large pictures (--video WxH), or on a very large
// screen (--screen WxH). The stop comes --at seconds after "Running...";
// Escape is pressed with xdotool, into the focused window (the player's, on
// a display of its own). The machine's load is printed beside each figure,
// since the machine may be shared.
//
//   bench_quit [--video WxH] [--pictures N] [--screen WxH] [--at SECONDS] [--runs N]
//              [--stops term,escape] [--player PATH]
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "support.h"
#include "videofixture.h"

namespace {

struct Options {
  int videoWidth = 0, videoHeight = 0, pictures = 5;
  int screenWidth = 0, screenHeight = 0;
  double atSeconds = 10;
  int runs = 1;
  std::string stops = "term,escape";
  std::string player = VANTOR_PLAYER;
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

bool parseSize(const char* text, int* w, int* h) { return sscanf(text, "%dx%d", w, h) == 2 && *w > 0 && *h > 0; }

// A show folder beside the current one: every file of ./data linked, the
// script rewritten for the screen and the video asked for.
std::string makeShow(const Options& o) {
  std::string dir = makeTempDir("bench-quit");
  mkdir((dir + "/data").c_str(), 0755);
  char here[4096];
  if (!getcwd(here, sizeof here)) return "";
  std::string script = readWholeFile("data/demo.script");
  std::istringstream lines(script);
  std::string line, rewritten;
  bool videoSwapped = false;
  while (std::getline(lines, line)) {
    if (o.screenWidth && line.rfind("set scrX", 0) == 0) line = "set scrX = " + std::to_string(o.screenWidth) + ";";
    if (o.screenWidth && line.rfind("set scrY", 0) == 0) line = "set scrY = " + std::to_string(o.screenHeight) + ";";
    size_t avi = line.find("LoadAVI(");
    if (o.videoWidth && avi != std::string::npos && !videoSwapped) {
      line = line.substr(0, avi) + "LoadAVI('data/large.avi');";
      videoSwapped = true;
    }
    rewritten += line + "\n";
  }
  // Every file the script names sits under data/: link the folder's files.
  std::string list = "ls '" + std::string(here) + "/data'";
  FILE* ls = popen(list.c_str(), "r");
  char name[1024];
  while (ls && fgets(name, sizeof name, ls)) {
    std::string n(name);
    n.erase(n.find_last_not_of("\n") + 1);
    if (n == "demo.script") continue;
    if (symlink((std::string(here) + "/data/" + n).c_str(), (dir + "/data/" + n).c_str()) != 0) return "";
  }
  if (ls) pclose(ls);
  writeFile(dir + "/data/demo.script", rewritten);
  if (o.videoWidth) {
    ClipSpec clip;
    clip.width = o.videoWidth;
    clip.height = o.videoHeight;
    clip.pictures = o.pictures;
    clip.qscale = 31;
    if (clip.width > 8191 || clip.height > 8191) {  // past MPEG-4 Part 2
      clip.encoder = "libx264";
      clip.options = "preset=ultrafast";
      clip.qscale = 0;
    }
    double start = now();
    if (!writeClip(dir + "/data/large.avi", clip)) return "";
    struct stat info;
    stat((dir + "/data/large.avi").c_str(), &info);
    printf("clip: %d pictures of %dx%d (%s), %.1f MB, written in %.1f s\n", clip.pictures, clip.width, clip.height,
           clip.encoder, info.st_size / 1e6, now() - start);
  }
  return dir;
}

// Sends the stop: SIGTERM, or Escape to the focused window.
bool sendStop(pid_t pid, bool escape) {
  if (escape) return system("xdotool key Escape") == 0;
  return kill(pid, SIGTERM) == 0;
}

// One run: seconds from the stop to the end, the status and the peak memory.
void runOnce(const Options& o, const std::string& dir, bool escape) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return;
  double started = now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], 1);
    int err = open((dir + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    close(pipeEnds[0]);
    if (chdir(dir.c_str()) != 0) _exit(120);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(o.player.c_str(), o.player.c_str(), (char*)nullptr);
    _exit(121);
  }
  close(pipeEnds[1]);
  std::string printed;
  char buffer[4096];
  while (printed.find("Running...") == std::string::npos) {
    ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    printed.append(buffer, (size_t)got);
  }
  double running = now();
  usleep((useconds_t)(o.atSeconds * 1e6));
  std::string loadBefore = loadAverage();
  double sent = now();
  if (!sendStop(pid, escape)) fprintf(stderr, "bench_quit: the stop could not be sent\n");
  int status = 0;
  rusage usage = {};
  wait4(pid, &status, 0, &usage);
  double ended = now();
  while (true) {
    ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    printed.append(buffer, (size_t)got);
  }
  close(pipeEnds[0]);
  int shellStatus = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  bool farewell = printed.find("Demo finished..") != std::string::npos;
  printf("%-7s at %.1f s of the show (loading took %.1f s): ended after %.3f s, status %d%s, peak %.2f GB; "
         "load %s\n",
         escape ? "Escape" : "SIGTERM", o.atSeconds, running - started, ended - sent, shellStatus, farewell ? ", \"Demo finished..\"" : "",
         usage.ru_maxrss / 1048576.0, loadBefore.c_str());
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--video" && parseSize(v, &o.videoWidth, &o.videoHeight)) i++;
    else if (a == "--screen" && parseSize(v, &o.screenWidth, &o.screenHeight)) i++;
    else if (a == "--pictures") o.pictures = atoi(argv[++i]);
    else if (a == "--at") o.atSeconds = atof(argv[++i]);
    else if (a == "--runs") o.runs = atoi(argv[++i]);
    else if (a == "--stops" && i + 1 < argc) o.stops = argv[++i];
    else if (a == "--player") o.player = argv[++i];
    else {
      fprintf(stderr,
              "usage: bench_quit [--video WxH] [--pictures N] [--screen WxH] [--at S] [--runs N] [--stops term,escape] "
              "[--player P]\n");
      return 2;
    }
  }
  std::string dir = makeShow(o);
  if (dir.empty()) {
    fprintf(stderr, "bench_quit: cannot make the show (run it where data/ is)\n");
    return 1;
  }
  bool term = o.stops.find("term") != std::string::npos, escape = o.stops.find("escape") != std::string::npos;
  for (int run = 0; run < o.runs; run++) {
    if (term) runOnce(o, dir, false);
    if (escape) runOnce(o, dir, true);
  }
  return 0;
}
