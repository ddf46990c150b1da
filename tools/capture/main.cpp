// vantor-capture: the show to a video file, a still or a contact sheet,
// frame-exact and without a display. Run it in the folder that holds data/.
#include "capture.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "script/script.h"
#include "showscript.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
  messageProgramName = "vantor-capture";
  // A refused file gets our one line, not the demuxer's chatter; music that
  // is no music would bring hundreds of decoder lines, and the encoders'
  // statistics would break the progress bar. Failures say why on their own line.
  av_log_set_level(AV_LOG_FATAL);
  catchCaptureSignals();
  CaptureOptions options;
  if (parseCaptureOptions(argc, argv, &options) == 1) return 0;
  requireShowScriptFile("vantor-capture", options.scriptPath);
  setDemoScriptPath(options.scriptPath);
  int64_t frames = captureFrameCount(options.fromMs, options.toMs, options.fps);
  if (options.mode == captureSequence)
    refuseShowSequence(options.outPath, frames);
  else
    refuseShowInputs(options.outPath);
  if (options.wavPath) refuseShowInputs(options.wavPath);
  if (options.mode == captureJoin) refuseJoinedSegments(&options);
  if (options.mode == captureSequence)
    claimOutputSequence(options.outPath, frames, options.overwrite);
  else
    claimOutputFile(options.outPath, options.overwrite);
  if (options.wavPath) claimSoundFile(options.wavPath, options.overwrite);
  loadShow(&options);
  if (options.mode == captureVideo) checkVideoSize(&options);  // before the framebuffer and any drawing
  if (options.mode == captureJoin) {
    joinVideoSegments(&options);  // copies pictures; draws nothing
    return 0;
  }
  if (!openOffscreen(options.width, options.height)) exitFatal(captureFailed);  // it said why

  switch (options.mode) {
    case captureVideo: captureVideoFile(&options); break;
    case captureStill: captureStillPicture(&options); break;
    case captureSheet: captureContactSheet(&options); break;
    case captureSequence: capturePngSequence(&options); break;
    case captureJoin: break;
  }
  return 0;
}
