// The frame: projection and fixed render state, the texture step and the
// layers in their fixed order.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "common/timeline.h"
#include "render/mesh.h"
#include "render/render.h"

float fovPhase = 0;             // written by the mesh scene; read and reset by the next frame's projection
bool texturesUploaded = false;  // written by createSlotTextures on the first frame; read by renderFrame
RenderScreen renderScreen = {800, 600};  // written once at start-up by setRenderScreenSize; read by the projection

// Projection of every frame: the field of view swings by the phase that the
// previous frame (a mesh frame) left behind.
static const double baseFovDegrees = 45;
static const double fovSwingDegrees = 10;
static const double nearPlane = 0.1;
static const double farPlane = 100;

// Projection, modelview, fixed state and clears that every frame starts with.
static void setUpFrame() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  double fovy = fovPhase != 0 ? baseFovDegrees + fovSwingDegrees * std::sin(fovPhase) : baseFovDegrees;
  double aspect = (double)renderScreen.width / (double)renderScreen.height;
  gluPerspective(fovy, aspect, nearPlane, farPlane);
  fovPhase = 0;

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  // Acts on the texture the previous frame bound last: picture textures are
  // created without parameters and become drawable here or when a layer sets
  // the filter itself.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
}

void setRenderScreenSize(int32_t width, int32_t height) { renderScreen = {width, height}; }

// Draws the show for demo time t: setup, textures, then each layer whose
// window holds the frame's time value.
void renderFrame(int32_t t) {
  setUpFrame();
  if (!texturesUploaded)
    createSlotTextures();
  else
    refreshVideoTexture();

  drawSlideLayer(t);
  drawBackdropLayer(t);
  // The scene hands the time on as t + 1000; the later layers test that value.
  if (t >= flythroughSpan.firstMs && t <= flythroughSpan.lastMs) t = drawMeshScene(t);
  drawLateOverlays(t);
  drawFlickerOverlays(t);
  drawNoiseLayer(t);
}

void resetRenderForTests() {
  fovPhase = 0;
  texturesUploaded = false;
  meshDisplayList = -1;
  resetDemoRandomForTests();
}
