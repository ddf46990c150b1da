// The command line of vantor-capture: three products, a few numbers.
#include <getopt.h>
#include <strings.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "capture.h"
#include "common/fatal.h"
#include "runtime/runtime.h"
#include "common/timetext.h"
#include "vantor_version.h"

// Turns argv into one checked CaptureOptions, or ends the tool with a message. parseCaptureOptions
// first sets the defaults, then lets getopt_long walk the arguments; the small read functions
// check each value's form and range as it comes. Only after the whole line is read do checkJoin or
// checkProduct judge how the options fit together, so their order on the command line does not
// matter for that. Bad input leaves through failCapture, which does not return, so the code after
// a check may rely on it. Paths and names are kept as pointers into argv, which must outlive the
// options.
static const char usageText[] =
    "Usage: vantor-capture --out FILE.mp4|.mkv|.avi|.mov|.webm [--size WxH] [--fps N] [--from TIME] [--to TIME] [-y]\n"
    "       vantor-capture --out DIR/NAME%05d.png [--wav FILE.wav] [video options]\n"
    "       vantor-capture --at TIME --out FILE.png [--size WxH] [--fps N] [-y]\n"
    "       vantor-capture --sheet FILE.png [--size WxH] [--fps N] [--title TEXT] [-y]\n"
    "       vantor-capture --out SEGMENT.mkv --segment K/N [--lossless] [video options]\n"
    "       vantor-capture --join FILE.mkv|.mp4 SEGMENT.mkv... [-y]\n"
    "       (each with [--script FILE])\n"
    "\n"
    "Renders the show of data/ in the current directory, exactly and without a\n"
    "display: to a video file with the music as its sound track, to a numbered\n"
    "PNG sequence, to a still, or to a contact sheet with one labelled picture\n"
    "per section of the show.\n"
    "\n"
    "  --script FILE    the script (default data/demo.script); paths in it are\n"
    "                   relative to the current directory, as for the player\n"
    "  --out FILE       the video file, by its name: .mp4 and .mkv H.264 with AAC,\n"
    "                   .avi H.264 with MP3, .mov ProRes 422 HQ with PCM, .webm\n"
    "                   VP9 with Opus; DIR/NAME%05d.png a numbered PNG sequence\n"
    "                   (frame k of the capture as NAME0000k.png, from 0; %d or\n"
    "                   %0Nd); or with --at the PNG still\n"
    "  --size WxH       frame size in pixels (default: scrX x scrY of the script);\n"
    "                   video sizes must be even and within what the encoder takes\n"
    "  --fps N          frames per second of demo time, 1 to 1000 (default 60);\n"
    "                   frame k shows demo time FROM + k * 1000 / N ms\n"
    "  --from TIME      first demo time of the video (default 0)\n"
    "  --to TIME        last demo time of the video, inclusive (default 2:54)\n"
    "  --at TIME        one still of demo time TIME, as the show has it when its\n"
    "                   frames come at the --fps rate from 0\n"
    "  --sheet FILE     the contact sheet, as a PNG\n"
    "  --title TEXT     the show's name in the sheet's header (default Vantor Demo\n"
    "                   System); on a video, its title tag\n"
    "  --lossless       pictures in FFV1 as RGB (bgr0), exactly the drawn frames\n"
    "                   (a decoded frame equals the still of its time, byte for\n"
    "                   byte), sound in FLAC; Matroska (.mkv) only\n"
    "  --vcodec NAME    the picture codec, FFmpeg's name: h264, mpeg4 (.mp4 .mkv\n"
    "                   .avi), prores, dnxhd (DNxHR; .mov .mkv), vp9 (.webm .mkv),\n"
    "                   ffv1 (.mkv)\n"
    "  --acodec NAME    the sound codec: aac, mp3, flac, pcm_s16le, pcm_s24le, opus,\n"
    "                   as the container takes them\n"
    "  --crf N          constant quality: H.264 0 to 51 (default 18, 0 lossless\n"
    "                   YUV), VP9 0 to 63 (default 31); lower is better and larger\n"
    "  --preset NAME    x264's speed for H.264: ultrafast ... veryslow, placebo\n"
    "                   (default veryfast)\n"
    "  --profile NAME   ProRes: proxy, lt, standard, hq (default), 4444, 4444xq;\n"
    "                   DNxHR: dnxhr_lb, dnxhr_sq, dnxhr_hq (default), dnxhr_hqx,\n"
    "                   dnxhr_444\n"
    "  --threads N      encoder threads, 1 to 64 (default 8, on every machine):\n"
    "                   the file depends on N for H.264 and VP9, never on the\n"
    "                   machine; FFV1, ProRes and DNxHR files never depend on it\n"
    "  --wav FILE       with a PNG sequence: the sound track beside it, 16-bit WAV\n"
    "  --stats-period S seconds between progress lines when standard error is not\n"
    "                   a terminal (default 5)\n"
    "  --segment K/N    only the K-th of N stretches of the video's frames, split\n"
    "                   at keyframes, without sound, as a Matroska (.mkv) segment\n"
    "  --join FILE      joins the SEGMENT files of one capture (all N of them, in\n"
    "                   order) into FILE with the music as its sound track\n"
    "  -y, --overwrite  replace FILE when it exists (never one of the show's own files)\n"
    "  -h, --help       this text\n"
    "      --version    the tool's version\n"
    "\n"
    "TIME is demo time up to 174000 ms: milliseconds (95000), seconds with a unit\n"
    "(95s, 95.5s) or minutes and seconds (1:35, 01:35.000). A still or a video that\n"
    "starts after 0 shows exactly what a full capture shows there: the state of\n"
    "the earlier frames is carried over without drawing them and the video seeks\n"
    "to its picture; the sound track is the music from the same moment, faded\n"
    "out over its last 30 ms.\n"
    "FILE is written whole or not at all: the capture goes to a temporary file\n"
    "beside it (a sequence to a hidden folder), renamed when done; a failed or\n"
    "interrupted capture leaves FILE as it was. -y replaces only the frames a\n"
    "sequence writes; other files of its pattern stay. Exit status: 0 done; 1 no\n"
    "GL context or a write failed part-way; 2 bad options or an output that\n"
    "cannot be written; 255 the show's own errors and unplayable music; 128+N\n"
    "stopped by signal N (130 SIGINT, 143 SIGTERM, 129 SIGHUP, 131 SIGQUIT,\n"
    "138/140 SIGUSR1/2, 142 SIGALRM, 141 SIGPIPE).\n";

