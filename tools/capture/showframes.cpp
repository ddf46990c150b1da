// The show, driven frame by frame on the capture's clock instead of the
// music position: the same script, texture table, video stream and renderer
// as the player, in the player's order.
#include <cstdio>

#include "common/fatal.h"
#include "common/messages.h"

#include "capture.h"
#include "render/render.h"
#include "runtime/showseek.h"
#include "script/script.h"

void loadShow(CaptureOptions* options) {
  // A show the player cannot load ends the capture with the player's lines and status.
  LoadProblem problem;
  if (loadDemoScript(&problem) != 0) {
    sayLoadProblem(problem);
    exitFatal(-1);
  }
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
  setRenderScreenSize(options->width, options->height);
}

// The frames before untilMs are skipped rather than drawn: the seek carries
// their state over and brings the video to its picture, so the next frame
// drawn is the one a full replay draws there.
int64_t warmUpShow(int32_t untilMs, int32_t fps) { return seekShow(untilMs, fps); }
