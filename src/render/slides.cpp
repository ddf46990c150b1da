// The opening slides (slots 1 to 3, each fading in from black, holding and
// fading out) and the warm-tinted video backdrop (slot 0).
#include <GL/gl.h>

#include "render/render.h"
#include "textures/textures.h"

// How a slide's brightness h runs over one row of the schedule.
enum SlideRamp { FadeIn, Hold, FadeOut };

// One row of the slide schedule, inclusive in t.
struct SlideRow {
  int32_t first;
  int32_t last;
  int32_t slot;
  SlideRamp ramp;  // FadeIn: (t - first) / 3000; FadeOut: 1 - (t - first) / 3000
};

// Three slides 8500 ms apart; the gaps between the rows are black pauses.
static const SlideRow slideSchedule[] = {
    {3000, 5999, 1, FadeIn},   {6000, 7499, 1, Hold},   {7500, 10499, 1, FadeOut},
    {11500, 14499, 2, FadeIn}, {14500, 15999, 2, Hold}, {16000, 18999, 2, FadeOut},
    {20000, 22999, 3, FadeIn}, {23000, 24499, 3, Hold}, {24500, 27499, 3, FadeOut},
};
static const float slideFadeMs = 3000;
static const float slideDepth = 20;

// Backdrop windows, inclusive in t, and its colour.
struct TimeWindow {
  int32_t first;
  int32_t last;
};
static const TimeWindow backdropWindows[] = {{28001, 84999}, {110001, 155999}};
static const float backdropColour[3] = {0.95f, 0.7f, 0.15f};
static const float backdropDepth = 20;
static const int32_t videoSlot = 0;

// The square quad of the slide on at t, in grey h times its picture.
void drawSlideLayer(int32_t t) {
  for (const SlideRow& row : slideSchedule) {
    if (t < row.first || t > row.last) continue;
    float ramp = (float)(t - row.first) / slideFadeMs;
    float h = row.ramp == FadeIn ? ramp : row.ramp == Hold ? 1.0f : 1.0f - ramp;
    glBindTexture(GL_TEXTURE_2D, textureTable.glTextures[row.slot]);
    glColor3f(h, h, h);
    drawScreenQuad(squareQuadHalfWidth, slideDepth);
    return;
  }
}

// The video on the wide quad, tinted warm; its colour stays current for the
// late overlays of the same frame.
void drawBackdropLayer(int32_t t) {
  for (const TimeWindow& window : backdropWindows) {
    if (t < window.first || t > window.last) continue;
    glBindTexture(GL_TEXTURE_2D, textureTable.glTextures[videoSlot]);
    glColor3f(backdropColour[0], backdropColour[1], backdropColour[2]);
    drawScreenQuad(wideQuadHalfWidth, backdropDepth);
    return;
  }
}
