// mesh_web: the model's two passes for the browser's GL, which has no display
// lists, ignores glPolygonMode and draws lines one pixel wide. The fill pass
// draws the triangles from one vertex array; the outline pass finds the back
// faces itself and draws each of their edges as the quad a smoothed wide
// line is drawn as (its corners in clip space, its coverage across and
// along from two small textures), at the depths of the edge's ends, so the
// depth test leaves the same silhouettes a wide line would. Lighting is off
// in the scene, so the model's normals change nothing and are not sent.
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
// A corner of an outline's quad: clip-space position; where across the line
// it lies (s) and how far from a's end (t), for the coverage texture; how far
// from b's end (u, then a constant), for the ramp texture; interleaved as the
// browser's GL copies them fastest.
struct OutlineCorner {
  float x, y, z, w;
  float s, t;
  float u, unused;
};
static std::vector<OutlineCorner> outlineCorners;  // 4 corners an edge, remade every frame
static const size_t cornersPerEdge = 4;
static const size_t indicesPerEdge = 6;     // two triangles
static const size_t edgesPerBatch = 10000;  // 1.3 MiB of corners, indices in 16 bits
// The coverage of a line coverageTextureWidth pixels wide: across in
// coverageTexels along s (full up to half a pixel inside its edges, none at
// them), times along t the share of a pixel inside a's end (none in the
// first row, full in the second: filtering between them is the ramp). The
// ramp texture (none, full) gives the share inside b's end.
static const int coverageTexels = 64;
static uint32_t coverageTexture = 0, rampTexture = 0;
static float coverageTextureWidth = -1;
static std::vector<uint16_t> batchIndices;
static std::vector<float> eyePositions;   // the model's positions in eye space, every frame
static std::vector<float> clipPositions;  // and in clip space (x, y, z, w)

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

// A point of an edge in window coordinates: x, y in pixels, depth 0..1;
// and its clip z and w, which its quad's corners keep.
struct WindowPoint {
  float x, y, depth, invW;  // invW: 1 / clip w, which runs linearly in the window as depth does
  float clipZ, clipW;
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
  float dz = b->depth - from.depth, di = b->invW - from.invW;
  auto at = [&](float t, WindowPoint* p) {
    *p = {from.x + t * dx, from.y + t * dy, from.depth + t * dz, from.invW + t * di, 0, 0};
    p->clipW = 1 / p->invW;
    p->clipZ = (2 * p->depth - 1) * p->clipW;
  };
  // An end the window does not cut keeps its own clip z and w.
  if (t1 < 1) at(t1, b);
  if (t0 > 0) at(t0, a);
  return true;
}

// Projects the segment a-b (clip space), clipped at the near plane and then
// to the window; false when nothing of it is in view. GL clips a back face to
// the view before it draws its edges as lines, and a wide line keeps its
// ends' depths out to its corners, half a pixel past the ends: cut where the
// window cuts it, that half pixel's shift of the depth along the line is the
// same as GL's, which decides which pixels of a line lying on a face show.
static bool projectEdge(const float* a, const float* b, WindowPoint* pa, WindowPoint* pb) {
  float ca[4] = {a[0], a[1], a[2], a[3]}, cb[4] = {b[0], b[1], b[2], b[3]};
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
  *pa = {(ca[0] / ca[3] * 0.5f + 0.5f) * w, (ca[1] / ca[3] * 0.5f + 0.5f) * h, ca[2] / ca[3] * 0.5f + 0.5f, 1 / ca[3],
         ca[2], ca[3]};
  *pb = {(cb[0] / cb[3] * 0.5f + 0.5f) * w, (cb[1] / cb[3] * 0.5f + 0.5f) * h, cb[2] / cb[3] * 0.5f + 0.5f, 1 / cb[3],
         cb[2], cb[3]};
  return clipToWindow(pa, pb, w, h);
}

// A smoothed wide line as GL draws it: one quad, half a pixel wider than
// the line on each side and half a pixel longer at each end, the ends'
// depths and w carried out to its corners, drawn as two triangles with the
// diagonal from a's end on one side to b's on the other. Each pixel's
// coverage comes from its distances across and along, interpolated over
// those triangles perspective-correctly as every attribute is: full up to
// half a pixel inside the edges, none at them (the texture), and full up to
// one unit of the quad's own length inside its ends, none at them (the
// product of one ramp from each end). The perspective bends all three: a
// receding line fades over more pixels at its far end and leans a little off
// its middle towards the diagonal.
static void addEdgeQuad(const WindowPoint& a, const WindowPoint& b, float width) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float length = std::sqrt(dx * dx + dy * dy);
  if (length < 1e-6f) return;
  float ux = dx / length, uy = dy / length;  // along the segment
  float nx = -uy, ny = ux;                   // across it
  float hw = width / 2 + 0.5f, hl = length / 2 + 0.5f;
  float sw = 2 / (float)renderState.screen.width, sh = 2 / (float)renderState.screen.height;
  // The quad's corners in clip space: [end][side], end 0 at a, side 0 at -hw.
  float corner[2][2][4];
  for (int e = 0; e < 2; e++) {
    const WindowPoint& p = e ? b : a;
    float w = p.clipW, along = e ? 0.5f : -0.5f, z = p.clipZ;
    for (int side = 0; side < 2; side++) {
      float d = side ? hw : -hw;
      float x = (p.x + ux * along + nx * d) * sw - 1, y = (p.y + uy * along + ny * d) * sh - 1;
      corner[e][side][0] = x * w, corner[e][side][1] = y * w, corner[e][side][2] = z, corner[e][side][3] = w;
    }
  }
  // A ramp coordinate: 0 at the row (or texel) of none, 1 a pixel farther
  // at the one of full, and the texture's edge holds it full beyond.
  auto ramp = [](float distance) { return 0.25f + 0.5f * distance; };
  for (int e = 0; e < 2; e++)
    for (int side = 0; side < 2; side++) {
      const float* p = corner[e][side];
      OutlineCorner c = {p[0], p[1], p[2], p[3], (float)side, ramp(e ? 2 * hl : 0), ramp(e ? 0 : 2 * hl), 0.5f};
      outlineCorners.push_back(c);
    }
}

