// The output file: claimed before the long work starts, removed again when
// the capture ends early, so a failed run leaves no half-written file behind.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture.h"

static const char* claimedPath = nullptr;  // set by claimOutputFile; cleared when the file is kept

static void removeUnfinishedOutput() {
  if (claimedPath) remove(claimedPath);
}

void claimOutputFile(const char* path) {
  FILE* f = fopen(path, "wb");
  if (!f) failUsage("cannot write %s: %s", path, strerror(errno));
  fclose(f);
  claimedPath = path;
  atexit(removeUnfinishedOutput);
}

void keepOutputFile() { claimedPath = nullptr; }