// Written with fputs, not printf, so the %05d in the text stands as it is. The limits and defaults
// in the text are typed in by hand: a change to a constant such as showEndMs or defaultCaptureFps
// has to be repeated there.
void printUsage(FILE* to) { fputs(usageText, to); }

// Prints one line on standard error and ends the tool with `status` through exitFatal. `format` is
// a printf format, so text from the user goes in as a %s argument: an output name such as
// NAME%05d.png would otherwise be taken for a conversion.
void failCapture(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("vantor-capture: ", stderr);
  vfprintf(stderr, format, args);
  fputs("\n", stderr);
  va_end(args);
  exitFatal(status);
}

// Reads a whole decimal number within min..max; false for anything else.
static bool readNumber(const char* text, int64_t min, int64_t max, int32_t* out) {
  // Without this test an empty text would skip the loop and pass as 0 wherever min is 0, as it is
  // for --crf.
  if (!*text) return false;
  int64_t v = 0;
  for (const char* p = text; *p; p++) {
    // Digits only, so signs, spaces and units are refused; leading zeros pass, "007" being 7.
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Tested at each digit, so v is at most max before the next multiplication and a long row of
    // digits cannot overflow it. With max 63, "70" goes 7, then 70, and is refused there. Since v
    // ends within max, the cast below is exact as long as max itself fits 32 bits.
    if (v > max) return false;
  }
  // The lower bound can only be judged once all digits are in: "12" with min 10 passes through 1.
  // A refused number leaves *out untouched.
  if (v < min) return false;
  *out = (int32_t)v;
  return true;
}

