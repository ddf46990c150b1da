// The opening slides (each fading in from black, holding and fading out) and
// the warm-tinted video backdrop: each layer's drawing, and what a skipped
// frame does in its place (it binds the same texture), by the same windows.
#include <GL/gl.h>

#include "common/timeline.h"
#include "render/quads.h"
#include "render/render.h"

static const float slideDepth = 20;

// The backdrop's colour; its windows are the timeline's.
static const float backdropColour[3] = {0.95f, 0.7f, 0.15f};
static const float backdropDepth = 20;

// Brightness of slide i at t: rising over its fade-in, 1 while it holds,
// falling over its fade-out; -1 outside the slide (a black pause).
static float slideBrightness(int32_t i, int32_t t) {
  int32_t fadeInFirst = slideStartsMs[i];
  int32_t holdFirst = fadeInFirst + slideFadeMs;
  int32_t fadeOutFirst = holdFirst + slideHoldMs;
  int32_t fadeOutLast = fadeOutFirst + slideFadeMs - 1;
  if (t < fadeInFirst || t > fadeOutLast) return -1;
  if (t < holdFirst) return (float)(t - fadeInFirst) / (float)slideFadeMs;
  if (t < fadeOutFirst) return 1.0f;
  return 1.0f - (float)(t - fadeOutFirst) / (float)slideFadeMs;
}

// The slide on at t (0 to 2), or -1 in the black pauses.
static int32_t slideAt(int32_t t) {
  for (int32_t i = 0; i < slideCount; i++)
    if (slideBrightness(i, t) >= 0) return i;
  return -1;
}

static int32_t slideSlot(int32_t i) { return slotOf(roleSlide, i + 1); }

// The square quad of the slide on at t, in grey h times its picture.
void drawSlideLayer(int32_t t) {
  int32_t i = slideAt(t);
  if (i < 0) return;
  float h = slideBrightness(i, t);
  glBindTexture(GL_TEXTURE_2D, slotTextureName(slideSlot(i)));
  glColor3f(h, h, h);
  drawScreenQuad(squareQuadHalfWidth, slideDepth);
}

void skipSlideLayer(int32_t t) {
  int32_t i = slideAt(t);
  if (i >= 0) skipBind(slideSlot(i), false);
}

static bool backdropOn(int32_t t) {
  for (const TimeSpan& window : backdropSpans)
    if (spanHolds(window, t)) return true;
  return false;
}

// The video on the wide quad, tinted warm; its colour stays current for the
// late overlays of the same frame.
void drawBackdropLayer(int32_t t) {
  if (!backdropOn(t)) return;
  glBindTexture(GL_TEXTURE_2D, slotTextureName(backdropSlot));
  glColor3f(backdropColour[0], backdropColour[1], backdropColour[2]);
  drawScreenQuad(wideQuadHalfWidth, backdropDepth);
}

void skipBackdropLayer(int32_t t) {
  if (backdropOn(t)) skipBind(backdropSlot, false);
}
