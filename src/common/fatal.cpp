/*
 * Flushes standard output before running the hook, so the caller's message is out even if the hook
 * throws.
 */
#include "common/fatal.h"

#include <cstdio>
#include <cstdlib>

static FatalHook fatalHook = nullptr;  // set by tests only

void exitFatal(int status) {
  fflush(stdout);
  if (fatalHook) fatalHook(status);
  exit(status);
}

void setFatalHook(FatalHook hook) { fatalHook = hook; }
