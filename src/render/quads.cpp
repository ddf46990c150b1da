// quads: the wide and square screen quads, and a slot's picture on the wide one.
#include "render/quads.h"

#include <GL/gl.h>

#include "render/render.h"

// Half-height of both screen quads.
static const float screenQuadHalfHeight = 8.3f;

// One GL_QUADS at depth `depth` in eye space, corners from top right
// counter-clockwise, so it is front-facing.
void drawScreenQuadSpanning(float halfWidth, float depth, float sLeft, float tTop, float sRight,
                            float tBottom) {
  float w = halfWidth, h = screenQuadHalfHeight;
#ifdef __EMSCRIPTEN__
  // GL 1.1 draws untextured where the bound texture cannot be sampled; the
  // browser's GL would sample black there. Every layer draws its quads with
  // texturing on (the browser's GL cannot say whether it is).
  bool untextured = !boundTextureSampledWeb();
  if (untextured) glDisable(GL_TEXTURE_2D);
#endif
  glBegin(GL_QUADS);
  glTexCoord2f(sRight, tTop);
  glVertex3f(w, h, -depth);
  glTexCoord2f(sLeft, tTop);
  glVertex3f(-w, h, -depth);
  glTexCoord2f(sLeft, tBottom);
  glVertex3f(-w, -h, -depth);
  glTexCoord2f(sRight, tBottom);
  glVertex3f(w, -h, -depth);
  glEnd();
#ifdef __EMSCRIPTEN__
  if (untextured) glEnable(GL_TEXTURE_2D);
#endif
}

// The picture once across the quad, upright and unmirrored.
void drawScreenQuad(float halfWidth, float depth) { drawScreenQuadSpanning(halfWidth, depth, 0, 0, 1, 1); }

// The slot's picture on the wide quad in the current colour.
void drawOverlayQuad(int32_t slot, float depth) {
  glBindTexture(GL_TEXTURE_2D, slotTextureName(slot));
  setBoundMinFilter(GL_NEAREST);
  drawScreenQuad(wideQuadHalfWidth, depth);
}
