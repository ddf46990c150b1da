// shapes: builders for the model's pieces (boxes, prisms, lathes, rings,
// pyramids), each face counter-clockwise seen from outside.
#include "shapes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// The vector must not be zero: its length would be 0 and the components would come out as NaN.
Vec3 normalize(Vec3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }

// Listed in AxisNormal order, because axis numbers index this table directly; reordering either
// one alone would swap normals.
static const Vec3 axisVectors[AXIS_COUNT] = {{0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};

Vec3 axisVector(int axis) { return axisVectors[axis]; }

// The message goes through "%s", so a percent sign in it is printed and not read as a format.
void require(bool ok, const char* what) {
  if (!ok) failMeshgen(meshgenFailed, "%s", what);
}

// The axis normal that the unit vector d points along (to rounding), or -1.
static int axisOf(Vec3 d) {
  for (int a = 0; a < AXIS_COUNT; a++) {
    Vec3 e = d - axisVectors[a];
    // The squared distance allows the ends to lie 1e-9 apart, which absorbs the rounding of
    // normalize().
    if (dot(e, e) < 1e-18) return a;
  }
  return -1;
}

// Two unit vectors u, v across `axis` with u x v = axis.
static void basisAcross(Vec3 axis, Vec3& u, Vec3& v) {
  // The axis must be +z or -z, or lie level (z = 0); otherwise u would not be perpendicular to it.
  // For +z this gives u = +x and v = +y.
  u = std::fabs(axis.z) > 0.5 ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
  v = cross(axis, u);
}

// Own normals start after the six shared ones, so corner normal 6 is ownNormals[0].
static Vec3 normalOf(const Piece& piece, int n) {
  return n < AXIS_COUNT ? axisVectors[n] : piece.ownNormals[n - AXIS_COUNT];
}

int sharedPosition(Piece& piece, Vec3 p) {
  // Coordinates are compared exactly: corners computed by different expressions may differ in the
  // last bit and then stay separate positions.
  auto key = std::make_tuple(p.x, p.y, p.z);
  auto it = piece.positionIndex.find(key);
  if (it != piece.positionIndex.end()) return it->second;
  int index = newPosition(piece, p);
  // Only positions made here enter the index; one added directly by newPosition() is never found
  // by a later lookup.
  piece.positionIndex[key] = index;
  return index;
}

int newPosition(Piece& piece, Vec3 p) {
  piece.positions.push_back(p);
  return (int)piece.positions.size() - 1;
}

// Normalizes n, which must not be zero. Equal normals are not merged, so each call adds one.
int newNormal(Piece& piece, Vec3 n) {
  piece.ownNormals.push_back(normalize(n));
  return AXIS_COUNT + (int)piece.ownNormals.size() - 1;
}

// Checks neither winding nor area, so smooth surfaces and caps that may be degenerate can use it;
// flat faces go through addFlatTriangle().
void addTriangle(Piece& piece, int p0, int p1, int p2, int n0, int n1, int n2) {
  piece.triangles.push_back(PieceTriangle{{p0, p1, p2}, {n0, n1, n2}});
}

// A flat triangle must face the way its normal says.
static void addFlatTriangle(Piece& piece, int p0, int p1, int p2, int normal) {
  Vec3 a = piece.positions[p0], b = piece.positions[p1], c = piece.positions[p2];
  Vec3 face = cross(b - a, c - a);
  // The normal from the winding must lie within about 2.6 degrees of the given one (cosine above
  // 0.999). A triangle of zero area also fails, since 0 > 0 is false.
  require(dot(face, normalOf(piece, normal)) > 0.999 * std::sqrt(dot(face, face)), "flat triangle against its normal");
  addTriangle(piece, p0, p1, p2, normal, normal, normal);
}

void addQuad(Piece& piece, Vec3 a, Vec3 b, Vec3 c, Vec3 d, int normal, bool fannable) {
  int ia = sharedPosition(piece, a), ib = sharedPosition(piece, b);
  int ic = sharedPosition(piece, c), id = sharedPosition(piece, d);
  // Recorded before the triangles are added, so the entry names the first of the two; fanQuad()
  // expects the second right behind it.
  if (fannable) piece.fannableQuads.push_back((int)piece.triangles.size());
  addFlatTriangle(piece, ia, ib, ic, normal);
  addFlatTriangle(piece, ia, ic, id, normal);
}

// Relies on the corner order addQuad() writes: (a, b, c) then (a, c, d). The split destroys that
// order, so a quad can be fanned only once. Each call adds one position and two triangles.
void fanQuad(Piece& piece, int first) {
  PieceTriangle t0 = piece.triangles[first], t1 = piece.triangles[first + 1];
  int a = t0.position[0], b = t0.position[1], c = t0.position[2], d = t1.position[2];
  int n = t0.normal[0];
  Vec3 centre = (piece.positions[a] + piece.positions[b] + piece.positions[c] + piece.positions[d]) * 0.25;
  int e = newPosition(piece, centre);
  // Two triangles are replaced in place and two appended, so the indices held in fannableQuads for
  // other quads stay valid.
  piece.triangles[first] = PieceTriangle{{a, b, e}, {n, n, n}};
  piece.triangles[first + 1] = PieceTriangle{{b, c, e}, {n, n, n}};
  addTriangle(piece, c, d, e, n, n, n);
  addTriangle(piece, d, a, e, n, n, n);
}

// Needs lo below hi on each axis, or the flat triangle check stops the generator. One band gives 8
// positions and 12 triangles; each further band adds 4 positions and 8 triangles. The bottom is
// not fannable.
Piece makeBox(Vec3 lo, Vec3 hi, int bands) {
  Piece p;
  double x0 = lo.x, y0 = lo.y, x1 = hi.x, y1 = hi.y;
  addQuad(p, {x0, y0, hi.z}, {x1, y0, hi.z}, {x1, y1, hi.z}, {x0, y1, hi.z}, UP, true);
  addQuad(p, {x0, y0, lo.z}, {x0, y1, lo.z}, {x1, y1, lo.z}, {x1, y0, lo.z}, DOWN);
  for (int b = 0; b < bands; b++) {
    double z0 = lo.z + (hi.z - lo.z) * b / bands;
    // The top band takes hi.z itself, because lo.z + (hi.z - lo.z) may round differently and its
    // corners would then not be shared with the top face. With z from 0 to 3 and 3 bands, the cuts
    // lie at 1 and 2.
    double z1 = b + 1 == bands ? hi.z : lo.z + (hi.z - lo.z) * (b + 1) / bands;
    addQuad(p, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, SOUTH, true);
    addQuad(p, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, EAST, true);
    addQuad(p, {x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, NORTH, true);
    addQuad(p, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, WEST, true);
  }
  return p;
}

// Signed doubled area of triangle a, b, c in the plane.
static double turn(std::pair<double, double> a, std::pair<double, double> b, std::pair<double, double> c) {
  // Positive when a, b, c turn left: (0,0), (1,0), (0,1) gives 1. Zero means the three lie on one
  // line.
  return (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
}

// Ear clipping of a simple counter-clockwise polygon; triangles as index triples.
static std::vector<int> triangulatePolygon(const std::vector<std::pair<double, double>>& poly) {
  // `left` holds the corners not yet clipped, still in counter-clockwise order. The polygon needs
  // at least three; n corners give n - 2 triangles. The square (0,0), (1,0), (1,1), (0,1) first
  // loses corner 0 as triangle 3, 0, 1, and 1, 2, 3 remains.
  std::vector<int> left, out;
  for (int i = 0; i < (int)poly.size(); i++) left.push_back(i);
  while (left.size() > 3) {
    bool clipped = false;
    for (size_t i = 0; i < left.size() && !clipped; i++) {
      int a = left[(i + left.size() - 1) % left.size()], b = left[i], c = left[(i + 1) % left.size()];
      // A reflex corner is no ear, and a straight one would give a triangle of zero area.
      if (turn(poly[a], poly[b], poly[c]) <= 0) continue;
      bool inside = false;
      for (int q : left) {
        if (q == a || q == b || q == c) continue;
        // Points on an edge count as inside, so an ear that touches another remaining corner is
        // refused.
        if (turn(poly[a], poly[b], poly[q]) >= 0 && turn(poly[b], poly[c], poly[q]) >= 0 &&
            turn(poly[c], poly[a], poly[q]) >= 0)
          inside = true;
      }
      if (inside) continue;
      out.insert(out.end(), {a, b, c});
      left.erase(left.begin() + i);
      clipped = true;
    }
    // A pass without an ear leaves `left` unchanged, so the outer loop would otherwise never end.
    require(clipped, "profile cannot be triangulated");
  }
  out.insert(out.end(), {left[0], left[1], left[2]});
  return out;
}

// Where a prism's profile lies in space: profile point (a, z) at sweep w is
// origin + axisA * a + axisZ * z + axisW * w.
struct PrismFrame {
  // Borrowed: the profile must outlive the frame.
  const std::vector<std::pair<double, double>>* profile;
  Vec3 origin, axisA, axisZ, axisW;
};

// Profile point i of the prism at sweep w.
static Vec3 prismPoint(const PrismFrame& f, int i, double w) {
  const std::pair<double, double>& q = (*f.profile)[i];
  // The same i and w always give the same sum, which lets sharedPosition() join the sides to the
  // end faces.
  return f.origin + f.axisA * q.first + f.axisZ * q.second + f.axisW * w;
}

Piece makePrism(const std::vector<std::pair<double, double>>& profile, Vec3 origin, Vec3 axisA, Vec3 axisZ,
                double w0, double w1) {
  Piece p;
  // axisA and axisZ must be perpendicular unit vectors, and w0 less than w1; with the sweep
  // reversed, every side would face inward and fail the flat check.
  Vec3 axisW = cross(axisA, axisZ);
  const PrismFrame frame{&profile, origin, axisA, axisZ, axisW};
  int n = (int)profile.size();
  for (int i = 0; i < n; i++) {
    int j = (i + 1) % n;
    double da = profile[j].first - profile[i].first, dz = profile[j].second - profile[i].second;
    // The edge direction crossed with axisW. A bottom edge running along +a (da = 1, dz = 0) gives
    // -axisZ, which points out of a counter-clockwise profile.
    Vec3 outward = axisA * dz - axisZ * da;
    int a = axisOf(normalize(outward));
    int normal = a >= 0 ? a : newNormal(p, outward);
    addQuad(p, prismPoint(frame, i, w0), prismPoint(frame, j, w0), prismPoint(frame, j, w1), prismPoint(frame, i, w1), normal);
  }
  std::vector<int> tris = triangulatePolygon(profile);
  int front = axisOf(axisW), back = axisOf(axisW * -1.0);
  require(front >= 0 && back >= 0, "prism must sweep along an axis");
  for (size_t t = 0; t < tris.size(); t += 3) {
    addFlatTriangle(p, sharedPosition(p, prismPoint(frame, tris[t], w1)), sharedPosition(p, prismPoint(frame, tris[t + 1], w1)),
                    sharedPosition(p, prismPoint(frame, tris[t + 2], w1)), front);
    // The far end uses the same triangles with the last two corners swapped, so that they face
    // against the sweep.
    addFlatTriangle(p, sharedPosition(p, prismPoint(frame, tris[t], w0)), sharedPosition(p, prismPoint(frame, tris[t + 2], w0)),
                    sharedPosition(p, prismPoint(frame, tris[t + 1], w0)), back);
  }
  return p;
}


// The axis normal along d, else a new normal of the piece.
static int normalAlong(Piece& p, Vec3 d) {
  // d must already be a unit vector, or an axis direction would go unrecognised.
  int a = axisOf(d);
  return a >= 0 ? a : newNormal(p, d);
}

// A lathe's rings around its axis, u and v spanning the plane across it.
struct LatheFrame {
  const std::vector<LatheRing>* rings;
  Vec3 axis, u, v;
  int segments;
};

// The unit direction out from the axis to segment corner i.
static Vec3 latheRadial(const LatheFrame& f, int i) {
  double a = 2 * M_PI * i / f.segments;
  return f.u * std::cos(a) + f.v * std::sin(a);
}

// The surface normal of ring r at segment corner i.
static Vec3 latheRingNormal(const LatheFrame& f, int r, int i) {
  const LatheRing& ring = (*f.rings)[r];
  return latheRadial(f, i) * std::cos(ring.normalAngle) + f.axis * std::sin(ring.normalAngle);
}

// The axis must be a unit vector that basisAcross() accepts, and the rings must rise along it for
// the walls to face outward; nothing checks the walls. Three rings of 8 segments without a pole
// give 25 positions and 46 triangles (8 base, 32 wall, 6 cap).
Piece makeLathe(Vec3 base, Vec3 axis, const std::vector<LatheRing>& rings, int segments, bool pole,
                bool ownPerQuad) {
  Piece p;
  Vec3 u, v;
  basisAcross(axis, u, v);
  const LatheFrame frame{&rings, axis, u, v, segments};
  // With a pole, the last entry makes no ring: only its height is used, for the tip.
  int ringCount = (int)rings.size() - (pole ? 1 : 0);
  std::vector<std::vector<int>> pos(ringCount), nrm(ringCount);
  for (int r = 0; r < ringCount; r++)
    for (int i = 0; i < segments; i++) {
      // Not shared, so a ring of radius 0 keeps one position per segment.
      pos[r].push_back(newPosition(p, base + axis * rings[r].height + latheRadial(frame, i) * rings[r].radius));
      if (!ownPerQuad) nrm[r].push_back(newNormal(p, latheRingNormal(frame, r, i)));
    }
  // Base: a fan around its centre, facing down the axis.
  int centre = newPosition(p, base + axis * rings[0].height);
  int down = normalAlong(p, axis * -1.0);
  // The corners run backwards (i + 1 before i) to face down the axis. The first ring needs a
  // radius above 0, as the flat check refuses zero area.
  for (int i = 0; i < segments; i++)
    addFlatTriangle(p, centre, pos[0][(i + 1) % segments], pos[0][i], down);
  for (int r = 0; r + 1 < ringCount; r++)
    for (int i = 0; i < segments; i++) {
      int j = (i + 1) % segments;
      int a = pos[r][i], b = pos[r][j], c = pos[r + 1][j], d = pos[r + 1][i];
      int na, nb, nc, nd;
      // Four new normals for each quad, even where a neighbour has the same direction; the quad's
      // two triangles share those at a and c.
      if (ownPerQuad) {
        na = newNormal(p, latheRingNormal(frame, r, i));
        nb = newNormal(p, latheRingNormal(frame, r, j));
        nc = newNormal(p, latheRingNormal(frame, r + 1, j));
        nd = newNormal(p, latheRingNormal(frame, r + 1, i));
      } else {
        na = nrm[r][i], nb = nrm[r][j], nc = nrm[r + 1][j], nd = nrm[r + 1][i];
      }
      addTriangle(p, a, b, c, na, nb, nc);
      addTriangle(p, a, c, d, na, nc, nd);
    }
  int last = ringCount - 1;
  // The tip has one position and one normal along the axis, shared by all its triangles.
  if (pole) {
    int top = newPosition(p, base + axis * rings.back().height);
    int up = normalAlong(p, axis);
    for (int i = 0; i < segments; i++) {
      int j = (i + 1) % segments;
      int ni = ownPerQuad ? newNormal(p, latheRingNormal(frame, last, i)) : nrm[last][i];
      int nj = ownPerQuad ? newNormal(p, latheRingNormal(frame, last, j)) : nrm[last][j];
      addTriangle(p, pos[last][i], pos[last][j], top, ni, nj, up);
    }
  } else {
    // A flat cap over the last ring; a ring of radius 0 gives zero-area triangles.
    int up = normalAlong(p, axis);
    // A fan from corner 0, giving segments - 2 triangles. It bypasses addFlatTriangle(), which
    // would stop the generator on a last ring of radius 0.
    for (int i = 1; i + 1 < segments; i++)
      addTriangle(p, pos[last][0], pos[last][i], pos[last][i + 1], up, up, up);
  }
  return p;
}

// The index of corner (i, j) of a torus, both wrapping around.
static int torusCorner(int i, int j, int around, int across) { return (i % around) * across + (j % across); }

// Makes around * across positions, as many normals and twice as many triangles: 8 by 6 gives 48
// and 96. The corners are pushed in the order torusCorner() computes, across running fastest.
Piece makeTorus(Vec3 centre, Vec3 axis, double major, double minor, int around, int across) {
  Piece p;
  Vec3 u, v;
  basisAcross(axis, u, v);
  std::vector<int> pos, nrm;
  for (int i = 0; i < around; i++)
    for (int j = 0; j < across; j++) {
      double a = 2 * M_PI * i / around, b = 2 * M_PI * j / across;
      Vec3 radial = u * std::cos(a) + v * std::sin(a);
      // b = 0 is the outer rim and a quarter turn is the side toward the axis. With major 5 and
      // minor 1, the outer rim lies at radius 6 and the inner at 4.
      Vec3 n = radial * std::cos(b) + axis * std::sin(b);
      pos.push_back(newPosition(p, centre + radial * major + n * minor));
      nrm.push_back(newNormal(p, n));
    }
  for (int i = 0; i < around; i++)
    for (int j = 0; j < across; j++) {
      int a = torusCorner(i, j, around, across), b = torusCorner(i + 1, j, around, across);
      int c = torusCorner(i + 1, j + 1, around, across), d = torusCorner(i, j + 1, around, across);
      addTriangle(p, pos[a], pos[b], pos[c], nrm[a], nrm[b], nrm[c]);
      addTriangle(p, pos[a], pos[c], pos[d], nrm[a], nrm[c], nrm[d]);
    }
  return p;
}

Piece makePyramid(const Vec3 base[4], Vec3 apex) {
  Piece p;
  int b[4];
  for (int i = 0; i < 4; i++) b[i] = newPosition(p, base[i]);
  int top = newPosition(p, apex);
  Vec3 middle = (base[0] + base[1] + base[2] + base[3]) * 0.25;
  for (int k = 0; k < 4; k++) {
    int i = (k + 3) % 4, j = k;  // sides 3-0, 0-1, 1-2, 2-3
    // Uses the same corner order as the triangle below, so the flat check there holds for either
    // winding of the base.
    Vec3 outward = cross(base[j] - apex, base[i] - apex);
    // This is what catches a wrong winding: the normal must point from the middle of the base
    // toward the side's own centre.
    require(dot(outward, (base[i] + base[j] + apex) * (1.0 / 3) - middle) > 0, "pyramid base not clockwise");
    addFlatTriangle(p, top, b[j], b[i], newNormal(p, outward));
  }
  return p;
}

void addFlatPolygon(Piece& piece, const std::vector<Vec3>& corners, int normal) {
  Vec3 n = normalOf(piece, normal);
  Vec3 e1, e2;
  // e1 x e2 = n, so corners counter-clockwise from outside stay so in the plane, as the ear
  // clipping needs. The normal must be vertical or level. For UP, corner (2, 3, 5) becomes (2, 3).
  basisAcross(n, e1, e2);
  std::vector<std::pair<double, double>> flat;
  for (Vec3 c : corners) flat.push_back({dot(c, e1), dot(c, e2)});
  std::vector<int> tris = triangulatePolygon(flat);
  // The triangles index the original corners, not the projected ones, so the exact coordinates are
  // kept and can be shared with neighbouring faces.
  for (size_t t = 0; t < tris.size(); t += 3)
    addFlatTriangle(piece, sharedPosition(piece, corners[tris[t]]), sharedPosition(piece, corners[tris[t + 1]]),
                    sharedPosition(piece, corners[tris[t + 2]]), normal);
}
