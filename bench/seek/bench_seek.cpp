// Seek time of the default show at 800 x 600: seekShow plus the frame at the
// time, to 30, 95 and 170 s at 60 frames/s, cold (the first seek of a
// stream reads the video's index) and warm; with --replay also the full
// replay of every earlier frame, which the seek replaces.
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/messages.h"
#include "glharness.h"
#include "render/render.h"
#include "runtime/framestep.h"
#include "runtime/showseek.h"
#include "script/script.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seeks to t and draws the frame there, to the end of the GL work; seconds.
double timeSeek(int32_t t) {
  auto start = std::chrono::steady_clock::now();
  seekShow(t, 60);
  drawShowFrame(t);
  glFinish();
  double s = secondsSince(start);
  swapHarness();
  return s;
}

// Draws every frame at 60 frames/s from 0 up to t; seconds.
double timeReplay(int32_t t) {
  auto start = std::chrono::steady_clock::now();
  seekShow(0, 60);  // back to the start: nothing skipped, the video rewound
  for (int64_t j = 0;; j++) {
    int32_t u = (int32_t)(j * 1000 / 60);
    if (u >= t) break;
    drawShowFrame(u);
  }
  drawShowFrame(t);
  glFinish();
  double s = secondsSince(start);
  swapHarness();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  bool replay = argc > 1 && strcmp(argv[1], "--replay") == 0;
  LoadProblem problem;
  if (loadDemoScript(&problem) != 0) {
    sayLoadProblem(problem);
    return 1;
  }
  if (!openGlHarness(800, 600)) {
    fprintf(stderr, "bench_seek: no GL window (run under xvfb-run)\n");
    return 1;
  }
  const int32_t times[] = {30000, 95000, 170000};
  printf("seek to   cold (s)  warm (s)%s\n", replay ? "  full replay (s)" : "");
  for (int32_t t : times) {
    double cold = timeSeek(t);  // the first seek to this time after another
    double warm = timeSeek(t);
    printf("%6.1f s  %8.3f  %8.3f", t / 1000.0, cold, warm);
    if (replay) printf("  %15.1f", timeReplay(t));
    printf("\n");
  }
  return 0;
}
