// The show, driven frame by frame on the capture's clock instead of the
// music position: the same script, texture table, video stream and renderer
// as the player, in the player's order.
#include <cstdio>

#include "capture.h"
#include "script/script.h"

void loadShow(CaptureOptions* options) {
  loadDemoScript();
  fflush(stdout);  // the script's own messages come before the capture's
  if (options->width == 0) {
    options->width = demoSettings.scrX;
    options->height = demoSettings.scrY;
    if (options->width < 1 || options->height < 1 || options->width > maxCaptureSize ||
        options->height > maxCaptureSize)
      failCapture(captureBadUsage, "the script's screen size %dx%d cannot be captured; give --size WxH", options->width,
                options->height);
  }
  if (options->mode == captureVideo && (options->width % 2 || options->height % 2))
    failCapture(captureBadUsage, "video frames need an even width and height (%dx%d); give --size WxH", options->width,
              options->height);
  // The renderer takes its aspect ratio from the screen size.
  demoSettings.scrX = options->width;
  demoSettings.scrY = options->height;
}

int64_t warmUpShow(int32_t untilMs, int32_t fps) {
  int64_t count = warmUpFrameCount(untilMs, fps);
  if (count == 0) return 0;
  char label[64];
  snprintf(label, sizeof label, "up to %d ms", untilMs);
  Progress progress;
  startProgress(&progress, label, count);
  setFrameKept(false);
  for (int64_t j = 0; j < count; j++) {
    drawShowFrame(captureFrameTime(0, j, fps));
    stepProgress(&progress);
  }
  setFrameKept(true);
  endProgress(&progress);
  return count;
}
