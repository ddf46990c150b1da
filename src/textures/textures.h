// textures: the PNG loader, the texture definitions that fill the table's
// slots, and the video step that moves the video slots' pixels.
//
// The script fills the table at start-up, one slot per accepted "texture"
// statement, in script order from slot 0; the video step advances the video
// slots on every frame; the renderer makes its own GL textures from the
// slots. Only this folder writes the table.
//
// Depends on: video (to open, advance and close the streams), common; libpng.
// Video never includes textures.
#pragma once

#include <cstdint>
#include <string>

#include "textures/table.h"

struct VideoStream;

struct LoadProblem;

// Loads a PNG file into `slot` (width, height, RGBA pixels, their layout and
// bytes): 0, or -1 with the player's fixed line and the reason in `problem`
// (the slot then unchanged). Says nothing of a failure itself.
int loadPngTexture(TextureSlot* slot, const char* path, LoadProblem* problem);

// Loads a picture slot's file again (one that changed since: the web page's
// pictures that come after its start prompt replace stand-ins): 0, the new
// pixels in and the old freed, pixelsSerial moved; -1 with why in `problem`
// (the slot then unchanged) when the slot is no picture or its file cannot
// be loaded.
int reloadPictureSlot(TextureSlot* slot, LoadProblem* problem);

// A decoded picture: RGBA rows, top first; `shownColourType` is libpng's
// colour type before the step to RGBA (6 when the file was RGBA already).
struct LoadedPicture {
  int32_t width;
  int32_t height;
  uint8_t* pixels;  // malloc'd, width * height * 4 bytes
  int shownColourType;
};
// Reads the PNG at `path`; false, with the player's fixed line and the
// reason in `problem`, when it cannot be loaded. Never ends the program.
bool readPngPicture(const char* path, LoadedPicture* picture, LoadProblem* problem);

// The size the PNG at `path` declares in its header, read without decoding
// anything; false when it is no PNG with an intact header (or cannot be opened).
bool readPngDeclaredSize(const char* path, uint32_t* width, uint32_t* height);

// The picture size a LoadAVI (`video`) or LoadPNG file declares, from its
// header or container alone; false when it declares none that can be read.
bool textureDeclaredSize(bool video, const char* path, int32_t* width, int32_t* height);

// Fills slot `slotIndex` from a definition "NAME = FUNCTION( ARGUMENT )".
// Returns 0 when filled, -1 when refused (the slot then stays empty, the
// player's line said), -2 when its file cannot be loaded: `problem` then
// says why, for the program to say, and the player stops there.
int defineTexture(int32_t episode, int32_t slotIndex, const char* text, LoadProblem* problem);

// The parts of a definition "NAME = FUNCTION( ARGUMENT )" in normal form:
// the name, the function and the file the argument names (quotes stripped).
struct TextureDefinitionParts {
  std::string name;
  std::string function;
  std::string path;
};
// Cuts a definition as defineTexture reads it: 0 when cut; -1 when it is not
// "NAME = ..." (refused without a word); -2 when it has no "( ... )" (the
// player's "Error in texture definition!").
int splitTextureDefinition(const char* text, TextureDefinitionParts* parts);

// ---- the memory budget ----
// What one definition's slot will hold while the show runs, counted from the
// size its file declares (nothing decoded): a picture's RGBA pixels and GL's
// copy of them; a video's RGB picture, decoder pictures and GL copy. A file used by several slots is decoded for each, so it counts for each.
struct TextureCost {
  std::string path;
  bool video;
  int32_t width;
  int32_t height;
  int64_t bytes;
};
// 0 with `cost` filled (a video whose size cannot be read costs 0); -1 for
// a definition that loads no file; -2 when the picture declares no size
// (the loader stops at it). Sizes from textureDeclaredSize.
int estimateTextureCost(const char* definition, TextureCost* cost);

// What the pictures and videos of one show may hold together: 3 GiB, or
// VANTOR_MEMORY_BUDGET mebibytes when that is set to a number (from 1).
constexpr int64_t defaultShowMemoryBudget = 3ll << 30;
int64_t showMemoryBudget();

// Removes a leading "'" and then a trailing "'", each on its own, in place.
// Texture paths and the script's music value share this rule.
void stripOptionalQuotes(char* text);

// Frees everything the table holds (picture pixels, names, video streams
// closed through video) and empties it.
void releaseTextureTable(TextureTable* table);
// Exchanges the program's table with `other`: new content loads into an
// empty table while the one before waits in `other`, and goes back or is
// released once the load is judged.
void swapTextureTable(TextureTable* other);

// The per-frame video step: brings every video slot's stream up to demo time
// t and points the slot at the stream's picture once it has one (RGB).
void advanceVideoSlots(int32_t t);

// ---- for tests ----
void resetTexturesForTests();  // empties the table (lastIndex -1), real video opener
// Replaces openVideoStream for LoadAVI definitions; nullptr restores it.
void setVideoOpenerForTests(int (*opener)(VideoStream* stream, const char* path, LoadProblem* problem));
