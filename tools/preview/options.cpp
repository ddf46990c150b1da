// The command line of vantor-preview.
#include <getopt.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "preview.h"
#include "common/timetext.h"
#include "vantor_version.h"

// Turns the command line into a PreviewOptions for main. parsePreviewOptions lets getopt_long walk
// the arguments by the longOptions table, hands values to parseTimeMs, readSize or readLoop, and
// checks how the options combine once all are read. A bad command line does not return to the
// caller: failUsage prints one line to stderr and ends the process with status 2. Help and version
// print to stdout and return 1, on which main stops with status 0; a return of 0 means go on.
static const char usageText[] =
    "Usage: vantor-preview [--start TIME] [--paused] [--size WxH] [--fullscreen]\n"
    "                      [--loop A-B] [--script FILE]\n"
    "       vantor-preview --check [--json] [--script FILE]\n"
    "\n"
    "Plays the show of the script in a window, from any time, with the music in\n"
    "step; or checks the script's content without opening a window.\n"
    "\n"
    "  --start TIME   demo time to start at (default 0)\n"
    "  --paused       start paused\n"
    "  --size WxH     window size in pixels (default: scrX x scrY of the script)\n"
    "  --fullscreen   full screen instead of a window\n"
    "  --loop A-B     play demo times A to B over and over, from A\n"
    "  --script FILE  the script (default data/demo.script); paths in it are\n"
    "                 relative to the current directory, as for the player\n"
    "  --check        list the roles and every problem of the content; exit 0\n"
    "                 when clean, 1 when there are problems\n"
    "  --json         with --check: only the problems, one JSON object a line\n"
    "                 ({\"file\", \"line\", \"text\", \"warning\"}), for editors\n"
    "  --help         this text\n"
    "  --version      the tool's version\n"
    "\n"
    "TIME is milliseconds (95000), seconds with a unit (95s, 95.5s) or minutes\n"
    "and seconds (1:35, 01:35.000).\n"
    "\n"
    "Keys: Space pause/resume; Left/Right -/+1 s; Up/Down +/-10 s; ',' and '.'\n"
    "one frame back/forward (60 frames/s), pausing first; Page Up/Page Down the\n"
    "section's start (or the one before) / the next section; G, a TIME, Enter\n"
    "goes there; Home to 0; '[' and ']' set the loop's start and end, '\\'\n"
    "clears it; R reloads; F full screen (the time shows in the corner);\n"
    "Escape or closing the window quits.\n"
    "\n"
    "Exit status: 0 done (or --check found nothing); 1 --check found problems, or\n"
    "no window could be opened; 2 bad options, or no script (run it in the folder\n"
    "that holds data/, or give --script FILE).\n";

// The longest time any option takes: far past the show's end, still a demo time.
static const int32_t maxOptionMs = 24 * 3600 * 1000;

// Takes a printf format and its values. Callers rely on it not returning: the ':' case below has
// no break and would run on into the default case.
void failUsage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("vantor-preview: ", stderr);
  vfprintf(stderr, format, args);
  fputs("\n", stderr);
  va_end(args);
  exit(2);
}

// Reads "WxH" with both sides within 1..maxPreviewSize.
static bool readSize(const char* text, int32_t* width, int32_t* height) {
  char* end = nullptr;
  // strtol skips leading spaces and takes a sign, so the digit test comes first: " 640x480" and
  // "+640x480" are refused.
  if (*text < '0' || *text > '9') return false;
  long w = strtol(text, &end, 10);
  if (*end != 'x' && *end != 'X') return false;
  const char* h0 = end + 1;
  if (*h0 < '0' || *h0 > '9') return false;
  long h = strtol(h0, &end, 10);
  // Text left after the height, as in "640x480px", is refused. The range is tested while the
  // values are still long, before they are narrowed to int32_t.
  if (*end || w < 1 || h < 1 || w > maxPreviewSize || h > maxPreviewSize) return false;
  *width = (int32_t)w;
  *height = (int32_t)h;
  return true;
}

