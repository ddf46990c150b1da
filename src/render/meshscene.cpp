// meshscene: the camera flight through the built-in model (layer 3 of the
// frame, in flythroughSpan): the model filled in the ground colour and
// outlined in black from its back faces, nine camera shots, seven captions;
// and what a skipped frame of it leaves (fovPhase, the outline width's
// random draw, the pass modes, the captions' binds), by the same formulas.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>

#include "common/timeline.h"
#include "render/mesh.h"
#include "render/quads.h"
#include "render/render.h"

static const float warmColour[3] = {0.95f, 0.75f, 0.5f};

// Scene-time marks of the ground's fade (u, inclusive), from the timeline:
// k = (u - fadeInFrom) / 1500 up to the hold, 1 while it holds,
// k = (fadeOutTo - u) / 1500 in the fade-out, 0 from blackFrom on.
static const int32_t fadeInFrom = flythroughFadeInMs + flythroughLeadMs;
static const int32_t holdFrom = flythroughHoldMs + flythroughLeadMs;
static const int32_t fadeOutFrom = flythroughFadeOutMs + flythroughLeadMs;
static const int32_t blackFrom = flythroughBlackMs + flythroughLeadMs;
static const int32_t fadeOutTo = blackFrom - 1;
static const float fadeSpan = (float)(holdFrom - fadeInFrom);

// A shot's last scene time, from the timeline.
static constexpr int32_t shotLastU(int32_t i) { return flythroughShotLastMs[i] + flythroughLeadMs; }

// Eyes lie in the lanes above the channel: shots 1, 2, 4 and 8 along x,
// shots 3, 5, 6 and 7 along y. Coordinates are base + wobble * s.
const MeshShot meshShots[8] = {
    {shotLastU(0), {5, -1, 0}, {0, 0, 1}, {10, 3, 0}, {0, 0, 0}},
    {shotLastU(1), {20, 0, 0}, {0, 1, 0}, {10, 3, 0}, {0, 0, 0}},
    {shotLastU(2), {0, 5, 0}, {1, 0, 0}, {4, 9, 0}, {0, 0, 0}},
    {shotLastU(3), {-20, 0, 0}, {0, 1, 0}, {-15, 0, 0}, {0, 0, 0}},
    {shotLastU(4), {0, -20, 0}, {0, 0, 1}, {4, -15, 0}, {0, 0, 0}},
    {shotLastU(5), {0, -2, 0}, {0, 0, 1}, {2, 0, 0}, {0, 1, 0}},
    {shotLastU(6), {0, 5, 0}, {1, 0, -1}, {3, 9, 0}, {0, 0, 0}},
    {shotLastU(7), {-20, 0, 0}, {0, 1, 0}, {-15, 0, 0}, {0, 1, -1}},
};
// Shot 9 (from 109000): a spin at the crossing, u / 6 degrees about z.
const double meshSpinEye[3] = {0, 0, 0.5};
static const double spinCentre[3] = {1, 0, 0.5};
static const float spinDivisor = 6;

// The field of view swings on the next frame by the phase this one leaves:
// one radian per fovPhaseStepMs from the ground's fade-in.
static const float fovPhaseStepMs = 100;
static float fovPhaseAt(int32_t t) { return (float)(t - flythroughFadeInMs) / fovPhaseStepMs; }
// The outline's width, from one random draw a frame: 0 up to about 3.3.
static const float outlineWidthScale = 10000;
static float outlineWidth(int32_t r) { return (float)r / outlineWidthScale; }

// Captions: the timeline's cues in scene time, and their depths.
static const float captionDepths[7] = {16, 16, 16, 16, 16, 18, 18};
static const float captionFadeSpan = 1000;
static const float captionPeak = 3;  // full alpha divided by this at the centre

// The ground and fill colour for scene time u: warmColour faded by k.
static void sceneColour(int32_t u, float colour[3]) {
  for (int i = 0; i < 3; i++) {
    if (u < holdFrom) colour[i] = warmColour[i] * (float)(u - fadeInFrom) / fadeSpan;
    else if (u < fadeOutFrom) colour[i] = warmColour[i];
    else if (u < blackFrom) colour[i] = warmColour[i] * (float)(fadeOutTo - u) / fadeSpan;
    else colour[i] = 0;
  }
}

