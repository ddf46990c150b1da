// Runs the player binary as a child process and collects what it printed.
#pragma once

#include <cstdlib>
#include <string>

#include "support.h"

// What the player prints first, before it reads anything.
inline const char* const playerBanner =
    "Loading Vantor Demo System 0.5\n"
    "Code, music and pictures: the Vantor project\n"
    "\n"
    "Loading...\n";

inline std::string playerPath() { return std::string(getenv("VANTOR_BINARY_DIR")) + "/vantor"; }

// Runs `shellLine` in `dir`, where the word PLAYER stands for the binary with
// its output redirected to out.txt and err.txt in `logDir` (default: `dir`).
inline CommandRun runPlayer(const std::string& dir, const std::string& shellLine, std::string logDir = "") {
  std::string line = shellLine;
  line.replace(line.find("PLAYER"), 6, "'" + playerPath() + "' OUTPUT");
  return runShellIn(dir, line, logDir.empty() ? dir : logDir);
}
