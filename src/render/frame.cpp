// Placeholder until the frame renderer lands: clears the frame.
#include "render/render.h"

#include <GL/gl.h>
#include <cstdlib>

float fovPhase = 0;
bool texturesUploaded = false;

void renderFrame(int32_t) {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
void drawOverlayQuad(int32_t, float) {}
void drawScreenQuad(float, float) {}
int32_t demoRandom() { return rand() % 32768; }
void resetRenderForTests() { fovPhase = 0; texturesUploaded = false; }
