// vantor-preview: the show makers' workbench. Run it in the folder that holds data/.
extern "C" {
#include <libavutil/log.h>
}

#include "common/messages.h"
#include "preview.h"
#include "showscript.h"

int main(int argc, char** argv) {
  messageProgramName = "vantor-preview";
  PreviewOptions options;
  if (parsePreviewOptions(argc, argv, &options) == 1) return 0;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // As in the player: a file FFmpeg cannot read gets our one line, not its
  // log (hundreds of "Header missing" for music that is no music).
  av_log_set_level(AV_LOG_FATAL);
  // Without a script the check would only judge the built-in settings.
  requireShowScript("vantor-preview", options.scriptPath);
  if (options.check) return runContentCheck(&options);
  return runPreviewWindow(&options);
}
