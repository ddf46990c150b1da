#include "common/messages.h"

#include <cstdarg>
#include <cstdio>

const char* messageProgramName = "vantor";

void reportFileError(const char* path, const char* reasonFormat, ...) {
  char reason[512];
  va_list arguments;
  va_start(arguments, reasonFormat);
  vsnprintf(reason, sizeof reason, reasonFormat, arguments);
  va_end(arguments);
  // One write, so the line is not torn apart by another thread's output.
  fprintf(stderr, "%s: %s: %s\n", messageProgramName, path, reason);
}
