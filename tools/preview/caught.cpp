// Running the player's loaders without letting them end the program: their
// fatal exit becomes an exception caught here, and what they print is kept.
#include <unistd.h>

#include "common/fatal.h"
#include "preview.h"

// Thrown in place of the fatal exit while a caught body runs.
struct PlayerStops {
  int status;
};
static void throwPlayerStops(int status) { throw PlayerStops{status}; }

std::string runCaught(void (*body)(), bool* stopped) {
  fflush(stdout);
  fflush(stderr);
  FILE* caught = tmpfile();
  int savedOut = dup(1), savedErr = dup(2);
  if (caught) {
    dup2(fileno(caught), 1);
    dup2(fileno(caught), 2);
  }
  *stopped = false;
  setFatalHook(throwPlayerStops);
  try {
    body();
  } catch (const PlayerStops&) {
    *stopped = true;
  }
  setFatalHook(nullptr);
  fflush(stdout);
  fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  std::string said;
  if (caught) {
    rewind(caught);
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, caught)) > 0 && said.size() < 65536) said.append(block, n);
    fclose(caught);
  }
  return said;
}