// Reads "A-B", two times with A before B.
static bool readLoop(const char* text, int32_t* a, int32_t* b) {
  const char* dash = strchr(text, '-');
  // The first dash divides the two times, so A cannot be negative: "-5-10" has its dash at the
  // very start and is refused.
  if (!dash || dash == text) return false;
  char first[64];
  size_t n = (size_t)(dash - text);
  // Leaves room for the terminating zero: A may have at most 63 characters.
  if (n >= sizeof first) return false;
  memcpy(first, text, n);
  first[n] = 0;
  // Both times must parse before they are compared. "95s-1:40" gives 95000 and 100000; equal times
  // are refused, as the loop would have no length.
  if (!parseTimeMs(first, maxOptionMs, a) || !parseTimeMs(dash + 1, maxOptionMs, b) || *a >= *b) return false;
  // Hints come only once the whole loop is accepted, so a refused one gets just the error.
  hintBareMilliseconds("vantor-preview", first);
  hintBareMilliseconds("vantor-preview", dash + 1);
  return true;
}

// Starting at 256 keeps these codes clear of the characters getopt_long also returns, such as 'h',
// ':' and '?'.
enum { optionStart = 256, optionPaused, optionSize, optionFullscreen, optionLoop, optionScript,
       optionCheck, optionJson, optionHelp, optionVersion };

// With a null flag getopt_long returns the entry's last field; the all-zero entry ends the table.
static const struct option longOptions[] = {
    {"start", required_argument, nullptr, optionStart},
    {"paused", no_argument, nullptr, optionPaused},
    {"size", required_argument, nullptr, optionSize},
    {"fullscreen", no_argument, nullptr, optionFullscreen},
    {"loop", required_argument, nullptr, optionLoop},
    {"script", required_argument, nullptr, optionScript},
    {"check", no_argument, nullptr, optionCheck},
    {"json", no_argument, nullptr, optionJson},
    {"help", no_argument, nullptr, optionHelp},
    {"version", no_argument, nullptr, optionVersion},
    {nullptr, 0, nullptr, 0},
};

int parsePreviewOptions(int argc, char** argv, PreviewOptions* o) {
  *o = PreviewOptions{defaultScriptPath, 0, false, false, false, 0, 0, 0, -1};
  // Silences getopt's own messages, since failUsage words them here.
  opterr = 0;
  optind = 1;
  int c;
  // The leading ':' in the short options makes a missing value come back as ':' rather than '?',
  // so it gets its own message.
  while ((c = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1) {
    switch (c) {
      case optionStart:
        if (!parseTimeMs(optarg, maxOptionMs, &o->startMs))
          failUsage("--start needs a time such as 95000, 95s or 1:35 (got '%s')", optarg);
        hintBareMilliseconds("vantor-preview", optarg);
        break;
      case optionPaused: o->paused = true; break;
      case optionSize:
        if (!readSize(optarg, &o->width, &o->height))
          failUsage("--size needs WIDTHxHEIGHT, each 1 to %d (got '%s')", maxPreviewSize, optarg);
        break;
      case optionFullscreen: o->fullscreen = true; break;
      case optionLoop:
        if (!readLoop(optarg, &o->loopStartMs, &o->loopEndMs))
          failUsage("--loop needs two times A-B with A before B, such as 1:30-1:40 (got '%s')", optarg);
        break;
      // Keeps a pointer into argv, not a copy.
      case optionScript: o->scriptPath = optarg; break;
      case optionCheck: o->check = true; break;
      case optionJson: o->json = true; break;
      case 'h':
      case optionHelp: fputs(usageText, stdout); return 1;
      case optionVersion: printf("vantor-preview %s\n", vantorVersion); return 1;
      // optind has already moved past the option, so the one before it is the option lacking its
      // value.
      case ':': failUsage("%s needs a value (see --help)", argv[optind - 1]);
      default:
        if (optopt) failUsage("unknown option '-%c' (see --help)", optopt);
        failUsage("unknown option '%s' (see --help)", argv[optind - 1]);
    }
  }
  if (optind < argc) failUsage("unexpected argument '%s' (see --help)", argv[optind]);
  // Runs after the loop, so the order of options does not matter. The loop is told by its end,
  // since its start may rightly be 0.
  if (o->check && (o->paused || o->fullscreen || o->width || o->loopEndMs >= 0 || o->startMs))
    failUsage("--check takes only --script (see --help)");
  if (o->json && !o->check) failUsage("--json goes with --check (see --help)");
  return 0;
}
