/*
 * Formats the player's lines into fixed buffers for one shared hook, or writes them to the
 * standard streams while none is set.
 */
#include "common/messages.h"

#include <cstdarg>
#include <cstdio>

const char* messageProgramName = "vantor";
static PlayerOutputHook playerOutputHook = nullptr;
LoadProblem lastLoadProblem;

PlayerOutputHook setPlayerOutputHook(PlayerOutputHook hook) {
  PlayerOutputHook replaced = playerOutputHook;
  playerOutputHook = hook;
  return replaced;
}

// Value-initialisation zeroes the struct, so all three texts read as empty strings.
void forgetLoadProblem() { lastLoadProblem = LoadProblem{}; }

void reportFileError(const char* path, const char* reasonFormat, ...) {
  char reason[512];
  va_list arguments;
  va_start(arguments, reasonFormat);
  vsnprintf(reason, sizeof reason, reasonFormat, arguments);
  va_end(arguments);
  if (playerOutputHook) {
    // A path of 1023 characters, the separator and a reason cut to 511 make 1536, which fits.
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
    // The text lives on this call's stack, so a hook that keeps it must copy it.
    playerOutputHook(false, text);
  } else {
    vprintf(format, arguments);
  }
  va_end(arguments);
}
