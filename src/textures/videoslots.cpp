// videoslots: the per-frame video step over the texture table.
#include <cstdlib>

#include "textures/textures.h"
#include "video/video.h"

// Points the slot at its stream's RGB buffer and the picture it holds now;
// the placeholder that the texture definition gave it is not needed from
// then on.
static void showStreamPicture(const VideoStream* stream, TextureSlot* slot) {
  if (slot->pixels != stream->rgbBuffer) free(slot->pixels);
  slot->pixels = stream->rgbBuffer;
  slot->layout = pixelsRgb;
  slot->pixelBytes = stream->rgbBufferSize;
  slot->pixelsSerial = stream->pictureSerial;
}

// Advances every video slot in table order; a slot whose stream took a new
// picture shows it.
void advanceVideoSlots(int32_t t) {
  for (int32_t i = 0; i <= textureTable.lastIndex; i++) {
    TextureSlot& slot = textureTable.slots[i];
    if (slot.kind != Video || !slot.video) continue;
    VideoStream* stream = slot.video;
    uint32_t before = stream->pictureSerial;
    if (advanceVideoStream(stream, t) != 0 || stream->pictureSerial == before) continue;
    showStreamPicture(stream, &slot);
  }
}