// Multiplies the modelview by a camera at `eye` looking at `centre`, z up.
// The browser's GLU leaves the matrix as it was, so the model drawn by hand
// comes with a camera of its own.
static void lookAt(double ex, double ey, double ez, double cx, double cy, double cz) {
  if (meshDrawnByHand) {
    lookAtByHand(ex, ey, ez, cx, cy, cz);
    return;
  }
#ifndef __EMSCRIPTEN__
  gluLookAt(ex, ey, ez, cx, cy, cz, 0, 0, 1);
#endif
}

// Multiplies the modelview by the camera of the shot that holds u.
static void placeCamera(int32_t u) {
  for (const MeshShot& shot : meshShots) {
    if (u > shot.lastU) continue;
    double s = std::sin((double)renderState.fovPhase);
    double e[3], c[3];
    for (int i = 0; i < 3; i++) {
      e[i] = shot.eye[i] + shot.eyeWobble[i] * s;
      c[i] = shot.centre[i] + shot.centreWobble[i] * s;
    }
    lookAt(e[0], e[1], e[2], c[0], c[1], c[2]);
    return;
  }
  lookAt(meshSpinEye[0], meshSpinEye[1], meshSpinEye[2], spinCentre[0], spinCentre[1], spinCentre[2]);
  glRotatef((float)u / spinDivisor, 0, 0, 1);
}

// True when caption c is on at scene time u.
static bool captionOn(const CaptionCue& c, int32_t u) {
  return spanHolds({c.span.firstMs + flythroughLeadMs, c.span.lastMs + flythroughLeadMs}, u);
}

// Draws the caption whose window holds u, faded towards its window's edges.
static void drawCaption(int32_t u) {
  for (int32_t i = 0; i < 7; i++) {
    const CaptionCue& c = captionCues[i];
    if (!captionOn(c, u)) continue;
    int32_t centre = c.middleMs + flythroughLeadMs;
    float alpha = (1 - (float)std::abs(centre - u) / captionFadeSpan) / captionPeak;
    glColor4f(1, 1, 1, alpha);
    drawOverlayQuad(c.slot, captionDepths[i]);
  }
}

// The model's display list, compiled on first use (native GL only: the
// browser's GL has no display lists and draws the model by hand).
static void callMeshList() {
#ifndef __EMSCRIPTEN__
  int32_t& list = renderState.meshDisplayList;
  if (list == -1) list = (int32_t)buildMeshDisplayList();
  glCallList(list);
#endif
}

void drawMeshModel(int32_t u, const float colour[3]) {
  glClearColor(colour[0], colour[1], colour[2], 1);
  glColor4f(colour[0], colour[1], colour[2], 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Fill pass: front faces in the ground colour, writing depth.
  glPolygonMode(GL_BACK, GL_FILL);
  glCullFace(GL_BACK);
  glDepthFunc(GL_LESS);
#ifndef __EMSCRIPTEN__  // the browser's GL always shades smoothly, and warns at the call
  glShadeModel(GL_SMOOTH);
#endif
  glEnable(GL_DEPTH_TEST);
  placeCamera(u);
  if (meshDrawnByHand) drawMeshFillWeb();
  else callMeshList();
  // Outline pass: back faces as black lines, seen only where no front face
  // lies before them, which is along the silhouettes.
  float lineWidth = outlineWidth(demoRandom());
  if (!meshDrawnByHand) {
    glPolygonMode(GL_BACK, GL_LINE);
    glLineWidth(lineWidth);
  }
  glCullFace(GL_FRONT);
  glDepthFunc(GL_LEQUAL);
  glColor4f(0, 0, 0, 1);
  if (meshDrawnByHand) drawMeshOutlinesWeb(lineWidth);
  else callMeshList();
}

// Draws the scene for frame time t and returns the frame's time value from
// here on, t + 1000. Sets fovPhase for the next frame's projection.
int32_t drawMeshScene(int32_t t) {
  int32_t u = t + flythroughLeadMs;
  renderState.fovPhase = fovPhaseAt(t);
  glDisable(GL_TEXTURE_2D);
#ifndef __EMSCRIPTEN__  // WebGL knows neither hint: each call was an INVALID_ENUM warning
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
#endif
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_CULL_FACE);
  float colour[3];
  sceneColour(u, colour);
  drawMeshModel(u, colour);
  // Back to screen space for the captions and the later layers.
  glLoadIdentity();
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  drawCaption(u);
  return u;
}

int32_t skipMeshScene(int32_t t) {
  int32_t u = t + flythroughLeadMs;
  skipFlythrough(fovPhaseAt(t), outlineWidth(demoRandom()));
  for (const CaptionCue& c : captionCues)
    if (captionOn(c, u)) skipBind(c.slot, true);
  return u;
}
