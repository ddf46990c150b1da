#include "showscript.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/regularfile.h"


void requireShowScriptFile(const char* program, const char* path) {
  requireShowScript(program, path);
  struct stat info;
  if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
    fprintf(stderr, "%s: %s: %s; the show needs its script as a file (or give --script FILE)\n", program, path,
            regularFileProblem(path));
    exit(2);
  }
}

void requireShowScript(const char* program, const char* path) {
  // Only a script that is not there at all: one that is there but cannot be
  // read gets the player's own line, as the player would.
  struct stat info;
  if (lstat(path, &info) == 0) return;
  const char* problem = strerror(errno);
  char folder[PATH_MAX];
  if (!getcwd(folder, sizeof folder)) snprintf(folder, sizeof folder, ".");
  fprintf(stderr, "%s: no script %s in %s (%s); run it in the folder that holds data/, or give --script FILE\n",
          program, path, folder, problem);
  exit(2);
}
