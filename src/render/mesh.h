// mesh: the built-in model (constant data generated at build time by
// tools/meshgen) and its display list (renderState.meshDisplayList), and the
// flythrough's camera shots.
#pragma once

#include <cstdint>

struct MeshTriangle {
  int16_t position0, position1, position2;
  int16_t normal0, normal1, normal2;
};

#ifdef __EMSCRIPTEN__
// The page's player carries the arrays deflated and inflates them at
// start-up (web/packmesh.py writes that source).
extern const float (*const meshPositions)[3];
extern const float (*const meshNormals)[3];
extern const MeshTriangle* const meshTriangles;
#else
extern const float meshPositions[][3];
extern const float meshNormals[][3];
extern const MeshTriangle meshTriangles[];
#endif
extern const int32_t meshPositionCount;
extern const int32_t meshNormalCount;
extern const int32_t meshTriangleCount;

// Clears to `colour` and draws the model from the camera of scene time u: the
// fill pass in `colour`, then the outline pass as black lines. Expects
// texturing off and culling on; leaves the camera on the modelview.
void drawMeshModel(int32_t u, const float colour[3]);

// Compiles the whole model into a new display list and returns its name.
uint32_t buildMeshDisplayList();

// The browser's GL has no display lists and no polygon modes and draws every
// line one pixel wide; the web build draws the same two passes by itself
// (mesh_web.cpp): the front faces filled, then the back faces' edges as
// screen-space quads `lineWidth` pixels wide, depth-tested like lines.
extern bool meshDrawnByHand;  // true in the web build
void drawMeshFillWeb();
void drawMeshOutlinesWeb(float lineWidth);
// gluLookAt's camera with z up, for the GL without a working GLU.
void lookAtByHand(double ex, double ey, double ez, double cx, double cy, double cz);

// One camera shot of the flythrough, for scene times up to lastU
// (inclusive): each coordinate of eye and centre is base + wobble * s.
struct MeshShot {
  int32_t lastU;
  double eye[3], eyeWobble[3];
  double centre[3], centreWobble[3];
};
extern const MeshShot meshShots[8];   // shots 1 to 8, in time order
extern const double meshSpinEye[3];   // shot 9 turns about the vertical through this eye
