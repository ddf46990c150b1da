// The frame: projection and fixed render state, the texture step and the
// layers in their fixed order; the skipped frame in the same order; and the
// renderer's state.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "common/timeline.h"
#include "render/render.h"

// The renderer's state before its first frame, on an 800 x 600 screen.
static RenderState startingRenderState() {
  RenderState s{};
  s.screen = {800, 600};
  s.meshDisplayList = -1;
  s.videoFormat = GL_RGB;
  s.randomState = demoRandomStart;
  s.skipped.bound = textureSlotCount;  // the default object
  s.skipped.lineWidth = 1;
  return s;
}

RenderState renderState = startingRenderState();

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
  float phase = renderState.fovPhase;
  double fovy = phase != 0 ? baseFovDegrees + fovSwingDegrees * std::sin(phase) : baseFovDegrees;
  double aspect = (double)renderState.screen.width / (double)renderState.screen.height;
  gluPerspective(fovy, aspect, nearPlane, farPlane);
  renderState.fovPhase = 0;

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
#ifndef __EMSCRIPTEN__  // WebGL knows neither hint: each call was an INVALID_ENUM warning
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
#endif
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  // Acts on the texture the previous frame bound last: picture textures are
  // created without parameters and become drawable here or when a layer sets
  // the filter itself.
  setBoundMinFilter(GL_NEAREST);
}

void setRenderScreenSize(int32_t width, int32_t height) { renderState.screen = {width, height}; }

// The flythrough's window; the layers after it see the scene time.
static bool flythroughOn(int32_t t) { return spanHolds(flythroughSpan, t); }

// Draws the show for demo time t: setup, textures, then each layer whose
// window holds the frame's time value.
void renderFrame(int32_t t) {
  setUpFrame();
  if (!renderState.texturesUploaded)
    createSlotTextures();
  else
    refreshVideoTexture();

  drawSlideLayer(t);
  drawBackdropLayer(t);
  // The scene hands the time on as t + 1000; the later layers test that value.
  if (flythroughOn(t)) t = drawMeshScene(t);
  drawLateOverlays(t);
  drawFlickerOverlays(t);
  drawNoiseLayer(t);
}

void skipFrame(int32_t t) {
  skipFrameSetUp();
  skipSlideLayer(t);
  skipBackdropLayer(t);
  if (flythroughOn(t)) t = skipMeshScene(t);
  skipLateOverlays(t);
  skipFlickerOverlays(t);
  skipNoiseLayer(t);
}

void resetRenderForTests() {
  RenderScreen screen = renderState.screen;
  renderState = startingRenderState();
  renderState.screen = screen;
}
