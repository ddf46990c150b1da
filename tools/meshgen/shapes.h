// shapes: the pieces the model generator builds the model from.
//
// A piece is a set of triangles over its own positions; its corners name
// either one of the six shared axis normals or a normal of its own. Every
// builder lays out each face counter-clockwise seen from outside.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

// ---- failing ----
constexpr int meshgenFailed = 1;    // the model or its file could not be made
constexpr int meshgenBadUsage = 2;  // bad options
// The generator's one way out on failure (meshgen.cpp): "meshgen: <message>"
// on standard error, then the tool ends with `status`.
[[noreturn]] void failMeshgen(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Stops the generator on a broken invariant: the build must not go on with a bad model.
void require(bool ok, const char* what);

struct Vec3 {
  double x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, double s);
double dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
Vec3 normalize(Vec3 a);

// The six axis normals every piece shares, in table order: +z, -z, -y, +x, +y, -x.
enum AxisNormal { UP, DOWN, SOUTH, EAST, NORTH, WEST, AXIS_COUNT };
Vec3 axisVector(int axis);

// A corner's normal: an axis normal (0..5) or the piece's own normal
// AXIS_COUNT + i for ownNormals[i].
struct PieceTriangle {
  int position[3];
  int normal[3];
};

struct Piece {
  std::vector<Vec3> positions;
  std::vector<Vec3> ownNormals;
  std::vector<PieceTriangle> triangles;
  std::map<std::tuple<double, double, double>, int> positionIndex;  // shared corners
  std::vector<int> fannableQuads;  // first triangle of each quad a centre fan may split
};

// Position index of p, shared with every earlier corner at exactly p.
int sharedPosition(Piece& piece, Vec3 p);
// A new position even when an earlier one lies at the same place.
int newPosition(Piece& piece, Vec3 p);
// A new normal of the piece's own; returns its corner index.
int newNormal(Piece& piece, Vec3 n);
void addTriangle(Piece& piece, int p0, int p1, int p2, int n0, int n1, int n2);

// Flat quad a, b, c, d (counter-clockwise from outside) with one normal;
// fannable quads may later get a centre point.
void addQuad(Piece& piece, Vec3 a, Vec3 b, Vec3 c, Vec3 d, int normal, bool fannable = false);
// Flat simple polygon (counter-clockwise from outside), triangulated by ear
// clipping over its own corners.
void addFlatPolygon(Piece& piece, const std::vector<Vec3>& corners, int normal);
// Splits the fannable quad starting at triangle `first` into four triangles
// around its centre.
void fanQuad(Piece& piece, int first);

// Axis-aligned box on [lo, hi]; its upright sides are cut into `bands`
// stacked quads (bands >= 1).
Piece makeBox(Vec3 lo, Vec3 hi, int bands = 1);

// Prism: a simple polygon (counter-clockwise in the a, z plane) swept along
// w = a x z from w0 to w1, placed at origin + a*A + z*Z + w*W.
Piece makePrism(const std::vector<std::pair<double, double>>& profile, Vec3 origin, Vec3 axisA,
                Vec3 axisZ, double w0, double w1);

// Surface of revolution about `axis` through `base`: rings of `segments`
// corners at (radius, height, normal angle) from the profile; a ring of
// radius 0 stays a ring of coincident corners. The base is closed by a fan,
// the top by a pole when `pole`, else by the last ring as a flat polygon.
// Corners share one normal per position, or carry their own per quad when
// `ownPerQuad`.
struct LatheRing {
  double radius, height, normalAngle;  // normal angle: 0 outward, pi/2 along the axis
};
Piece makeLathe(Vec3 base, Vec3 axis, const std::vector<LatheRing>& rings, int segments, bool pole,
                bool ownPerQuad);

// Ring (torus) lying against a face: axis out of the face, centre `centre`.
Piece makeTorus(Vec3 centre, Vec3 axis, double major, double minor, int around, int across);

// Four-sided pyramid with its open base on a face: the base corners are
// given clockwise seen from the apex side; each side is one triangle written
// apex first, the last one being apex, base 3, base 2.
Piece makePyramid(const Vec3 base[4], Vec3 apex);