// Reads "WxH" with both sides within 1..maxCaptureSize.
static bool readSize(const char* text, int32_t* width, int32_t* height) {
  // Splits at the first x of either case: "1920x1080" gives "1920" and "1080". In "10x20x30" the
  // right part is "20x30", which readNumber refuses at its x.
  const char* x = strpbrk(text, "xX");
  if (!x) return false;
  char left[32];
  size_t n = (size_t)(x - text);
  // An empty left side is refused here, and so is one of 32 characters or more, because the copy
  // needs a byte for its terminator.
  if (n == 0 || n >= sizeof left) return false;
  memcpy(left, text, n);
  left[n] = 0;
  // The width is stored before the height is read, so "1920x0" returns false with *width already
  // 1920; the values count only when the result is true.
  return readNumber(left, 1, maxCaptureSize, width) && readNumber(x + 1, 1, maxCaptureSize, height);
}

static bool endsWith(const char* text, const char* suffix) {
  size_t a = strlen(text), b = strlen(suffix);
  // The length test comes first, since text + a - b would otherwise point before the start of a
  // short text. Case is ignored: "SHOW.MKV" ends with ".mkv".
  return a >= b && strcasecmp(text + a - b, suffix) == 0;
}

// Seconds as "5", "0.5" or "2.25", from 0.1 to an hour.
static bool readSeconds(const char* text, double* out) {
  char* end = nullptr;
  // strtod alone would also take leading spaces, a sign, "inf" and "nan"; demanding a digit or a
  // point first shuts them out. The empty text needs its own test because strchr finds the
  // terminating zero too.
  if (!*text || !strchr("0123456789.", *text)) return false;
  double v = strtod(text, &end);
  // Anything left after the number refuses the text, so "5s" fails. A lone "." fails as well:
  // strtod converts nothing and leaves end at the point.
  if (*end || !(v >= 0.1 && v <= 3600)) return false;
  *out = v;
  return true;
}

// Any of the options that shape a video file's codecs.
static bool haveCodecOptions(const CaptureOptions* o) {
  // crf is compared with 0 because 0 is a real quality value; -1 stands for not given. The thread
  // count is not looked at here, as it has a default and is not refused with stills or sequences.
  return o->videoCodec || o->soundCodec || o->crf >= 0 || o->preset || o->profile;
}

// Long options; the short ones, where there are any, share their letters.
enum OptionCode {
  // Counting from 256 keeps these codes clear of every short option's character, so one switch can
  // serve both kinds and refusedOption can tell them apart.
  optionOut = 256, optionSheet, optionSize, optionFps, optionFrom, optionTo, optionAt, optionVersion,
  optionSegment, optionLossless, optionJoin, optionScript, optionVcodec, optionAcodec, optionCrf, optionPreset,
  optionProfile, optionThreads, optionStatsPeriod, optionWav, optionTitle
};
// With a null flag pointer getopt_long returns the last field as the code. It also accepts any
// unambiguous beginning of a name, such as --thr for --threads, so a new option can make an
// abbreviation ambiguous that worked before. The row of nulls ends the table and must stay last.
static const option longOptions[] = {
    {"out", required_argument, nullptr, optionOut},
    {"sheet", required_argument, nullptr, optionSheet},
    {"size", required_argument, nullptr, optionSize},
    {"fps", required_argument, nullptr, optionFps},
    {"from", required_argument, nullptr, optionFrom},
    {"to", required_argument, nullptr, optionTo},
    {"at", required_argument, nullptr, optionAt},
    {"segment", required_argument, nullptr, optionSegment},
    {"lossless", no_argument, nullptr, optionLossless},
    {"join", required_argument, nullptr, optionJoin},
    {"script", required_argument, nullptr, optionScript},
    {"vcodec", required_argument, nullptr, optionVcodec},
    {"acodec", required_argument, nullptr, optionAcodec},
    {"crf", required_argument, nullptr, optionCrf},
    {"preset", required_argument, nullptr, optionPreset},
    {"profile", required_argument, nullptr, optionProfile},
    {"threads", required_argument, nullptr, optionThreads},
    {"stats-period", required_argument, nullptr, optionStatsPeriod},
    {"wav", required_argument, nullptr, optionWav},
    {"title", required_argument, nullptr, optionTitle},
    {"overwrite", no_argument, nullptr, 'y'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, optionVersion},
    {nullptr, 0, nullptr, 0},
};
static const char shortOptions[] = ":yh";  // ':' first: a missing value is told apart from an unknown option