// Remakes the coverage texture when the line's width changed.
static void bindCoverageTexture(float width) {
  if (!coverageTexture) glGenTextures(1, &coverageTexture);
  glBindTexture(GL_TEXTURE_2D, coverageTexture);
  if (width == coverageTextureWidth) return;
  coverageTextureWidth = width;
  float hw = width / 2 + 0.5f;
  uint8_t texels[2 * coverageTexels * 4];
  for (int i = 0; i < coverageTexels; i++) {
    float d = -hw + (i + 0.5f) / coverageTexels * 2 * hw;
    float c = std::min(std::max(hw - std::fabs(d), 0.0f), 1.0f);
    for (int row = 0; row < 2; row++) {
      uint8_t* texel = &texels[(row * coverageTexels + i) * 4];
      texel[0] = texel[1] = texel[2] = 255;
      texel[3] = row ? (uint8_t)std::lround(255 * c) : 0;
    }
  }
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, coverageTexels, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

static void bindRampTexture() {
  if (rampTexture) {
    glBindTexture(GL_TEXTURE_2D, rampTexture);
    return;
  }
  glGenTextures(1, &rampTexture);
  glBindTexture(GL_TEXTURE_2D, rampTexture);
  const uint8_t texels[8] = {255, 255, 255, 0, 255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void drawMeshOutlinesWeb(float lineWidth) {
  float modelview[16], projection[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // The corners' depths must round as the fill's do, so each position goes
  // to clip space as the GL takes the fill's there: the browser's GL
  // emulation by the modelview and then the projection, Mesa by the two
  // matrices' product (a depth step apart, where a line lies on a face).
#ifndef __EMSCRIPTEN__
  float product[16];
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++)
      product[c * 4 + r] = projection[r] * modelview[c * 4] + projection[4 + r] * modelview[c * 4 + 1] +
                           projection[8 + r] * modelview[c * 4 + 2] + projection[12 + r] * modelview[c * 4 + 3];
#endif
  eyePositions.resize((size_t)meshPositionCount * 3);
  clipPositions.resize((size_t)meshPositionCount * 4);
  for (int32_t i = 0; i < meshPositionCount; i++) {
    float p[4] = {meshPositions[i][0], meshPositions[i][1], meshPositions[i][2], 1}, e[4];
    transform(modelview, p, e);
    std::copy(e, e + 3, &eyePositions[(size_t)i * 3]);
#ifdef __EMSCRIPTEN__
    transform(projection, e, &clipPositions[(size_t)i * 4]);
#else
    transform(product, p, &clipPositions[(size_t)i * 4]);
#endif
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
    // In GL's order: a face drawn as lines gives its last edge (corner 2
    // back to 0) first, then 0-1 and 1-2. Where two edges' quads overlap,
    // the first one's depth decides whether the next one shows.
    const int16_t corners[3] = {t.position0, t.position1, t.position2};
    for (int e : {2, 0, 1}) {
      WindowPoint a, b;
      if (projectEdge(&clipPositions[(size_t)corners[e] * 4], &clipPositions[(size_t)corners[(e + 1) % 3] * 4], &a, &b))
        addEdgeQuad(a, b, width);
    }
  }

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();  // the corners are in clip space
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_CULL_FACE);  // the quads' winding says nothing about the faces
  // Black, its alpha the coverage texture's on unit 0 times the ramp's on unit 1.
  glColor4f(0, 0, 0, 1);
  glActiveTexture(GL_TEXTURE1);
  bindRampTexture();
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glActiveTexture(GL_TEXTURE0);
  GLint boundTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
  bindCoverageTexture(width);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glClientActiveTexture(GL_TEXTURE1);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Each edge's two triangles, on either side of the diagonal from a's
  // side 0 to b's side 1.
  if (batchIndices.empty())
    for (size_t e = 0; e < edgesPerBatch; e++)
      for (int c : {0, 1, 3, 0, 2, 3}) batchIndices.push_back((uint16_t)(e * cornersPerEdge + c));
  // The browser's GL copies client arrays, from their start to the last
  // corner drawn, through buffers of at most 2 MiB: a batch at a time.
  size_t edges = outlineCorners.size() / cornersPerEdge;
  for (size_t first = 0; first < edges; first += edgesPerBatch) {
    size_t count = std::min(edgesPerBatch, edges - first);
    const OutlineCorner* corners = &outlineCorners[first * cornersPerEdge];
    glVertexPointer(4, GL_FLOAT, sizeof(OutlineCorner), &corners->x);
    glClientActiveTexture(GL_TEXTURE1);
    glTexCoordPointer(2, GL_FLOAT, sizeof(OutlineCorner), &corners->u);
    glClientActiveTexture(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, sizeof(OutlineCorner), &corners->s);
    glDrawRangeElements(GL_TRIANGLES, 0, (GLuint)(count * cornersPerEdge - 1), (GLsizei)(count * indicesPerEdge),
                        GL_UNSIGNED_SHORT, batchIndices.data());
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE1);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, (GLuint)boundTexture);
  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
