// framestep: the frame step shared by every program that draws the show.
#include "runtime/framestep.h"

#include "audio/audio.h"
#include "render/render.h"
#include "textures/textures.h"

void advanceShowTo(int32_t t) {
  demoTimeMs = t;
  advanceVideoSlots(t);
}

void drawShowFrame(int32_t t) {
  advanceShowTo(t);
  renderFrame(t);
}
