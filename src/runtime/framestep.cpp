// framestep: the frame step shared by every program that draws the show.
#include "runtime/framestep.h"

#include "audio/audio.h"
#include "common/quit.h"
#include "render/render.h"
#include "textures/textures.h"

// The video step runs beside the window's thread: one very large picture can
// take its decoder or its conversion seconds, and Escape must still be seen.
void advanceShowTo(int32_t t) {
  demoTimeMs = t;
  runWatchingForQuit([t] { advanceVideoSlots(t); });
}

void drawShowFrame(int32_t t) {
  advanceShowTo(t);
  renderFrame(t);
}