// The option getopt_long has just refused, as the user wrote it.
static const char* refusedOption(char** argv, char* shortName) {
  // optopt holds the character of a refused short option, which may sit inside a group such as
  // -yq, so the name is rebuilt as "-q" in the caller's three-byte buffer. For an unknown long
  // option optopt is 0, and for one without its value it is a code from 256 up.
  if (optopt > 0 && optopt < 256) {
    shortName[0] = '-';
    shortName[1] = (char)optopt;
    shortName[2] = 0;
    return shortName;
  }
  // getopt_long has already stepped past the refused long option, so it is the argument just
  // before optind.
  return argv[optind - 1];
}

// A demo time within the show, in any of the tools' time forms; `name` is
// the option it came with.
static int32_t readDemoTime(const char* name, const char* text) {
  int32_t ms = 0;
  // Called before the parse, so it also runs for a text that is then refused, after which
  // failCapture ends the tool.
  hintBareMilliseconds("vantor-capture", text, showEndMs);
  if (!parseTimeMs(text, showEndMs, &ms))
    failCapture(captureBadUsage, "%s needs a demo time from 0 to %d ms, such as 95000, 95s or 1:35 (got '%s')",
                name, showEndMs, text);
  return ms;
}

// Reads "K/N" with 1 <= K <= N <= maxSegments.
static bool readSegment(const char* text, int32_t* k, int32_t* n) {
  const char* slash = strchr(text, '/');
  if (!slash) return false;
  char left[32];
  size_t length = (size_t)(slash - text);
  if (length == 0 || length >= sizeof left) return false;
  memcpy(left, text, length);
  left[length] = 0;
  // The order of the tests matters: *k and *n are compared only after both have been read. "3/8"
  // passes; "5/4" has two valid numbers but fails the last test. As K is at least 1, a segment of
  // 0 in the options means that none was asked for.
  return readNumber(left, 1, maxSegments, k) && readNumber(slash + 1, 1, maxSegments, n) && *k <= *n;
}

// A join takes its frames, times and sizes from the segments: only -y goes with it.
static void checkJoin(CaptureOptions* o, const char* sheetPath, bool haveOther) {
  // --script is not among the refused options, so a join may still name its script.
  if (sheetPath || haveOther || o->segment || o->lossless || haveCodecOptions(o) || o->wavPath || o->title)
    failCapture(captureBadUsage, "--join takes only its output, the segment files and -y (see --help)");
  // The segment files are the arguments left over after the options, so --join OUT.mkv alone
  // arrives here with a count of 0.
  if (o->joinCount < 1) failCapture(captureBadUsage, "--join needs the segment files after its output");
  if (!endsWith(o->outPath, ".mkv") && !endsWith(o->outPath, ".mp4"))
    failCapture(captureBadUsage, "%s: a joined video is written as .mkv or .mp4", o->outPath);
}

