// render: draws one frame of the fixed show for a demo time.
//
// Pure GL 1.1 on the calling thread's current context. It reads only the
// texture table, the timeline and the time it is given (and the screen size
// handed over once at start-up): nothing of SDL, the script, the video
// stream or audio, so the player, the tests and the capture tool drive the
// same code.
//
// Owns the GL texture objects of the texture table (created on the first
// frame), `fovPhase`, and the random numbers of the show.
//
// A frame: projection and fixed state, the texture creation (first frame) or
// the video refresh of slot 0, then the layers in this order, each by its own
// time windows: slides, video backdrop, mesh flythrough, late overlays,
// flicker overlays, noise. The mesh flythrough hands the frame's time on as
// t + 1000, and the layers after it test that value.
#pragma once

#include <cstdint>

// The screen the frames are drawn for; its ratio is the projection's aspect.
struct RenderScreen {
  int32_t width;
  int32_t height;
};

extern RenderScreen renderScreen;  // written by setRenderScreenSize (start-up); read by every frame
extern float fovPhase;          // set by the mesh scene; read and reset by the next frame's projection
extern bool texturesUploaded;   // true once the first frame created the textures

// Hands the renderer the screen size, once at start-up, before the first frame.
void setRenderScreenSize(int32_t width, int32_t height);

// Draws the whole show for demo time t (ms).
void renderFrame(int32_t t);

// Mesh flythrough layer for 84001 <= t <= 108999; returns t + 1000.
int32_t drawMeshScene(int32_t t);

// The show's random numbers: uniform over 0..32767, one never-seeded sequence.
int32_t demoRandom();

// ---- GL textures of the texture table ----
void createSlotTextures();   // first frame: one texture object per slot 0..lastIndex
void refreshVideoTexture();  // every later frame: slot 0's picture replaced in place

// ---- the layers of a frame, each a no-op outside its own windows ----
void drawSlideLayer(int32_t t);       // slots 1..3, square quad at depth 20
void drawBackdropLayer(int32_t t);    // slot 0, tinted wide quad at depth 20
void drawLateOverlays(int32_t t);     // slots 12..15 in the current colour
void drawFlickerOverlays(int32_t t);  // slots 16..20 at a random alpha
void drawNoiseLayer(int32_t t);       // slot 4 quads, then glFlush; from 30001 on
int32_t noiseQuadCount(int32_t t);    // quads the noise layer draws at t

// ---- seeking: frames skipped instead of drawn (skip.cpp) ----
// The show's state as before its first frame: random sequence from its
// start, fovPhase 0, nothing skipped.
void restartShowState();
// Carries the state over a frame at t as drawing it would (random numbers,
// fovPhase, the texture bound last and the min filters the layers set, the
// flythrough's modes), without any GL work.
void skipFrame(int32_t t);
// Gives the GL context what the skipped frames left, just before the next
// frame is drawn: textures created from the slots' pixels when they are not
// yet, their filters, the texture bound last, the flythrough's modes.
void applySkippedFrames();
// Deletes the GL textures of the table; the next frame creates them again
// from the slots' pixels (after a reload).
void forgetSlotTextures();

// ---- the browser's GL (web build only, texture_web.cpp) ----
// Texturing there samples black where GL 1.1 turns it off (no texture bound,
// an empty level, a min filter that wants mipmaps); the quads ask before
// drawing and draw untextured instead, as GL 1.1 does.
void noteTextureLevelWeb(unsigned int texture, bool hasPixels);  // each time level 0 is given (or given no pixels)
bool boundTextureSampledWeb();

// The random sequence from its start.
void restartDemoRandom();

// ---- for tests ----
void resetRenderForTests();  // fovPhase 0, textures not uploaded, no mesh list, random sequence from its start
void resetDemoRandomForTests();      // the random sequence from its start
uint64_t demoRandomDrawsForTests();  // values drawn since the start or the last reset
