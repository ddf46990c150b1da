#include "showscript.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <climits>
#include <cstdio>
#include <cstdlib>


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
