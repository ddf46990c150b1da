// The late layers of a frame: the four late overlays, the flicker overlays of
// the closing part and the noise layer, which ends the frame with glFlush.
// They test the frame's time value after the mesh scene raised it. Beside
// each layer's drawing stands what a skipped frame does in its place: the
// same binds and filters, the same random draws.
#include <GL/gl.h>

#include <cstdint>

#include "common/timeline.h"
#include "render/quads.h"
#include "render/render.h"

// The late overlays are about a second each over the backdrop, with no
// colour of their own, so the backdrop's tint stays on them; the flicker
// overlays run back to back to the end of the show. Windows: the timeline's.
static const float flickerBaseAlpha = 0.5f;
static const float flickerAlphaScale = 60000;  // r / 60000 on top: 0.5 up to about 1.046

static const float overlayDepth = 18;

// The noise layer: from noiseFirstMs on, one quad per frame except in the
// two bursts, where the count falls from 99 to 0 by one every 20 ms:
// count = (burst's last + 1 - t) / 20.
static const int32_t noiseBurstStepMs = 20;
static const int32_t noiseRandomsPerQuad = 4;  // top, bottom, left, right
static const float noiseDepth = 17;
static const float noiseShiftScale = 32000;  // random texture shift r / 32000: 0 up to about 1.024

static const int32_t lateOverlayCount = 4;
static const int32_t flickerCount = 5;

// The late overlay whose window holds t, in the current colour.
void drawLateOverlays(int32_t t) {
  for (int32_t i = 0; i < lateOverlayCount; i++)
    if (spanHolds(lateOverlaySpans[i], t)) drawOverlayQuad(slotOf(roleLateOverlay, i + 1), overlayDepth);
}

void skipLateOverlays(int32_t t) {
  for (int32_t i = 0; i < lateOverlayCount; i++)
    if (spanHolds(lateOverlaySpans[i], t)) skipBind(slotOf(roleLateOverlay, i + 1), true);
}

// The flicker overlay whose window holds t, at a fresh random alpha.
void drawFlickerOverlays(int32_t t) {
  for (int32_t i = 0; i < flickerCount; i++) {
    if (!spanHolds(flickerSpans[i], t)) continue;
    int32_t r = demoRandom();
    glColor4f(1, 1, 1, flickerBaseAlpha + (float)r / flickerAlphaScale);
    drawOverlayQuad(slotOf(roleClosing, i + 1), overlayDepth);
  }
}

void skipFlickerOverlays(int32_t t) {
  for (int32_t i = 0; i < flickerCount; i++) {
    if (!spanHolds(flickerSpans[i], t)) continue;
    demoRandom();
    skipBind(slotOf(roleClosing, i + 1), true);
  }
}

// Quads of the noise layer at t (0 before the layer starts).
int32_t noiseQuadCount(int32_t t) {
  if (t < noiseFirstMs) return 0;
  for (const TimeSpan& burst : noiseBurstSpans)
    if (spanHolds(burst, t)) return (burst.lastMs + 1 - t) / noiseBurstStepMs;
  return 1;
}

// One full-screen quad of the repeating noise texture, shifted and stretched
// at random: noiseRandomsPerQuad values, top, bottom, left, right.
static void drawNoiseQuad() {
  int32_t r1 = demoRandom();
  int32_t r2 = demoRandom();
  int32_t r3 = demoRandom();
  int32_t r4 = demoRandom();
  float top = -(float)r1 / noiseShiftScale;
  float bottom = 1 + (float)r2 / noiseShiftScale;
  float left = -(float)r3 / noiseShiftScale;
  float right = 1 + (float)r4 / noiseShiftScale;
  drawScreenQuadSpanning(wideQuadHalfWidth, noiseDepth, left, top, right, bottom);
}

// The noise quads over everything, then glFlush; nothing up to 30000.
void drawNoiseLayer(int32_t t) {
  if (t < noiseFirstMs) return;
  glBindTexture(GL_TEXTURE_2D, slotTextureName(noiseSlot));
  setBoundMinFilter(GL_NEAREST);
  glColor4f(1, 1, 1, 1);
  int32_t count = noiseQuadCount(t);
  for (int32_t i = 0; i < count; i++) drawNoiseQuad();
  glFlush();
}

void skipNoiseLayer(int32_t t) {
  if (t < noiseFirstMs) return;
  skipBind(noiseSlot, true);
  for (int32_t i = noiseQuadCount(t) * noiseRandomsPerQuad; i > 0; i--) demoRandom();
}
