// One still: the frames of the capture rate before the wanted time, unseen,
// then the frame at that time, read back and written as a PNG.
#include <cstdlib>
#include <vector>

#include "capture.h"

void captureStillPicture(const CaptureOptions* o) {
  Progress progress;
  startProgress(&progress, warmUpFrameCount(o->atMs, o->fps) + 1);
  warmUpShow(o->atMs, o->fps, &progress);
  drawShowFrame(o->atMs);
  stepProgress(&progress);

  std::vector<uint8_t> rgb((size_t)o->width * o->height * 3);
  readOffscreenRgb(rgb.data());
  if (!writeRgbPng(o->outPath, rgb.data(), o->width, o->height)) {
    fprintf(stderr, "vantor-capture: cannot write %s\n", o->outPath);
    exit(1);
  }
  keepOutputFile();
  char summary[512];
  snprintf(summary, sizeof summary, "%s: demo time %d ms at %dx%d (%d fps before it)", o->outPath, o->atMs,
           o->width, o->height, o->fps);
  finishProgress(&progress, summary);
}
