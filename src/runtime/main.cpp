#include <cstdio>
#include <cstring>

#include "runtime/runtime.h"
#include "vantor_version.h"

static const char usageText[] =
    "Usage: vantor\n"
    "\n"
    "Plays the show of data/demo.script in the current directory, full screen,\n"
    "with its music. The script is the only configuration: the show takes no\n"
    "options. Escape or closing the window ends it early.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the program's version\n"
    "\n"
    "Exit status: 0 after the show (its end, Escape, closing the window, Ctrl-C\n"
    "once it runs); 1 when SDL (no display), the video mode or the sound cannot\n"
    "start; 255 a fatal error in the script or its files; 130, 143 Ctrl-C or\n"
    "SIGTERM while loading.\n";

// --help and --version answer and end; anything else is said once and the
// show plays, since the script is its only configuration. (The page's
// entry is web.cpp.)
int main(int argc, char** argv) {
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    fputs(usageText, stdout);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("vantor %s\n", vantorVersion);
    return 0;
  }
  if (argc > 1)
    fprintf(stderr, "vantor: the show takes no options; ignoring '%s'%s (the script is its configuration, see --help)\n",
            argv[1], argc > 2 ? " and what follows" : "");
  return demoMain();
}
