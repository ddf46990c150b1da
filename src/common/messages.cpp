/*
 * Formats the player's lines and file errors and sends each to the hook while one is set, else to
 * standard output or standard error. A loader's failure is first copied into a LoadProblem and
 * said later by the same two routes, so the hook gets it too.
 */
#include "common/messages.h"

#include <cstdarg>
#include <cstdio>

const char* messageProgramName = "vantor";
static PlayerOutputHook playerOutputHook = nullptr;

PlayerOutputHook setPlayerOutputHook(PlayerOutputHook hook) {
  PlayerOutputHook replaced = playerOutputHook;
  playerOutputHook = hook;
  return replaced;
}

void noteLoadProblem(LoadProblem* problem, const char* path, const char* line, const char* reason,
                     bool reasonFirst) {
  if (!problem) return;
  // Copied, cut to each field's size, so the caller's strings need not outlive the call.
  snprintf(problem->path, sizeof problem->path, "%s", path);
  snprintf(problem->line, sizeof problem->line, "%s", line);
  snprintf(problem->reason, sizeof problem->reason, "%s", reason);
  problem->reasonFirst = reasonFirst;
}

void sayLoadProblem(const LoadProblem& problem) {
  // Passed as an argument to "%s", so a percent sign in the reason prints as itself.
  if (problem.reasonFirst && problem.reason[0]) reportFileError(problem.path, "%s", problem.reason);
  if (problem.line[0]) sayPlayerLine("%s\n", problem.line);
  if (!problem.reasonFirst && problem.reason[0]) reportFileError(problem.path, "%s", problem.reason);
}

void reportFileError(const char* path, const char* reasonFormat, ...) {
  char reason[512];
  va_list arguments;
  va_start(arguments, reasonFormat);
  vsnprintf(reason, sizeof reason, reasonFormat, arguments);
  va_end(arguments);
  if (playerOutputHook) {
    // Room for the longest LoadProblem path and reason: 1023 + 2 + 511 characters and the zero
    // make 1537.
    char line[1600];
    snprintf(line, sizeof line, "%s: %s", path, reason);
    playerOutputHook(true, line);
    return;
  }
  // One write, so the line is not torn apart by another thread's output.
  fprintf(stderr, "%s: %s: %s\n", messageProgramName, path, reason);
}

void sayPlayerLine(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  if (playerOutputHook) {
    char text[12288];  // a refused statement's head, a path: far below this
    vsnprintf(text, sizeof text, format, arguments);
    playerOutputHook(false, text);
  } else {
    vprintf(format, arguments);
  }
  va_end(arguments);
}
