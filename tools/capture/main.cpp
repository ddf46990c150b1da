// vantor-capture: the show to a video file, a still or a contact sheet,
// frame-exact and without a display. Run it in the folder that holds data/.
#include "capture.h"

int main(int argc, char** argv) {
  CaptureOptions options;
  if (parseCaptureOptions(argc, argv, &options) == 1) return 0;
  claimOutputFile(options.outPath);
  loadShow(&options);
  if (!openOffscreen(options.width, options.height)) return 1;

  switch (options.mode) {
    case captureVideo: captureVideoFile(&options); break;
    case captureStill: captureStillPicture(&options); break;
    case captureSheet: captureContactSheet(&options); break;
  }
  return 0;
}
