// mesh_web: the model's two passes for the browser's GL, which has no display
// lists, ignores glPolygonMode and draws lines one pixel wide. The fill pass
// draws the triangles from one vertex array; the outline pass finds the back
// faces itself and draws each of their edges as a quad of the line's width
// in window space, at the depths of the edge's ends, so the depth test
// leaves the same silhouettes a wide line would. Lighting is off in the
// scene, so the model's normals change nothing and are not sent.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/mesh.h"
#include "render/render.h"

#ifdef __EMSCRIPTEN__
bool meshDrawnByHand = true;
#else
bool meshDrawnByHand = false;  // the native tests draw both ways and compare
#endif

static std::vector<float> fillCorners;   // three corners a triangle, made on the first frame
// A corner of an outline's triangles: window position and depth, and black
// with the line's coverage as alpha, interleaved as the browser's GL copies
// them fastest.
struct OutlineCorner {
  float x, y, z;
  uint8_t rgba[4];
};
static std::vector<OutlineCorner> outlineCorners;  // eight corners an edge, remade every frame
static const size_t cornersPerEdge = 8;
// The three strips' six triangles of each edge of a batch, by corner.
static const size_t edgesPerBatch = 4000;  // 512 KiB of corners, indices in 16 bits
static std::vector<uint16_t> batchIndices;
static std::vector<float> eyePositions;  // the model's positions in eye space, every frame

void drawMeshFillWeb() {
  if (fillCorners.empty()) {
    fillCorners.reserve((size_t)meshTriangleCount * 9);
    for (int32_t i = 0; i < meshTriangleCount; i++) {
      const MeshTriangle& t = meshTriangles[i];
      for (int16_t p : {t.position0, t.position1, t.position2})
        fillCorners.insert(fillCorners.end(), meshPositions[p], meshPositions[p] + 3);
    }
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, fillCorners.data());
  glDrawArrays(GL_TRIANGLES, 0, meshTriangleCount * 3);
  glDisableClientState(GL_VERTEX_ARRAY);
}

static void normalise(float v[3]) {
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0) return;
  for (int i = 0; i < 3; i++) v[i] /= length;
}

static void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The camera's rotation (rows: side, up, backward) and then its position.
void lookAtByHand(double ex, double ey, double ez, double cx, double cy, double cz) {
  float forward[3] = {(float)(cx - ex), (float)(cy - ey), (float)(cz - ez)}, up[3] = {0, 0, 1}, side[3];
  normalise(forward);
  cross(forward, up, side);
  normalise(side);
  cross(side, forward, up);
  const float m[16] = {side[0], up[0], -forward[0], 0, side[1], up[1], -forward[1], 0,
                       side[2], up[2], -forward[2], 0, 0,       0,     0,           1};
  glMultMatrixf(m);
  glTranslated(-ex, -ey, -ez);
}

// A point of an edge in window coordinates: x, y in pixels, depth 0..1.
struct WindowPoint {
  float x, y, depth;
};

static void transform(const float m[16], const float v[4], float out[4]) {
  for (int r = 0; r < 4; r++) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

// Cuts the window segment a-b to 0..w, 0..h (Liang and Barsky's way); the
// depth runs linearly along a projected segment. False when none is left.
static bool clipToWindow(WindowPoint* a, WindowPoint* b, float w, float h) {
  float dx = b->x - a->x, dy = b->y - a->y, t0 = 0, t1 = 1;
  const float p[4] = {-dx, dx, -dy, dy}, q[4] = {a->x, w - a->x, a->y, h - a->y};
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    float r = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
  }
  if (t0 > t1) return false;
  WindowPoint from = *a;
  float dz = b->depth - from.depth;
  *a = {from.x + t0 * dx, from.y + t0 * dy, from.depth + t0 * dz};
  *b = {from.x + t1 * dx, from.y + t1 * dy, from.depth + t1 * dz};
  return true;
}

// Projects the eye-space segment a-b, clipped at the near plane and then to
// the window; false when nothing of it is in view. GL clips a back face to
// the view before it draws its edges as lines, and a wide line keeps its
// ends' depths out to its corners, half a pixel past the ends: cut where the
// window cuts it, that half pixel's shift of the depth along the line is the
// same as GL's, which decides which pixels of a line lying on a face show.
static bool projectEdge(const float projection[16], const float* a, const float* b, WindowPoint* pa,
                        WindowPoint* pb) {
  float ea[4] = {a[0], a[1], a[2], 1}, eb[4] = {b[0], b[1], b[2], 1};
  float ca[4], cb[4];
  transform(projection, ea, ca);
  transform(projection, eb, cb);
  // Inside the near plane where z + w >= 0 in clip space.
  float da = ca[2] + ca[3], db = cb[2] + cb[3];
  if (da < 0 && db < 0) return false;
  if (da < 0 || db < 0) {
    float s = da / (da - db);  // where the segment meets the plane
    float* moved = da < 0 ? ca : cb;
    for (int i = 0; i < 4; i++) moved[i] = ca[i] + (cb[i] - ca[i]) * s;
  }
  if (ca[3] <= 0 || cb[3] <= 0) return false;
  float w = (float)renderState.screen.width, h = (float)renderState.screen.height;
  *pa = {(ca[0] / ca[3] * 0.5f + 0.5f) * w, (ca[1] / ca[3] * 0.5f + 0.5f) * h, ca[2] / ca[3] * 0.5f + 0.5f};
  *pb = {(cb[0] / cb[3] * 0.5f + 0.5f) * w, (cb[1] / cb[3] * 0.5f + 0.5f) * h, cb[2] / cb[3] * 0.5f + 0.5f};
  return clipToWindow(pa, pb, w, h);
}

