// showseek: skipping the frames before a demo time, and the video slots
// seeked to it.
#include "runtime/showseek.h"

#include "common/quit.h"
#include "render/render.h"
#include "textures/textures.h"
#include "video/video.h"

// Frame j is before t while j * 1000 / fps < t, that is while j * 1000 < t * fps.
int64_t framesBefore(int32_t t, int32_t fps) {
  if (t <= 0 || fps <= 0) return 0;
  return ((int64_t)t * fps + 999) / 1000;
}

// Seeks the video slot that plays (the first in table order; the one clock
// leaves the others without pictures) to t, or to its start when no frame
// comes before t. It runs beside the window's thread, as the video step does.
static void seekVideoSlots(int32_t t, bool framesBeforeT) {
  for (int32_t i = 0; i <= textureTable.lastIndex && i < textureSlotCount; i++) {
    const TextureSlot& slot = textureTable.slots[i];
    if (slot.kind != Video || !slot.video) continue;
    VideoStream* stream = slot.video;
    runWatchingForQuit([stream, t, framesBeforeT] { seekVideoStream(stream, framesBeforeT ? t : -1); });
    return;
  }
}

int64_t seekShow(int32_t t, int32_t fps) {
  restartShowState();
  int64_t count = framesBefore(t, fps);
  for (int64_t j = 0; j < count; j++) skipFrame((int32_t)(j * 1000 / fps));
  seekVideoSlots(t, count > 0);
  applySkippedFrames();
  return count;
}
