// What a texture definition will hold while the show runs, from the size its
// file declares, before anything is decoded; and the budget a show's total
// must keep to.
//
// A picture slot holds its RGBA pixels for the whole show, and the renderer
// hands them to GL once, at the picture's own size (level 0 only, internal
// format RGBA, no power-of-two copy, no mipmaps), which keeps a copy of the
// same size in the driver's memory. A video slot holds the stream's RGB
// picture, the decoder's own pictures and the same GL copy (its placeholder
// is never written and is freed at the first picture, so it costs nothing).
#include <cstdlib>
#include <cstring>

#include "textures/textures.h"

enum {
  glCopyBytesPerPixel = 4,       // RGBA in the driver, for pictures and the video alike
  // Pictures the decoder holds (YUV 4:2:0): the newest and its reference. A
  // 16000 x 16000 video measured so (2.4 GiB in all at its peak); streams
  // with B-frames hold a few more.
  decoderPicturesHeld = 2,
};

static int64_t pictureCost(int64_t area) { return area * 4 + area * glCopyBytesPerPixel; }

static int64_t videoCost(int64_t area) {
  int64_t rgb = area * 3, decoded = decoderPicturesHeld * area * 3 / 2;
  return rgb + decoded + area * glCopyBytesPerPixel;
}

int estimateTextureCost(const char* definition, TextureCost* cost) {
  TextureDefinitionParts parts;
  if (splitTextureDefinition(definition, &parts) != 0) return -1;
  *cost = TextureCost{parts.path, false, 0, 0, 0};
  if (parts.function == "LoadPNG") {
    if (!textureDeclaredSize(false, parts.path.c_str(), &cost->width, &cost->height)) return -2;  // the loader stops at it
    cost->bytes = pictureCost((int64_t)cost->width * cost->height);
    return 0;
  }
  if (parts.function == "LoadAVI") {
    // A size that cannot be read costs nothing here; the opener says why.
    cost->video = true;
    if (!textureDeclaredSize(true, parts.path.c_str(), &cost->width, &cost->height)) cost->width = cost->height = 0;
    cost->bytes = videoCost((int64_t)cost->width * cost->height);
    return 0;
  }
  return -1;
}

int64_t showMemoryBudget() {
  const char* mebibytes = getenv("VANTOR_MEMORY_BUDGET");
  if (!mebibytes || !*mebibytes || strlen(mebibytes) > 9 || strspn(mebibytes, "0123456789") != strlen(mebibytes))
    return defaultShowMemoryBudget;
  int64_t value = atoll(mebibytes);
  return value > 0 ? value << 20 : defaultShowMemoryBudget;
}
