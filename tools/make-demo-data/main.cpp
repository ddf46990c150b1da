// make-demo-data [--only music|video|pictures] [OUTPUT_DIR]: writes the
// default show content (music, video and pictures) into OUTPUT_DIR, "data"
// when none is given; --only makes one part (for work on that part). The
// build runs it on the source tree's data/ folder; data/demo.script names
// what it writes. Exit status: 0 done, 1 a part could not be made, 2 bad options.
//
// The video runs on a thread of its own beside the pictures and the music;
// the three share nothing but the progress line.
#include "makedata.h"

#include <getopt.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "vantor_version.h"

// Progress of the three parts, in percent; guarded by progressLock.
static int progressPercent[progressPartCount];
static int printedPercent[progressPartCount];
static std::mutex progressLock;
static const auto startTime = std::chrono::steady_clock::now();

static const char* const partNames[progressPartCount] = {"music", "video", "pictures"};

static const char usageText[] =
    "Usage: make-demo-data [--only music|video|pictures] [OUTPUT_DIR]\n"
    "\n"
    "Writes the default show content that data/demo.script names (music.mp3,\n"
    "video.avi and the pictures) into OUTPUT_DIR, \"data\" when none is given.\n"
    "Each file is written under a temporary name and renamed into place.\n"
    "\n"
    "  --only PART   make one part only: music, video or pictures\n"
    "  -h, --help    this text\n"
    "      --version the tool's version\n"
    "\n"
    "Exit status: 0 done, 1 a part could not be made, 2 bad options.\n";

static double secondsSinceStart() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
}

static void printProgressLine() {
  printf("make-demo-data: %5.1f s ", secondsSinceStart());
  for (int i = 0; i < progressPartCount; i++) {
    printf(" %s %3d%%", partNames[i], progressPercent[i]);
    printedPercent[i] = progressPercent[i];
  }
  printf("\n");
  fflush(stdout);
}

static bool makeFolder(const std::string& dir) {
  struct stat info;
  if (stat(dir.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  return mkdir(dir.c_str(), 0755) == 0;
}

const char* const musicFileName = "music.mp3";
const char* const videoFileName = "video.avi";

void reportProgress(ProgressPart part, int percent) {
  std::lock_guard<std::mutex> hold(progressLock);
  progressPercent[part] = percent;
  if (percent / 10 != printedPercent[part] / 10) printProgressLine();
}

void failMaking(const std::string& what, int status) {
  fflush(stdout);
  fprintf(stderr, "make-demo-data: %s\n", what.c_str());
  _Exit(status);  // the other maker thread may be mid-way; nothing of it is worth finishing
}

void moveIntoPlace(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) failMaking("cannot move " + from + " to " + to);
}

// The command line: what to make and where.
struct MakeOptions {
  std::string only;  // "" for everything
  std::string dir;
};

// The option getopt_long has just refused, as the user wrote it.
static std::string refusedOption(char** argv) {
  if (optopt > 0 && optopt < 256) return std::string("-") + (char)optopt;
  return argv[optind - 1];
}

// Reads the command line; prints the usage or the version and returns false
// for --help and --version; bad options end the tool with status 2.
static bool readOptions(int argc, char** argv, MakeOptions* o) {
  enum { optionOnly = 256, optionVersion };
  static const option longOptions[] = {
      {"only", required_argument, nullptr, optionOnly},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, optionVersion},
      {nullptr, 0, nullptr, 0},
  };
  o->dir = "data";
  opterr = 0;  // the messages are the tool's own
  int code;
  while ((code = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1) {
    switch (code) {
      case 'h': fputs(usageText, stdout); return false;
      case optionVersion: printf("make-demo-data %s\n", vantorVersion); return false;
      case optionOnly: o->only = optarg; break;
      case ':': failMaking(refusedOption(argv) + " needs a value (see --help)", makingBadUsage);
      default: failMaking("unknown option '" + refusedOption(argv) + "' (see --help)", makingBadUsage);
    }
  }
  if (o->only != "" && o->only != "music" && o->only != "video" && o->only != "pictures")
    failMaking("--only takes music, video or pictures (got '" + o->only + "')", makingBadUsage);
  if (argc - optind > 1) failMaking("one OUTPUT_DIR at most (see --help)", makingBadUsage);
  if (optind < argc) o->dir = argv[optind];
  return true;
}

static void makeVideoInto(const std::string* dir) { makeVideo(*dir); }

int main(int argc, char** argv) {
  MakeOptions o;
  if (!readOptions(argc, argv, &o)) return 0;
  if (!makeFolder(o.dir)) failMaking("cannot make the folder " + o.dir);
  printf("make-demo-data: writing the show's %s into %s\n", o.only == "" ? "music, video and pictures" : o.only.c_str(),
         o.dir.c_str());
  fflush(stdout);

  std::thread video;
  if (o.only == "" || o.only == "video") video = std::thread(makeVideoInto, &o.dir);
  if (o.only == "" || o.only == "pictures") makePictures(o.dir);
  if (o.only == "" || o.only == "music") makeMusic(o.dir);
  if (video.joinable()) video.join();

  printf("make-demo-data: done in %.1f s\n", secondsSinceStart());
  return 0;
}
