// table: the show's texture slots, taken in script order from slot 0.
//
// Stands alone, on purpose: the texture definitions and the video step fill
// the slots, the renderer reads them, and none of them is needed to read it.
// A slot records what its pixels hold (layout and bytes), so a reader never
// has to ask the code that wrote them.
//
// Depends on: nothing.
#pragma once

#include <cstdint>

struct VideoStream;  // a video slot's open stream (video/video.h); the table only points to it

enum TextureKind : int32_t { Image = 0, Video = 1 };

// What a slot's pixels hold, in rows top first with no padding.
enum PixelLayout : int32_t {
  pixelsUnknown = 0,  // not a picture (a video's placeholder, or no pixels): never read
  pixelsRgba = 1,     // width * height * 4 bytes: a picture
  pixelsRgb = 2,      // width * height * 3 bytes: a video's converted picture
};

struct TextureSlot {
  int32_t index;        // the slot's own position; nothing reads it
  int32_t width;
  int32_t height;
  char* name;           // owned, lives until exit
  char* path;           // a picture's file as its definition names it (owned), to load it again; null for a video
  TextureKind kind;
  int32_t episode;      // video definitions only
  VideoStream* video;   // open stream of a video slot (or one that failed to open), else null
  uint8_t* pixels;      // picture: w*h*4 RGBA; video: w*h*3 RGB once advanced
  PixelLayout layout;   // what `pixels` holds now; written with it
  int64_t pixelBytes;   // bytes readable at `pixels`
  uint32_t pixelsSerial;  // moved by the video step on every new picture; the renderer uploads again only then
};

enum { textureSlotCount = 1024 };

struct TextureTable {
  TextureSlot slots[textureSlotCount];
  int32_t lastIndex;  // last slot taken, -1 when none
};

// Filled by the texture definitions (run by the script), the video slots
// moved by the video step; read by render, which keeps its GL textures apart.
extern TextureTable textureTable;

// Takes the next slot index (0 first); -1 once all 1024 slots are taken.
int allocateTextureSlot();

// Empties the table: no slot taken (lastIndex -1), every slot zero. Frees
// nothing (see releaseTextureTable).
void clearTextureTable();
