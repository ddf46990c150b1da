// The opening slides (slots 1 to 3, each fading in from black, holding and
// fading out) and the warm-tinted video backdrop (slot 0).
#include <GL/gl.h>

#include "common/timeline.h"
#include "render/quads.h"
#include "render/render.h"
#include "textures/table.h"

static const float slideDepth = 20;

// The backdrop's colour; its windows are the timeline's.
static const float backdropColour[3] = {0.95f, 0.7f, 0.15f};
static const float backdropDepth = 20;
static const int32_t videoSlot = 0;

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

// The square quad of the slide on at t (slot i + 1), in grey h times its picture.
void drawSlideLayer(int32_t t) {
  for (int32_t i = 0; i < slideCount; i++) {
    float h = slideBrightness(i, t);
    if (h < 0) continue;
    glBindTexture(GL_TEXTURE_2D, textureTable.glTextures[i + 1]);
    glColor3f(h, h, h);
    drawScreenQuad(squareQuadHalfWidth, slideDepth);
    return;
  }
}

// The video on the wide quad, tinted warm; its colour stays current for the
// late overlays of the same frame.
void drawBackdropLayer(int32_t t) {
  for (const TimeSpan& window : backdropSpans) {
    if (t < window.firstMs || t > window.lastMs) continue;
    glBindTexture(GL_TEXTURE_2D, textureTable.glTextures[videoSlot]);
    glColor3f(backdropColour[0], backdropColour[1], backdropColour[2]);
    drawScreenQuad(wideQuadHalfWidth, backdropDepth);
    return;
  }
}
