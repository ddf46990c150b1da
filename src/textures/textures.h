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

#include "textures/table.h"

struct VideoStream;

// Loads a PNG file into `slot` (width, height, RGBA pixels, their layout and
// bytes); fatal on failure.
void loadPngTexture(TextureSlot* slot, const char* path);

// Fills slot `slotIndex` from a definition "NAME = FUNCTION( ARGUMENT )".
// Returns 0 when filled, -1 when refused (the slot then stays empty).
int defineTexture(int32_t episode, int32_t slotIndex, const char* text);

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
void setVideoOpenerForTests(int (*opener)(VideoStream* stream, const char* path));