// Settles the product and checks that the options fit it and the file's type.
static void checkProduct(CaptureOptions* o, const char* sheetPath, bool haveAt, bool haveFrom, bool haveTo) {
  // Tested before the mode is settled, so these options are named as the mistake whether a sheet
  // or a still was asked for.
  if ((o->segment || o->lossless || haveCodecOptions(o)) && (sheetPath || haveAt))
    failCapture(captureBadUsage, "--segment and --lossless are for videos, and so are the codec options (see --help)");
  if (sheetPath) {
    if (o->outPath || haveAt || haveFrom || haveTo || o->wavPath)
      failCapture(captureBadUsage, "--sheet takes only --size, --fps, --title and -y (see --help)");
    o->mode = captureSheet;
    // The sheet's path takes the place of --out, so the checks below, such as the one for .png,
    // cover it too. This has to follow the test above, which reads outPath to see whether --out
    // was given as well.
    o->outPath = sheetPath;
  } else if (haveAt) {
    if (haveFrom || haveTo) failCapture(captureBadUsage, "--at makes one still; --from and --to are for videos");
    o->mode = captureStill;
  }
  // Comes after the sheet has set outPath, and before the checks below that read the path and
  // would be handed a null.
  if (!o->outPath) failCapture(captureBadUsage, "nothing to make: give --out FILE or --sheet FILE (see --help)");
  if (o->title && o->mode == captureStill) failCapture(captureBadUsage, "--title is for sheets and videos");
  // Equal times pass, since --to is inclusive: --from 5000 --to 5000 is a valid stretch, --from
  // 5001 --to 5000 is not.
  if (o->mode == captureVideo && o->fromMs > o->toMs)
    failCapture(captureBadUsage, "--from %d lies after --to %d", o->fromMs, o->toMs);
  // A sequence is asked for by its name alone, so the mode changes here from video to sequence.
  // The branch returns early: what follows refuses --wav and settles a video format, and neither
  // fits a sequence.
  if (o->mode == captureVideo && isSequencePattern(o->outPath)) {
    o->mode = captureSequence;
    if (o->segment || o->lossless || haveCodecOptions(o))
      failCapture(captureBadUsage, "%s: a PNG sequence is lossless RGB already; it takes no --segment, --lossless "
                  "or codec options", o->outPath);
    if (o->wavPath && !endsWith(o->wavPath, ".wav"))
      failCapture(captureBadUsage, "%s: the sound beside a sequence is a WAV file; name it .wav", o->wavPath);
    return;
  }
  // The doubled %% prints as a single one, because failCapture hands this text to vfprintf as a
  // format.
  if (o->wavPath) failCapture(captureBadUsage, "--wav is the sound beside a PNG sequence (--out NAME%%05d.png)");
  if (o->mode == captureVideo) {
    if ((o->segment || o->lossless) && !endsWith(o->outPath, ".mkv"))
      failCapture(captureBadUsage, "%s: segments and lossless videos are Matroska files; name the file .mkv", o->outPath);
    // Has to run before the next test, which reads the picture codec from o->format.
    settleVideoFormat(o);
    if (o->segment && strcmp(o->format.picture->name, "h264") != 0 && !o->lossless)
      failCapture(captureBadUsage, "--segment takes H.264 (the default) or --lossless pictures, not %s",
                  o->format.picture->name);
  } else if (!endsWith(o->outPath, ".png")) {
    failCapture(captureBadUsage, "%s: stills and sheets are written as PNG; name the file .png", o->outPath);
  } else if (isSequencePattern(o->outPath)) {
    failCapture(captureBadUsage, "%s: a still or sheet is one file; a numbered name is a PNG sequence of a video",
                o->outPath);
  }
}

