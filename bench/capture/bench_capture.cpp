// The floor of a capture: the same frames drawn into the capture's offscreen
// framebuffer, with nothing read back and nothing encoded. Run in the folder
// that holds data/; no display needed.
//
//   bench_capture WxH FROM TO FPS   prints "drawalone FRAMES SECONDS"
//
// The frames before FROM are drawn first, unseen, as the capture draws them,
// and are not counted.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/messages.h"
#include "capture.h"
#include "render/render.h"
#include "script/script.h"

static double monotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  int w = 0, h = 0, from = 0, to = 0, fps = 0;
  if (argc != 5 || sscanf(argv[1], "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || (from = atoi(argv[2])) < 0 ||
      (to = atoi(argv[3])) < from || (fps = atoi(argv[4])) < 1) {
    fputs("usage: bench_capture WxH FROM TO FPS\n", stderr);
    return 2;
  }
  LoadProblem problem;
  if (loadDemoScript(&problem) != 0) {
    sayLoadProblem(problem);
    return 1;
  }
  setRenderScreenSize(w, h);  // the capture's own size, as vantor-capture --size gives it
  if (!openOffscreen(w, h)) return 1;
  setFrameKept(false);
  for (int64_t j = 0; j < warmUpFrameCount(from, fps); j++) drawShowFrame(captureFrameTime(0, j, fps));
  setFrameKept(true);
  glFinish();

  int64_t frames = captureFrameCount(from, to, fps);
  double start = monotonicSeconds();
  for (int64_t k = 0; k < frames; k++) {
    drawShowFrame(captureFrameTime(from, k, fps));
    glFinish();  // the picture is complete, as a read-back would need it
  }
  printf("drawalone %lld %.3f\n", (long long)frames, monotonicSeconds() - start);
  return 0;
}
