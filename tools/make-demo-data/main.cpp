// make-demo-data [--only music|video|pictures] [OUTPUT_DIR]: writes the
// default show content (music, video and pictures) into OUTPUT_DIR, "data"
// when none is given; --only makes one part (for work on that part). The
// build runs it on the source tree's data/ folder; data/demo.script names
// what it writes.
//
// The video runs on a thread of its own beside the pictures and the music;
// the three share nothing but the progress line.
#include "makedata.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Progress of the three parts, in percent; guarded by progressLock.
int progressPercent[progressPartCount];
int printedPercent[progressPartCount];
std::mutex progressLock;
const auto startTime = std::chrono::steady_clock::now();

const char* const partNames[progressPartCount] = {"music", "video", "pictures"};

double secondsSinceStart() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
}

void printProgressLine() {
  printf("make-demo-data: %5.1f s ", secondsSinceStart());
  for (int i = 0; i < progressPartCount; i++) {
    printf(" %s %3d%%", partNames[i], progressPercent[i]);
    printedPercent[i] = progressPercent[i];
  }
  printf("\n");
  fflush(stdout);
}

bool makeFolder(const std::string& dir) {
  struct stat info;
  if (stat(dir.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  return mkdir(dir.c_str(), 0755) == 0;
}

}  // namespace

const char* const musicFileName = "music.mp3";
const char* const videoFileName = "video.avi";

void reportProgress(ProgressPart part, int percent) {
  std::lock_guard<std::mutex> hold(progressLock);
  progressPercent[part] = percent;
  if (percent / 10 != printedPercent[part] / 10) printProgressLine();
}

void failMaking(const std::string& what) {
  printf("make-demo-data: %s\n", what.c_str());
  fflush(stdout);
  _Exit(1);  // the other maker thread may be mid-way; nothing of it is worth finishing
}

void moveIntoPlace(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) failMaking("cannot move " + from + " to " + to);
}

int main(int argc, char** argv) {
  std::string only, dir = "data";
  int next = 1;
  if (argc >= 3 && std::string(argv[1]) == "--only") {
    only = argv[2];
    next = 3;
  }
  if (argc > next + 1 || (only != "" && only != "music" && only != "video" && only != "pictures")) {
    printf("usage: make-demo-data [--only music|video|pictures] [OUTPUT_DIR]\n");
    return 2;
  }
  if (argc == next + 1) dir = argv[next];
  if (!makeFolder(dir)) failMaking("cannot make the folder " + dir);
  printf("make-demo-data: writing the show's %s into %s\n", only == "" ? "music, video and pictures" : only.c_str(),
         dir.c_str());
  fflush(stdout);

  std::thread video;
  if (only == "" || only == "video") video = std::thread([&] { makeVideo(dir); });
  if (only == "" || only == "pictures") makePictures(dir);
  if (only == "" || only == "music") makeMusic(dir);
  if (video.joinable()) video.join();

  printf("make-demo-data: done in %.1f s\n", secondsSinceStart());
  return 0;
}
