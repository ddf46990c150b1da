// release: letting a texture table go, and trading the program's table for
// another while new content loads.
#include <cstdlib>
#include <utility>

#include "textures/textures.h"
#include "video/video.h"

void releaseTextureTable(TextureTable* table) {
  for (int32_t i = 0; i <= table->lastIndex && i < textureSlotCount; i++) {
    TextureSlot& slot = table->slots[i];
    VideoStream* video = slot.video;
    // A video slot shows its stream's own RGB buffer once advanced; the
    // stream frees that one.
    if (!video || slot.pixels != video->rgbBuffer) free(slot.pixels);
    if (video) {
      closeVideoStream(video);
      free((void*)video->path);
      free(video);
    }
    free(slot.name);
    free(slot.path);
  }
  *table = TextureTable{{}, -1};
}

void swapTextureTable(TextureTable* other) { std::swap(textureTable, *other); }
