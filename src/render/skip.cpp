// Skipping frames: what a frame leaves behind for the next one, carried over
// without drawing it, so that a show can be seeked to any time and still draw
// there what drawing every earlier frame would have drawn.
//
// A drawn frame leaves four things behind: the position of the random
// sequence (the layers draw a fixed count per frame), fovPhase (set by the
// flythrough), the texture it bound last (whose min filter the next frame's
// set-up changes) together with the min filters its layers set, and the
// flythrough's polygon, cull, depth and line modes. Each layer's skip, beside
// its draw, reports its binds and draws here; this file keeps the record
// (renderState.skipped) and hands it to GL before the next drawn frame.
#include <GL/gl.h>

#include "render/render.h"
#include "textures/table.h"

// Texture objects by slot; the default object (name 0) is bound where a slot
// has no texture of its own.
static const int32_t defaultObject = textureSlotCount;

// The last slot with a texture of its own once the first frame made them.
static int32_t lastTexturedSlot() {
  return textureTable.lastIndex < textureSlotCount ? textureTable.lastIndex : textureSlotCount - 1;
}

// The object a layer binds for `slot`: the slot's own texture once created,
// else the default object.
static int32_t objectOf(int32_t slot) {
  return slot == 0 || (slot > 0 && slot <= lastTexturedSlot()) ? slot : defaultObject;
}

void skipBind(int32_t slot, bool setsNearest) {
  SkipCarry& carry = renderState.skipped;
  carry.bound = objectOf(slot);
  if (setsNearest) carry.filters[carry.bound] = filterNearest;
}

void skipFlythrough(float phase, float lineWidth) {
  SkipCarry& carry = renderState.skipped;
  carry.fovPhase = phase;
  carry.flythroughDrawn = true;
  carry.lineWidth = lineWidth;
}

// The first frame creates slot 0 (filtered linearly) and then 1..last, bound
// in that order; every later one binds slot 0 for the video refresh.
void skipFrameSetUp() {
  SkipCarry& carry = renderState.skipped;
  // Set-up: the previous frame's last texture gets the nearest filter.
  carry.filters[carry.bound] = filterNearest;
  carry.fovPhase = 0;
  if (carry.frames == 0) {
    carry.filters[0] = filterLinear;
    carry.bound = lastTexturedSlot() >= 1 ? lastTexturedSlot() : 0;
  } else {
    skipBind(0, false);
  }
  carry.frames++;
}

void restartShowState() {
  renderState.skipped = SkipCarry{};
  renderState.skipped.bound = defaultObject;
  renderState.skipped.lineWidth = 1;
  restartDemoRandom();
  renderState.fovPhase = 0;
}

static void applyFlythroughModes();

// Sets the min filter of the bound texture as a skipped frame left it.
static void applyFilter(SkippedFilter filter) {
  GLint value = filter == filterNearest ? GL_NEAREST : filter == filterLinear ? GL_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  setBoundMinFilter(value);
}

void applySkippedFrames() {
  SkipCarry& carry = renderState.skipped;
  if (carry.frames == 0) {
    // Nothing skipped: the next frame is the first, and creates the textures.
    forgetSlotTextures();
    glBindTexture(GL_TEXTURE_2D, 0);
    setBoundMinFilter(GL_NEAREST_MIPMAP_LINEAR);
    carry.flythroughDrawn = false;
    applyFlythroughModes();
    return;
  }
  if (!renderState.texturesUploaded) createSlotTextures();
  for (int32_t i = 0; i <= lastTexturedSlot() || i == 0; i++) {
    glBindTexture(GL_TEXTURE_2D, renderState.slotTextures[i]);
    applyFilter(carry.filters[i]);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  applyFilter(carry.filters[defaultObject]);
  glBindTexture(GL_TEXTURE_2D, carry.bound == defaultObject ? 0 : renderState.slotTextures[carry.bound]);
  renderState.fovPhase = carry.fovPhase;
  applyFlythroughModes();
}

// The flythrough's pass modes as the skipped frames left them (GL's initial ones without it).
static void applyFlythroughModes() {
  const SkipCarry& carry = renderState.skipped;
  if (carry.flythroughDrawn) {
    glPolygonMode(GL_BACK, GL_LINE);
    glCullFace(GL_FRONT);
    glDepthFunc(GL_LEQUAL);
#ifndef __EMSCRIPTEN__  // WebGL knows neither hint: each call was an INVALID_ENUM warning
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
#endif
    glEnable(GL_LINE_SMOOTH);
  } else {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LESS);
#ifndef __EMSCRIPTEN__  // WebGL knows neither hint: each call was an INVALID_ENUM warning
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
#endif
    glDisable(GL_LINE_SMOOTH);
  }
  glLineWidth(carry.lineWidth);
}
