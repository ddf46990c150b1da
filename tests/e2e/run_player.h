// Runs the player binary as a child process and collects what it printed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

struct PlayerRun {
  int status;  // exit status as the shell sees it
  std::string out;
  std::string err;
};

inline std::string readWhole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::string playerPath() { return std::string(getenv("VANTOR_BINARY_DIR")) + "/vantor"; }

// Runs `shellLine` in `dir`, where the word PLAYER stands for the binary with
// its output redirected to out.txt and err.txt in `logDir` (default: `dir`).
inline PlayerRun runPlayer(const std::string& dir, const std::string& shellLine, std::string logDir = "") {
  if (logDir.empty()) logDir = dir;
  std::string line = shellLine;
  std::string player = "'" + playerPath() + "' >'" + logDir + "/out.txt' 2>'" + logDir + "/err.txt'";
  line.replace(line.find("PLAYER"), 6, player);
  std::string cmd = "cd '" + dir + "' && " + line;
  int raw = system(cmd.c_str());
  PlayerRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = readWhole(logDir + "/out.txt");
  run.err = readWhole(logDir + "/err.txt");
  return run;
}
