// The command line of vantor-capture: three products, a few numbers.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "capture.h"
#include "common/fatal.h"
#include "runtime/runtime.h"

static const char usageText[] =
    "Usage: vantor-capture --out FILE.mp4|.mkv|.avi [--size WxH] [--fps N] [--from MS] [--to MS]\n"
    "       vantor-capture --at MS --out FILE.png [--size WxH] [--fps N]\n"
    "       vantor-capture --sheet FILE.png [--size WxH] [--fps N]\n"
    "\n"
    "Renders the show of data/ in the current directory, exactly and without a\n"
    "display: to a video file with the music as its sound track, to a still, or\n"
    "to a contact sheet with one labelled picture per section of the show.\n"
    "\n"
    "  --out FILE    the video file (.mp4, .mkv or .avi: H.264 with AAC, or MP3 in\n"
    "                .avi), or with --at the PNG still\n"
    "  --size WxH    frame size in pixels (default: scrX x scrY of the script);\n"
    "                video sizes must be even\n"
    "  --fps N       frames per second of demo time, 1 to 1000 (default 60);\n"
    "                frame k shows demo time FROM + k * 1000 / N ms\n"
    "  --from MS     first demo time of the video (default 0)\n"
    "  --to MS       last demo time of the video, inclusive (default 174000)\n"
    "  --at MS       one still of demo time MS, as the show has it when its frames\n"
    "                come at the --fps rate: every earlier frame is drawn first\n"
    "  --sheet FILE  the contact sheet, as a PNG\n"
    "  --help        this text\n"
    "\n"
    "Times are milliseconds of demo time, 0 to 174000. A video that starts after 0\n"
    "draws the frames before its start too, unseen, so that it shows what a full\n"
    "capture shows there; its sound track is the music from the same moment.\n";

void printUsage(FILE* to) { fputs(usageText, to); }

void failUsage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("vantor-capture: ", stderr);
  vfprintf(stderr, format, args);
  fputs("\n", stderr);
  va_end(args);
  exitFatal(2);
}

// Reads a whole decimal number within min..max; false for anything else.
static bool readNumber(const char* text, int64_t min, int64_t max, int32_t* out) {
  if (!*text) return false;
  int64_t v = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > max) return false;
  }
  if (v < min) return false;
  *out = (int32_t)v;
  return true;
}

// Reads "WxH" with both sides within 1..maxCaptureSize.
static bool readSize(const char* text, int32_t* width, int32_t* height) {
  const char* x = strpbrk(text, "xX");
  if (!x) return false;
  char left[32];
  size_t n = (size_t)(x - text);
  if (n == 0 || n >= sizeof left) return false;
  memcpy(left, text, n);
  left[n] = 0;
  return readNumber(left, 1, maxCaptureSize, width) && readNumber(x + 1, 1, maxCaptureSize, height);
}

static bool endsWith(const char* text, const char* suffix) {
  size_t a = strlen(text), b = strlen(suffix);
  return a >= b && strcasecmp(text + a - b, suffix) == 0;
}

// The value of an option: "--name VALUE" or "--name=VALUE".
static const char* optionValue(int argc, char** argv, int* i, const char* name, const char* inlineValue) {
  if (inlineValue) return inlineValue;
  if (*i + 1 >= argc) failUsage("%s needs a value (see --help)", name);
  return argv[++*i];
}

int parseCaptureOptions(int argc, char** argv, CaptureOptions* o) {
  *o = CaptureOptions{captureVideo, nullptr, 0, 0, defaultCaptureFps, 0, showEndMs, 0};
  const char* sheetPath = nullptr;
  bool haveAt = false, haveFrom = false, haveTo = false;
  for (int i = 1; i < argc; i++) {
    char name[32];
    const char* arg = argv[i];
    const char* eq = strchr(arg, '=');
    const char* inlineValue = nullptr;
    size_t n = strlen(arg);
    if (strncmp(arg, "--", 2) == 0 && eq) {
      n = (size_t)(eq - arg);
      inlineValue = eq + 1;
    }
    if (n >= sizeof name) failUsage("unknown option '%s' (see --help)", arg);
    memcpy(name, arg, n);
    name[n] = 0;

    if (strcmp(name, "--help") == 0 || strcmp(name, "-h") == 0) {
      printUsage(stdout);
      return 1;
    } else if (strcmp(name, "--out") == 0) {
      o->outPath = optionValue(argc, argv, &i, name, inlineValue);
    } else if (strcmp(name, "--sheet") == 0) {
      sheetPath = optionValue(argc, argv, &i, name, inlineValue);
    } else if (strcmp(name, "--size") == 0) {
      const char* v = optionValue(argc, argv, &i, name, inlineValue);
      if (!readSize(v, &o->width, &o->height))
        failUsage("--size needs WIDTHxHEIGHT, each 1 to %d (got '%s')", maxCaptureSize, v);
    } else if (strcmp(name, "--fps") == 0) {
      const char* v = optionValue(argc, argv, &i, name, inlineValue);
      if (!readNumber(v, 1, maxCaptureFps, &o->fps))
        failUsage("--fps needs a whole number from 1 to %d (got '%s')", maxCaptureFps, v);
    } else if (strcmp(name, "--from") == 0 || strcmp(name, "--to") == 0 || strcmp(name, "--at") == 0) {
      const char* v = optionValue(argc, argv, &i, name, inlineValue);
      int32_t ms = 0;
      if (!readNumber(v, 0, showEndMs, &ms))
        failUsage("%s needs a demo time in ms from 0 to %d (got '%s')", name, showEndMs, v);
      if (name[2] == 'f') o->fromMs = ms, haveFrom = true;
      else if (name[2] == 't') o->toMs = ms, haveTo = true;
      else o->atMs = ms, haveAt = true;
    } else {
      failUsage("unknown option '%s' (see --help)", arg);
    }
  }

  if (sheetPath) {
    if (o->outPath || haveAt || haveFrom || haveTo)
      failUsage("--sheet takes only --size and --fps (see --help)");
    o->mode = captureSheet;
    o->outPath = sheetPath;
  } else if (haveAt) {
    if (haveFrom || haveTo) failUsage("--at makes one still; --from and --to are for videos");
    o->mode = captureStill;
  }
  if (!o->outPath) failUsage("nothing to make: give --out FILE or --sheet FILE (see --help)");
  if (o->mode == captureVideo) {
    if (o->fromMs > o->toMs) failUsage("--from %d lies after --to %d", o->fromMs, o->toMs);
    if (!endsWith(o->outPath, ".mp4") && !endsWith(o->outPath, ".mkv") && !endsWith(o->outPath, ".avi"))
      failUsage("%s: unknown video type; name the file .mp4, .mkv or .avi (a still needs --at)", o->outPath);
  } else if (!endsWith(o->outPath, ".png")) {
    failUsage("%s: stills and sheets are written as PNG; name the file .png", o->outPath);
  }
  return 0;
}
