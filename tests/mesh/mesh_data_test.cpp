// The built-in model: counts, bounds, indices, winding, telling rows, its
// pieces and lanes, and that the generator writes the same bytes every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "render/mesh.h"
#include "support.h"

namespace {

struct V {
  double x, y, z;
};
V sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V crossOf(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dotOf(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V position(int i) { return {meshPositions[i][0], meshPositions[i][1], meshPositions[i][2]}; }
V normal(int i) { return {meshNormals[i][0], meshNormals[i][1], meshNormals[i][2]}; }

void corners(const MeshTriangle& t, int p[3], int n[3]) {
  p[0] = t.position0, p[1] = t.position1, p[2] = t.position2;
  n[0] = t.normal0, n[1] = t.normal1, n[2] = t.normal2;
}

V faceNormal(const MeshTriangle& t) {
  int p[3], n[3];
  corners(t, p, n);
  return crossOf(sub(position(p[1]), position(p[0])), sub(position(p[2]), position(p[0])));
}

void expectNear(const float* got, V want, double tolerance = 1e-5) {
  EXPECT_NEAR(got[0], want.x, tolerance);
  EXPECT_NEAR(got[1], want.y, tolerance);
  EXPECT_NEAR(got[2], want.z, tolerance);
}

// Bounding boxes of the pieces: triangles joined by shared positions.
struct Box {
  V lo, hi;
};
// pieceOf, when given, receives the piece of every position.
std::vector<Box> pieceBoxes(std::vector<int>* pieceOf = nullptr) {
  std::vector<int> parent(meshPositionCount);
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (int i = 0; i < meshTriangleCount; i++) {
    int p[3], n[3];
    corners(meshTriangles[i], p, n);
    parent[root(p[1])] = root(p[0]);
    parent[root(p[2])] = root(p[0]);
  }
  std::vector<int> boxOf(meshPositionCount, -1);
  std::vector<Box> boxes;
  for (int i = 0; i < meshPositionCount; i++) {
    int r = root(i);
    V v = position(i);
    if (boxOf[r] < 0) {
      boxOf[r] = (int)boxes.size();
      boxes.push_back({v, v});
    }
    Box& b = boxes[boxOf[r]];
    b.lo = {std::min(b.lo.x, v.x), std::min(b.lo.y, v.y), std::min(b.lo.z, v.z)};
    b.hi = {std::max(b.hi.x, v.x), std::max(b.hi.y, v.y), std::max(b.hi.z, v.z)};
  }
  if (pieceOf)
    for (int i = 0; i < meshPositionCount; i++) pieceOf->push_back(boxOf[root(i)]);
  return boxes;
}

}  // namespace

TEST(MeshData, CountsIndicesAndUse) {
  ASSERT_EQ(meshPositionCount, 11099);
  ASSERT_EQ(meshNormalCount, 4956);
  ASSERT_EQ(meshTriangleCount, 18140);
  std::vector<bool> positionUsed(meshPositionCount), normalUsed(meshNormalCount);
  int flat = 0, zeroArea = 0;
  for (int i = 0; i < meshTriangleCount; i++) {
    int p[3], n[3];
    corners(meshTriangles[i], p, n);
    for (int c = 0; c < 3; c++) {
      ASSERT_TRUE(p[c] >= 0 && p[c] < meshPositionCount) << "triangle " << i;
      ASSERT_TRUE(n[c] >= 0 && n[c] < meshNormalCount) << "triangle " << i;
      positionUsed[p[c]] = normalUsed[n[c]] = true;
    }
    flat += n[0] == n[1] && n[1] == n[2];
    V f = faceNormal(meshTriangles[i]);
    zeroArea += dotOf(f, f) == 0;
  }
  EXPECT_EQ(flat, 14933);
  EXPECT_EQ(zeroArea, 40);
  EXPECT_EQ(std::count(positionUsed.begin(), positionUsed.end(), false), 0);
  EXPECT_EQ(std::count(normalUsed.begin(), normalUsed.end(), false), 0);
  EXPECT_EQ(pieceBoxes().size(), 1014u);
}

TEST(MeshData, BoundsAndUnitNormals) {
  V lo = position(0), hi = position(0);
  for (int i = 0; i < meshPositionCount; i++) {
    V v = position(i);
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
  }
  EXPECT_NEAR(lo.x, -25, 1e-5);
  EXPECT_NEAR(hi.x, 25, 1e-5);
  EXPECT_NEAR(lo.y, -22.9048, 1e-5);
  EXPECT_NEAR(hi.y, 22.9048, 1e-5);
  EXPECT_NEAR(lo.z, -1.64502, 1e-5);
  EXPECT_NEAR(hi.z, 1.64502, 1e-5);
  for (int i = 0; i < meshNormalCount; i++) EXPECT_NEAR(std::sqrt(dotOf(normal(i), normal(i))), 1, 1e-6) << i;
}

// Outside faces run counter-clockwise: a flat triangle's face normal is its
// corners' normal, a rounded one's leans the way its corner normals do.
TEST(MeshData, WindingFacesOutward) {
  int flatChecked = 0, roundChecked = 0;
  for (int i = 0; i < meshTriangleCount; i++) {
    const MeshTriangle& t = meshTriangles[i];
    V f = faceNormal(t);
    double length = std::sqrt(dotOf(f, f));
    if (length == 0) continue;
    int p[3], n[3];
    corners(t, p, n);
    if (n[0] == n[1] && n[1] == n[2]) {
      ASSERT_GT(dotOf(f, normal(n[0])) / length, 0.999) << "flat triangle " << i;
      flatChecked++;
    } else {
      V sum = {0, 0, 0};
      for (int c = 0; c < 3; c++) sum = {sum.x + normal(n[c]).x, sum.y + normal(n[c]).y, sum.z + normal(n[c]).z};
      ASSERT_GT(dotOf(f, sum), 0) << "rounded triangle " << i;
      roundChecked++;
    }
  }
  // Without area: the flat caps (4 triangles each) and the last bands
  // (6 triangles each) of the four spikes, whose tips are rings of radius 0.
  EXPECT_EQ(flatChecked, 14933 - 16);
  EXPECT_EQ(roundChecked, 18140 - 14933 - 24);
}

// Seen from its own middle every piece encloses a positive volume: its
// triangles wind counter-clockwise from outside (the pyramids, open at
// their base, included).
TEST(MeshData, EveryPieceWindsOutward) {
  std::vector<int> pieceOf;
  std::vector<Box> boxes = pieceBoxes(&pieceOf);
  std::vector<double> volume(boxes.size(), 0);
  for (int i = 0; i < meshTriangleCount; i++) {
    int p[3], n[3];
    corners(meshTriangles[i], p, n);
    const Box& b = boxes[pieceOf[p[0]]];
    V mid = {(b.lo.x + b.hi.x) / 2, (b.lo.y + b.hi.y) / 2, (b.lo.z + b.hi.z) / 2};
    V a = sub(position(p[0]), mid), c1 = sub(position(p[1]), mid), c2 = sub(position(p[2]), mid);
    volume[pieceOf[p[0]]] += dotOf(a, crossOf(c1, c2)) / 6;
  }
  for (size_t k = 0; k < boxes.size(); k++) EXPECT_GT(volume[k], 0) << "piece " << k;
}

TEST(MeshData, TellingRows) {
  expectNear(meshPositions[0], {-25, -21.9942, -1.2667});
  expectNear(meshPositions[4], {-25, -21.9942, -1.64502});
  expectNear(meshPositions[11098], {6.82164, 1.27052, 0.765187});
  const V axes[6] = {{0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  for (int i = 0; i < 6; i++) expectNear(meshNormals[i], axes[i], 0);
  struct Row {
    int index, p0, p1, p2, n0, n1, n2;
  };
  const Row rows[] = {{0, 12, 15, 11, 0, 0, 0}, {2, 4, 6, 7, 1, 1, 1}, {18139, 11098, 11097, 11096, 4955, 4955, 4955}};
  for (const Row& r : rows) {
    const MeshTriangle& t = meshTriangles[r.index];
    EXPECT_EQ(t.position0, r.p0) << r.index;
    EXPECT_EQ(t.position1, r.p1) << r.index;
    EXPECT_EQ(t.position2, r.p2) << r.index;
    EXPECT_EQ(t.normal0, r.n0) << r.index;
    EXPECT_EQ(t.normal1, r.n1) << r.index;
    EXPECT_EQ(t.normal2, r.n2) << r.index;
  }
}

// Every eye of shots 1 to 8, swaying through s in -1..1, and the spin's eye
// lie in an open lane: above the slab, below the tallest block top, and
// further than the near plane from every piece.
TEST(MeshData, EyesStayInOpenLanes) {
  std::vector<Box> boxes = pieceBoxes();
  const Box& slab = boxes[0];
  double tallest = -1e9;
  for (const Box& b : boxes) tallest = std::max(tallest, b.hi.z);
  std::vector<std::pair<int, V>> eyes;
  for (int shot = 0; shot < 8; shot++)
    for (int k = -100; k <= 100; k++) {
      double s = k / 100.0;
      const MeshShot& m = meshShots[shot];
      eyes.push_back({shot + 1, {m.eye[0] + m.eyeWobble[0] * s, m.eye[1] + m.eyeWobble[1] * s,
                                 m.eye[2] + m.eyeWobble[2] * s}});
    }
  eyes.push_back({9, {meshSpinEye[0], meshSpinEye[1], meshSpinEye[2]}});
  for (const auto& [shot, e] : eyes) {
    EXPECT_GT(e.z, slab.hi.z) << "shot " << shot;
    EXPECT_LE(e.z, tallest) << "shot " << shot;
    // Not even the near plane (0.1 before the eye) may reach into a piece.
    for (size_t i = 0; i < boxes.size(); i++) {
      const Box& b = boxes[i];
      double dx = std::max({b.lo.x - e.x, 0.0, e.x - b.hi.x}), dy = std::max({b.lo.y - e.y, 0.0, e.y - b.hi.y});
      double dz = std::max({b.lo.z - e.z, 0.0, e.z - b.hi.z});
      ASSERT_GT(std::sqrt(dx * dx + dy * dy + dz * dz), 0.1)
          << "shot " << shot << " eye (" << e.x << ", " << e.y << ", " << e.z << ") at piece " << i;
    }
  }
}

TEST(MeshData, GeneratorIsDeterministic) {
  std::string dir = makeTempDir("meshgen");
  std::string a = dir + "/a.cpp", b = dir + "/b.cpp";
  ASSERT_EQ(std::system((std::string(MESHGEN) + " " + a).c_str()), 0);
  ASSERT_EQ(std::system((std::string(MESHGEN) + " " + b).c_str()), 0);
  std::string first = readWholeFile(a);
  EXPECT_GT(first.size(), 100000u);
  EXPECT_EQ(first, readWholeFile(b));
  EXPECT_EQ(first, readWholeFile(MESH_DATA));  // what the program was built from
  EXPECT_NE(std::system((std::string(MESHGEN) + " 2>/dev/null").c_str()), 0);  // no output named
}
