// The time in the picture's corner, for full screen where no title shows:
// a 3 x 5 pixel font of the characters a time needs, drawn as quads.
#include <GL/gl.h>

#include <cstring>

#include "preview.h"
#include "common/timetext.h"

// Rows top to bottom, three bits each (4 = left column).
struct Glyph {
  char c;
  uint8_t rows[5];
};
static const Glyph glyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {':', {0, 2, 0, 2, 0}}, {'.', {0, 0, 0, 0, 2}},
    {'-', {0, 0, 7, 0, 0}}, {'|', {5, 5, 5, 5, 5}},  // '|' is the pause sign
};

static const uint8_t* glyphRows(char c) {
  for (const Glyph& g : glyphs)
    if (g.c == c) return g.rows;
  return nullptr;
}

static void fillBox(float x0, float y0, float x1, float y1) {
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
}

void drawTimeOverlay(int32_t width, int32_t height, int32_t t, bool paused) {
  char text[40];
  formatTimeMs(t, text, sizeof text);
  if (paused) strncat(text, " |", sizeof text - strlen(text) - 1);
  int32_t scale = height / 120 > 1 ? height / 120 : 1;  // about a fortieth of the height per letter
  float pad = (float)scale, advance = 4.0f * scale, top = (float)height - pad;
  float boxWidth = strlen(text) * advance + pad, boxHeight = 5.0f * scale + 2 * pad;

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  glBegin(GL_QUADS);
  glColor4f(0, 0, 0, 0.6f);
  fillBox(0, (float)height - boxHeight, boxWidth + pad, (float)height);
  glColor4f(1, 1, 1, 1);
  float x = 2 * pad;
  for (const char* p = text; *p; p++, x += advance) {
    const uint8_t* rows = glyphRows(*p);
    for (int row = 0; rows && row < 5; row++)
      for (int column = 0; column < 3; column++)
        if (rows[row] & (4 >> column)) {
          float px = x + column * scale, py = top - pad - (row + 1) * scale;
          fillBox(px, py, px + scale, py + scale);
        }
  }
  glEnd();

  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}
