// render: draws one frame of the fixed show for a demo time, or skips it.
//
// Depends on: common (the timeline and its slot roles), textures (reads the
// texture table's slots). Pure GL 1.1 on the calling thread's current
// context: nothing of SDL, the script, the video stream or audio, so the
// player, the tests and the capture tool drive the same code.
//
// Owns renderState: the GL textures made from the table's slots (created on
// the first frame, deleted by forgetSlotTextures), `fovPhase`,
// `meshDisplayList`, the random numbers of the show and what skipped frames
// leave behind. Only this folder writes it.
//
// A frame: projection and fixed state, the texture creation (first frame) or
// the video refresh of the backdrop's slot, then the layers in this order,
// each by its own time windows: slides, video backdrop, mesh flythrough, late
// overlays, flicker overlays, noise. The mesh flythrough hands the frame's
// time on as t + 1000, and the layers after it test that value. Each layer's
// file holds both its drawing and its skip (what a frame not drawn does to
// the state), from the same windows and constants.
#pragma once

#include <cstdint>

#include "textures/table.h"  // textureSlotCount

// The screen the frames are drawn for; its ratio is the projection's aspect.
struct RenderScreen {
  int32_t width;
  int32_t height;
};

// The min filter a texture object has: GL's initial one, or one a frame set.
enum SkippedFilter : uint8_t { filterInitial = 0, filterLinear, filterNearest };

// What skipped frames leave, by texture object: the slots' textures, and at
// index textureSlotCount the default object (name 0), bound where a slot has
// no texture of its own.
struct SkipCarry {
  int64_t frames;                               // frames skipped since the start
  int32_t bound;                                // object bound last
  SkippedFilter filters[textureSlotCount + 1];  // by object
  bool flythroughDrawn;                         // its pass modes stay in GL
  float lineWidth;                              // the last outline width
  float fovPhase;
};

// Everything the renderer keeps between frames; written by render only.
struct RenderState {
  RenderScreen screen;       // written once at start-up by setRenderScreenSize; read by the projection
  float fovPhase;            // set by the mesh scene; read and reset by the next frame's projection
  int32_t meshDisplayList;   // GL list of the model, -1 until the first scene frame
  bool texturesUploaded;     // true once the first frame created the slots' textures
  uint32_t slotTextures[textureSlotCount];  // GL texture name by slot, 0 for none
  // Slot 0's level 0 as last specified and the slot's pixelsSerial then: an
  // unchanged video picture is not uploaded again.
  int32_t videoWidth, videoHeight;
  uint32_t videoFormat;          // GL_RGB or GL_RGBA
  const uint8_t* videoPixels;
  uint32_t uploadedSerial;
  uint32_t randomState;      // the show's random sequence; advanced by demoRandom only
  uint64_t randomDraws;      // values drawn since the start
  SkipCarry skipped;         // written by the skips, read by applySkippedFrames
};
extern RenderState renderState;

// Hands the renderer the screen size, once at start-up, before the first frame.
void setRenderScreenSize(int32_t width, int32_t height);

// Draws the whole show for demo time t (ms).
void renderFrame(int32_t t);

// Mesh flythrough layer for 84001 <= t <= 108999; returns t + 1000.
int32_t drawMeshScene(int32_t t);

// The show's random numbers: uniform over 0..32767, one never-seeded sequence.
int32_t demoRandom();
constexpr uint32_t demoRandomStart = 1;  // the state of a never-seeded generator

// ---- GL textures of the texture table ----
void createSlotTextures();   // first frame: one texture object per slot 0..lastIndex
void refreshVideoTexture();  // every later frame: slot 0's picture replaced in place
// A picture slot's pixels were replaced after its texture was made: its
// level 0 is given again from them, the texture's parameters and the
// binding kept. Nothing to do before the first frame, or for slot 0 (the
// frame refreshes it when its pixelsSerial moves).
void respecifySlotTexture(int32_t slot);
// The GL texture made from `slot`, 0 before the first frame or for a slot never filled.
uint32_t slotTextureName(int32_t slot);

// ---- the layers of a frame, each a no-op outside its own windows ----
// Each draw has its skip beside it, which leaves the state as the draw would.
void drawSlideLayer(int32_t t);       // the slides, square quad at depth 20
void drawBackdropLayer(int32_t t);    // the backdrop, tinted wide quad at depth 20
void drawLateOverlays(int32_t t);     // the late overlays in the current colour
void drawFlickerOverlays(int32_t t);  // the closing's pictures at a random alpha
void drawNoiseLayer(int32_t t);       // noise quads, then glFlush; from noiseFirstMs on
int32_t noiseQuadCount(int32_t t);    // quads the noise layer draws at t
void skipSlideLayer(int32_t t);
void skipBackdropLayer(int32_t t);
int32_t skipMeshScene(int32_t t);     // returns t + 1000, as drawMeshScene
void skipLateOverlays(int32_t t);
void skipFlickerOverlays(int32_t t);
void skipNoiseLayer(int32_t t);
// What the skips record (skip.cpp): a layer binds `slot`'s texture and, for
// overlay quads, sets its min filter to nearest; the flythrough leaves its
// phase, its outline width and its pass modes.
void skipFrameSetUp();  // the frame's set-up and texture step
void skipBind(int32_t slot, bool setsNearest);
void skipFlythrough(float phase, float lineWidth);

// ---- seeking: frames skipped instead of drawn (skip.cpp) ----
// The show's state as before its first frame: random sequence from its
// start, fovPhase 0, nothing skipped.
void restartShowState();
// Carries the state over a frame at t as drawing it would (random numbers,
// fovPhase, the texture bound last and the min filters the layers set, the
// flythrough's modes), without any GL work: the frame's own order, each
// layer's skip in place of its draw.
void skipFrame(int32_t t);
// Gives the GL context what the skipped frames left, just before the next
// frame is drawn: textures created from the slots' pixels when they are not
// yet, their filters, the texture bound last, the flythrough's modes.
void applySkippedFrames();
// Deletes the GL textures made from the slots; the next frame creates them
// again from the slots' pixels (after new content was loaded). Needs the
// context the textures were made in.
void forgetSlotTextures();

// ---- the browser's GL (web build only, texture_web.cpp) ----
// Texturing there samples black where GL 1.1 turns it off (no texture bound,
// an empty level, a min filter that wants mipmaps); the quads ask before
// drawing and draw untextured instead, as GL 1.1 does.
void noteTextureLevelWeb(unsigned int texture, bool hasPixels);  // each time level 0 is given (or given no pixels)
bool boundTextureSampledWeb();

// Sets the bound texture's min filter. GL 1.1 keeps one for its default
// texture (name 0), which draws nothing; the browser's GL has no default
// texture and warns, so there the call is left out (frame_textures.cpp).
void setBoundMinFilter(int32_t filter);

// The random sequence from its start.
void restartDemoRandom();

// ---- for tests ----
// renderState as at start-up, the screen size kept: no textures, no mesh
// list, fovPhase 0, the random sequence from its start, nothing skipped. GL
// objects are not deleted (a test's context goes with them).
void resetRenderForTests();
uint64_t demoRandomDrawsForTests();  // values drawn since the start or the last reset
