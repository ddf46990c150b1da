// One still: the show seeked to the wanted time (the frames of the capture
// rate before it skipped, not drawn), then the frame at that time, read back
// and written as a PNG.
#include <cstring>
#include <vector>

#include "capture.h"

void captureStillPicture(const CaptureOptions* o) {
  double start = secondsNow();
  int64_t unseen = warmUpShow(o->atMs, o->fps);
  drawShowFrame(o->atMs);

  std::vector<uint8_t> rgb((size_t)o->width * o->height * 3);
  readOffscreenRgb(rgb.data());
  int error = 0;
  if (!writeRgbPng(outputTempPath, rgb.data(), o->width, o->height, &error))
    failCapture(captureFailed, "cannot write %s: %s", o->outPath, strerror(error));
  keepOutputFile();
  char summary[512];
  snprintf(summary, sizeof summary, "%s: demo time %d ms at %dx%d, seeked over %lld frames at %d fps", o->outPath,
           o->atMs, o->width, o->height, (long long)unseen, o->fps);
  printSummary(summary, 1, secondsNow() - start);
}
