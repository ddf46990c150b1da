// Skipping frames: what a frame leaves behind for the next one, carried over
// without drawing it, so that a show can be seeked to any time and still draw
// there what drawing every earlier frame would have drawn.
//
// A drawn frame leaves four things behind: the position of the random
// sequence (the layers draw a fixed count per frame), fovPhase (set by the
// flythrough), the texture it bound last (whose min filter the next frame's
// set-up changes) together with the min filters its layers set, and the
// flythrough's polygon, cull, depth and line modes. skipFrame follows the
// layers' binds and draws by their windows in the timeline; the layers
// themselves are the reference, and the fast-path tests hold the two together.
#include <GL/gl.h>

#include "common/timeline.h"
#include "render/render.h"
#include "textures/table.h"

// The min filter a texture object has: GL's initial one, or one a frame set.
enum SkippedFilter : uint8_t { filterInitial = 0, filterLinear, filterNearest };

// Texture objects by slot; the default object (name 0) is bound where a slot
// has no texture of its own.
static const int32_t defaultObject = textureSlotCount;

// What the skipped frames leave; written by skipFrame, read by applySkippedFrames.
struct SkipCarry {
  int64_t frames;                               // frames skipped since the start
  int32_t bound;                                // object bound last: a slot or defaultObject
  SkippedFilter filters[textureSlotCount + 1];  // by object
  bool flythroughDrawn;                         // its pass modes stay in GL
  float lineWidth;                              // the last outline width
  float fovPhase;
};
static SkipCarry carry;

// The object a layer binds for `slot`: the slot's own texture once created,
// else the default object.
static int32_t objectOf(int32_t slot) {
  int32_t last = textureTable.lastIndex < textureSlotCount ? textureTable.lastIndex : textureSlotCount - 1;
  return slot == 0 || (slot > 0 && slot <= last) ? slot : defaultObject;
}

// A layer binds `slot`'s texture and, for overlay quads, sets its min filter.
static void bindSlot(int32_t slot, bool setsNearest) {
  carry.bound = objectOf(slot);
  if (setsNearest) carry.filters[carry.bound] = filterNearest;
}

// The first frame creates slot 0 (filtered linearly) and then 1..last, bound in that order.
static void createTextures() {
  carry.filters[0] = filterLinear;
  int32_t last = textureTable.lastIndex < textureSlotCount ? textureTable.lastIndex : textureSlotCount - 1;
  carry.bound = last >= 1 ? last : 0;
}

// The slide (slot 1..3) shown at t, or 0.
static int32_t slideSlotAt(int32_t t) {
  for (int32_t i = 0; i < slideCount; i++) {
    int32_t first = slideStartsMs[i], last = first + 2 * slideFadeMs + slideHoldMs - 1;
    if (t >= first && t <= last) return i + 1;
  }
  return 0;
}

static bool within(const TimeSpan& span, int32_t t) { return t >= span.firstMs && t <= span.lastMs; }

void restartShowState() {
  carry = SkipCarry{};
  carry.bound = defaultObject;
  carry.lineWidth = 1;
  restartDemoRandom();
  fovPhase = 0;
}

void skipFrame(int32_t t) {
  // Set-up: the previous frame's last texture gets the nearest filter.
  carry.filters[carry.bound] = filterNearest;
  carry.fovPhase = 0;
  if (carry.frames == 0) createTextures();
  else bindSlot(0, false);  // the video refresh
  int32_t slide = slideSlotAt(t);
  if (slide) bindSlot(slide, false);
  for (const TimeSpan& span : backdropSpans)
    if (within(span, t)) bindSlot(0, false);
  if (within(flythroughSpan, t)) {
    carry.fovPhase = (float)(t - flythroughFadeInMs) / 100;
    carry.flythroughDrawn = true;
    carry.lineWidth = (float)demoRandom() / 10000;
    for (const CaptionCue& cue : captionCues)
      if (within(cue.span, t)) bindSlot(cue.slot, true);
    t += flythroughLeadMs;  // the later layers see the scene time
  }
  for (int32_t i = 0; i < 4; i++)
    if (within(lateOverlaySpans[i], t)) bindSlot(12 + i, true);
  for (int32_t i = 0; i < 5; i++) {
    if (!within(flickerSpans[i], t)) continue;
    demoRandom();
    bindSlot(16 + i, true);
  }
  if (t >= noiseFirstMs) {
    bindSlot(4, true);
    for (int32_t i = noiseQuadCount(t) * 4; i > 0; i--) demoRandom();
  }
  carry.frames++;
}

static void applyFlythroughModes();

// Sets the min filter of the bound texture as a skipped frame left it.
static void applyFilter(SkippedFilter filter) {
  GLint value = filter == filterNearest ? GL_NEAREST : filter == filterLinear ? GL_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, value);
}

void applySkippedFrames() {
  if (carry.frames == 0) {
    // Nothing skipped: the next frame is the first, and creates the textures.
    forgetSlotTextures();
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
    carry.flythroughDrawn = false;
    applyFlythroughModes();
    return;
  }
  if (!texturesUploaded) createSlotTextures();
  int32_t last = textureTable.lastIndex < textureSlotCount ? textureTable.lastIndex : textureSlotCount - 1;
  for (int32_t i = 0; i <= last || i == 0; i++) {
    glBindTexture(GL_TEXTURE_2D, textureTable.glTextures[i]);
    applyFilter(carry.filters[i]);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  applyFilter(carry.filters[defaultObject]);
  glBindTexture(GL_TEXTURE_2D, carry.bound == defaultObject ? 0 : textureTable.glTextures[carry.bound]);
  fovPhase = carry.fovPhase;
  applyFlythroughModes();
}

// The flythrough's pass modes as the skipped frames left them (GL's initial ones without it).
static void applyFlythroughModes() {
  if (carry.flythroughDrawn) {
    glPolygonMode(GL_BACK, GL_LINE);
    glCullFace(GL_FRONT);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_LINE_SMOOTH);
  } else {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LESS);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    glDisable(GL_LINE_SMOOTH);
  }
  glLineWidth(carry.lineWidth);
}

void forgetSlotTextures() {
  for (int32_t i = 0; i < textureSlotCount; i++) {
    if (textureTable.glTextures[i]) glDeleteTextures(1, &textureTable.glTextures[i]);
    textureTable.glTextures[i] = 0;
  }
  texturesUploaded = false;
}