// A line along a crease lies at the very depth of the faces beside it; GL's
// rasteriser gives the line and the faces the same depths there but for
// rounding, so which of such lines show is nearly chance, and our own
// projection matches it only nearly. The quads come this much nearer (about
// two steps of a 24-bit depth buffer): measured against the native player's
// stills over the flythrough, nearer finds lines it does not draw (the
// floor's long edges dotted), farther loses its silhouettes.
static const float outlineDepthBias = 1e-7f;

// A smoothed wide line as GL draws it: full coverage up to half a pixel
// inside its edges, falling to none half a pixel outside them (and as much
// beyond its ends), blended by that coverage. Three strips across the
// segment, their outer corners transparent. The ortho projection below maps
// z = 1 - 2 * depth back to the window depth.
static void addEdgeQuad(const WindowPoint& a, const WindowPoint& b, float width) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float length = std::sqrt(dx * dx + dy * dy);
  if (length < 1e-6f) return;
  float ux = dx / length, uy = dy / length;  // along the segment
  float nx = -uy, ny = ux;                   // across it
  float za = 1 - 2 * (a.depth - outlineDepthBias), zb = 1 - 2 * (b.depth - outlineDepthBias);
  const float across[4] = {-width / 2 - 0.5f, -width / 2 + 0.5f, width / 2 - 0.5f, width / 2 + 0.5f};
  const uint8_t alpha[4] = {0, 255, 255, 0};
  // Across the segment from one side to the other, a's end then b's.
  for (int k = 0; k < 4; k++) {
    float o = across[k];
    outlineCorners.push_back({a.x - ux * 0.5f + nx * o, a.y - uy * 0.5f + ny * o, za, {0, 0, 0, alpha[k]}});
    outlineCorners.push_back({b.x + ux * 0.5f + nx * o, b.y + uy * 0.5f + ny * o, zb, {0, 0, 0, alpha[k]}});
  }
}

void drawMeshOutlinesWeb(float lineWidth) {
  float modelview[16], projection[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  eyePositions.resize((size_t)meshPositionCount * 3);
  for (int32_t i = 0; i < meshPositionCount; i++) {
    float p[4] = {meshPositions[i][0], meshPositions[i][1], meshPositions[i][2], 1}, e[4];
    transform(modelview, p, e);
    std::copy(e, e + 3, &eyePositions[(size_t)i * 3]);
  }
  // GL refuses widths of 0 and draws narrower ones at least a pixel wide.
  float width = std::max(lineWidth, 1.0f);
  outlineCorners.clear();
  for (int32_t i = 0; i < meshTriangleCount; i++) {
    const MeshTriangle& t = meshTriangles[i];
    const float* v[3] = {&eyePositions[(size_t)t.position0 * 3], &eyePositions[(size_t)t.position1 * 3],
                         &eyePositions[(size_t)t.position2 * 3]};
    // Counter-clockwise corners face the eye; a back face's normal points away.
    float u1[3], u2[3];
    for (int k = 0; k < 3; k++) u1[k] = v[1][k] - v[0][k], u2[k] = v[2][k] - v[0][k];
    float n[3] = {u1[1] * u2[2] - u1[2] * u2[1], u1[2] * u2[0] - u1[0] * u2[2], u1[0] * u2[1] - u1[1] * u2[0]};
    if (n[0] * v[0][0] + n[1] * v[0][1] + n[2] * v[0][2] <= 0) continue;
    for (int e = 0; e < 3; e++) {
      WindowPoint a, b;
      if (projectEdge(projection, v[e], v[(e + 1) % 3], &a, &b)) addEdgeQuad(a, b, width);
    }
  }

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, renderState.screen.width, 0, renderState.screen.height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_CULL_FACE);  // the quads' winding says nothing about the faces
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // The browser's GL copies client arrays, from their start to the last
  // corner drawn, through buffers of at most 2 MiB: a batch at a time.
  if (batchIndices.empty())
    for (size_t e = 0; e < edgesPerBatch; e++)
      for (int k = 0; k < 3; k++)
        for (int c : {0, 1, 3, 0, 3, 2}) batchIndices.push_back((uint16_t)(e * cornersPerEdge + k * 2 + c));
  size_t edges = outlineCorners.size() / cornersPerEdge;
  for (size_t first = 0; first < edges; first += edgesPerBatch) {
    size_t count = std::min(edgesPerBatch, edges - first);
    glVertexPointer(3, GL_FLOAT, sizeof(OutlineCorner), &outlineCorners[first * cornersPerEdge].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(OutlineCorner), outlineCorners[first * cornersPerEdge].rgba);
    glDrawRangeElements(GL_TRIANGLES, 0, (GLuint)(count * cornersPerEdge - 1), (GLsizei)(count * 18), GL_UNSIGNED_SHORT,
                        batchIndices.data());
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glColor4f(0, 0, 0, 1);  // the colour array left the current one undefined
  glEnable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
