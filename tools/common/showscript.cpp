#include "showscript.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/regularfile.h"

void requireShowScript(const char* program, const char* path) {
  const char* problem = regularFileProblem(path);
  if (!problem) return;
  char folder[PATH_MAX];
  if (!getcwd(folder, sizeof folder)) snprintf(folder, sizeof folder, ".");
  fprintf(stderr, "%s: no script %s in %s (%s); run it in the folder that holds data/, or give --script FILE\n",
          program, path, folder, problem);
  exit(2);
}
