// textures: the table of the show's texture slots, the PNG loader and the
// texture definitions that fill the slots.
//
// The script fills the table at start-up, one slot per accepted "texture"
// statement, in script order from slot 0. The video update moves the pixels
// of video slots; the renderer creates the GL textures on the first frame.
#pragma once

#include <cstdint>

struct VideoStream;

enum TextureKind : int32_t { Image = 0, Video = 1 };

struct TextureSlot {
  int32_t index;        // the slot's own position; nothing reads it
  int32_t width;
  int32_t height;
  char* name;           // owned, lives until exit
  TextureKind kind;
  int32_t episode;      // video definitions only
  VideoStream* video;   // open stream of a video slot, else null
  uint8_t* pixels;      // picture: w*h*4 RGBA; video: w*h*3 RGB once advanced
  uint32_t pixelsSerial;  // moved by the video step on every new picture; the renderer uploads again only then
};

enum { textureSlotCount = 1024 };

struct TextureTable {
  TextureSlot slots[textureSlotCount];
  uint32_t glTextures[textureSlotCount];  // GL names, filled on the first frame
  int32_t lastIndex;                      // last slot taken, -1 when none
};

extern TextureTable textureTable;  // filled by the script; read by video and render

// Takes the next slot index (0 first); -1 once all 1024 slots are taken.
int allocateTextureSlot();

// Loads a PNG file into `slot` (width, height, RGBA pixels); fatal on failure.
void loadPngTexture(TextureSlot* slot, const char* path);

// Fills slot `slotIndex` from a definition "NAME = FUNCTION( ARGUMENT )".
// Returns 0 when filled, -1 when refused (the slot then stays empty).
int defineTexture(int32_t episode, int32_t slotIndex, const char* text);

// Removes a leading "'" and then a trailing "'", each on its own, in place.
// Texture paths and the script's music value share this rule.
void stripOptionalQuotes(char* text);

// ---- for tests ----
void resetTexturesForTests();  // empties the table (lastIndex -1), real video opener
// Replaces openVideoStream for LoadAVI definitions; nullptr restores it.
void setVideoOpenerForTests(int (*opener)(VideoStream* stream, const char* path));