// Returns 0 when the options are ready for a capture and 1 when help or the version was printed;
// in the second case the checks across options have not run. An option given twice keeps its last
// value, though each value is checked as it is read.
int parseCaptureOptions(int argc, char** argv, CaptureOptions* o) {
  *o = CaptureOptions{};
  o->mode = captureVideo;
  o->fps = defaultCaptureFps;
  o->toMs = showEndMs;
  o->scriptPath = "data/demo.script";
  o->crf = -1;
  o->threads = defaultEncoderThreads;
  const char* sheetPath = nullptr;
  const char* joinPath = nullptr;
  // These flags record that an option was given, which its value cannot show: --from 0 or --fps 60
  // leaves the same number as the default, yet must still be refused beside --at or --join.
  bool haveAt = false, haveFrom = false, haveTo = false, haveShape = false, haveThreads = false;
  char shortName[3];
  optind = 0;  // a fresh scan each call (glibc), for tests that parse several command lines
  opterr = 0;  // the messages are the tool's own
  int code;
  while ((code = getopt_long(argc, argv, shortOptions, longOptions, nullptr)) != -1) {
    switch (code) {
      // Takes effect where it stands in the line: a bad value before -h still ends the tool with
      // its error.
      case 'h': printUsage(stdout); return 1;
      case optionVersion: printf("vantor-capture %s\n", vantorVersion); return 1;
      case 'y': o->overwrite = true; break;
      case optionOut: o->outPath = optarg; break;
      case optionSheet: sheetPath = optarg; break;
      case optionSize:
        haveShape = true;
        if (!readSize(optarg, &o->width, &o->height))
          failCapture(captureBadUsage, "--size needs WIDTHxHEIGHT, each 1 to %d (got '%s')", maxCaptureSize, optarg);
        break;
      case optionFps:
        haveShape = true;
        if (!readNumber(optarg, 1, maxCaptureFps, &o->fps))
          failCapture(captureBadUsage, "--fps needs a whole number from 1 to %d (got '%s')", maxCaptureFps, optarg);
        break;
      case optionFrom: o->fromMs = readDemoTime("--from", optarg), haveFrom = true; break;
      case optionTo: o->toMs = readDemoTime("--to", optarg), haveTo = true; break;
      case optionAt: o->atMs = readDemoTime("--at", optarg), haveAt = true; break;
      case optionSegment:
        if (!readSegment(optarg, &o->segment, &o->segmentCount))
          failCapture(captureBadUsage, "--segment needs K/N with 1 <= K <= N <= %d (got '%s')", maxSegments, optarg);
        break;
      case optionLossless: o->lossless = true; break;
      case optionJoin: joinPath = optarg; break;
      case optionScript: o->scriptPath = optarg; break;
      case optionVcodec: o->videoCodec = optarg; break;
      case optionAcodec: o->soundCodec = optarg; break;
      case optionCrf:
        // 63 is the wider of the two codecs' ranges; --vcodec may come later in the line, so the
        // codec is not known yet.
        if (!readNumber(optarg, 0, 63, &o->crf))
          failCapture(captureBadUsage, "--crf needs a whole number (0 to 51 for H.264, 63 for VP9; got '%s')", optarg);
        break;
      case optionPreset: o->preset = optarg; break;
      case optionProfile: o->profile = optarg; break;
      case optionThreads:
        if (!readNumber(optarg, 1, maxEncoderThreads, &o->threads))
          failCapture(captureBadUsage, "--threads needs a whole number from 1 to %d (got '%s')", maxEncoderThreads,
                      optarg);
        haveThreads = true;
        break;
      case optionStatsPeriod:
        if (!readSeconds(optarg, &o->statsPeriod))
          failCapture(captureBadUsage, "--stats-period needs seconds from 0.1 to 3600, such as 5 or 0.5 (got '%s')",
                      optarg);
        break;
      case optionWav: o->wavPath = optarg; break;
      case optionTitle: o->title = optarg; break;
      case ':': failCapture(captureBadUsage, "%s needs a value (see --help)", refusedOption(argv, shortName));
      default: failCapture(captureBadUsage, "unknown option '%s' (see --help)", refusedOption(argv, shortName));
    }
  }
  if (joinPath) {
    // Must be worked out before outPath is overwritten with the join's path below; otherwise every
    // join would seem to have been given --out too.
    bool haveOther = o->outPath || haveAt || haveFrom || haveTo || haveShape || haveThreads;
    o->mode = captureJoin;
    // getopt_long moves arguments that are not options to the end of argv, keeping their order, so
    // the segments are found together from optind on even when -y stands between them.
    o->joinPaths = argv + optind;
    o->joinCount = argc - optind;
    o->outPath = joinPath;
    checkJoin(o, sheetPath, haveOther);
    return 0;
  }
  // Only a join takes bare arguments. This catches a value split by a space, as in --title My
  // Show, where "Show" is left over.
  if (optind < argc) failCapture(captureBadUsage, "unexpected argument '%s' (see --help)", argv[optind]);
  checkProduct(o, sheetPath, haveAt, haveFrom, haveTo);
  return 0;
}
