// model: the built-in model's layout. A slab with a cross-shaped channel,
// rows of blocks along the four arms of the channel with open lanes above
// them, posts at the channel's edges and small parts on the blocks' faces.
#include "model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// ---- the slab and its channel ------------------------------------------
static const double slabX0 = -25, slabX1 = 23.8075, slabY0 = -21.9942, slabY1 = 22.2594;
static const double slabBottom = -1.64502, slabTop = -1.2667, channelFloor = -1.41683;
static const double armY0 = -0.705094, armY1 = 0.908679;  // the arm along x
static const double armX0 = -0.795575, armX1 = 1.13185;   // the arm along y
static const double laneX = (armX0 + armX1) / 2, laneY = (armY0 + armY1) / 2;  // centre lines

// ---- the model's outer bounds the outermost rows reach ------------------
static const double boundEast = 25, boundWest = -25, boundNorth = 22.9048, boundSouth = -22.9048;

// Upright quad on the plane x = c (EAST/WEST) or y = c (NORTH/SOUTH),
// spanning a0..a1 along the other horizontal axis and z0..z1.
static void addWall(Piece& p, int facing, double c, double a0, double a1, double z0, double z1) {
  switch (facing) {
    case SOUTH: addQuad(p, {a0, c, z0}, {a1, c, z0}, {a1, c, z1}, {a0, c, z1}, SOUTH); break;
    case NORTH: addQuad(p, {a1, c, z0}, {a0, c, z0}, {a0, c, z1}, {a1, c, z1}, NORTH); break;
    case EAST: addQuad(p, {c, a0, z0}, {c, a1, z0}, {c, a1, z1}, {c, a0, z1}, EAST); break;
    default: addQuad(p, {c, a1, z0}, {c, a0, z0}, {c, a0, z1}, {c, a1, z1}, WEST); break;
  }
}

// One side of the slab: the outline with the channel's notch, as seen from
// outside with a running along the side from left to right.
// The point a along the side `facing` (at c across it), at height z.
static Vec3 slabSidePoint(int facing, double c, double a, double z) {
  switch (facing) {
    case SOUTH: return Vec3{a, c, z};
    case NORTH: return Vec3{-a, c, z};
    case EAST: return Vec3{c, a, z};
    default: return Vec3{c, -a, z};
  }
}

static void addSlabSide(Piece& p, int facing, double c, double a0, double a1, double n0, double n1) {
  addFlatPolygon(p, {slabSidePoint(facing, c, a0, slabBottom), slabSidePoint(facing, c, a1, slabBottom),
                     slabSidePoint(facing, c, a1, slabTop), slabSidePoint(facing, c, n1, slabTop),
                     slabSidePoint(facing, c, n1, channelFloor), slabSidePoint(facing, c, n0, channelFloor),
                     slabSidePoint(facing, c, n0, slabTop), slabSidePoint(facing, c, a0, slabTop)},
                 facing);
}

// The slab: the first piece, its first corners and triangles laid out so the
// data opens with the outer corners and the south-west quarter of the top.
static Piece makeSlab() {
  Piece p;
  const double t = slabTop, b = slabBottom;
  const Vec3 opening[16] = {
      {slabX0, slabY0, t}, {slabX0, slabY1, t}, {slabX1, slabY1, t}, {slabX1, slabY0, t},
      {slabX0, slabY0, b}, {slabX0, slabY1, b}, {slabX1, slabY1, b}, {slabX1, slabY0, b},
      {armX1, slabY0, t},  {slabX1, armY0, t},  {slabX1, armY1, t},  {slabX0, armY0, t},
      {armX0, slabY0, t},  {armX1, slabY1, t},  {armX0, slabY1, t},  {armX0, armY0, t}};
  for (const Vec3& v : opening) sharedPosition(p, v);
  addTriangle(p, 12, 15, 11, UP, UP, UP);
  addTriangle(p, 0, 12, 11, UP, UP, UP);
  addTriangle(p, 4, 6, 7, DOWN, DOWN, DOWN);
  addTriangle(p, 4, 5, 6, DOWN, DOWN, DOWN);
  // The other three quarters of the top.
  addQuad(p, {armX1, slabY0, t}, {slabX1, slabY0, t}, {slabX1, armY0, t}, {armX1, armY0, t}, UP);
  addQuad(p, {armX1, armY1, t}, {slabX1, armY1, t}, {slabX1, slabY1, t}, {armX1, slabY1, t}, UP);
  addQuad(p, {slabX0, armY1, t}, {armX0, armY1, t}, {armX0, slabY1, t}, {slabX0, slabY1, t}, UP);
  // The four sides, each notched where an arm of the channel runs out.
  addSlabSide(p, SOUTH, slabY0, slabX0, slabX1, armX0, armX1);
  addSlabSide(p, EAST, slabX1, slabY0, slabY1, armY0, armY1);
  addSlabSide(p, NORTH, slabY1, -slabX1, -slabX0, -armX1, -armX0);
  addSlabSide(p, WEST, slabX0, -slabY1, -slabY0, -armY1, -armY0);
  // The channel's floor: the crossing and its four arms.
  const double f = channelFloor;
  addQuad(p, {armX0, armY0, f}, {armX1, armY0, f}, {armX1, armY1, f}, {armX0, armY1, f}, UP);
  addQuad(p, {armX0, slabY0, f}, {armX1, slabY0, f}, {armX1, armY0, f}, {armX0, armY0, f}, UP);
  addQuad(p, {armX1, armY0, f}, {slabX1, armY0, f}, {slabX1, armY1, f}, {armX1, armY1, f}, UP);
  addQuad(p, {armX0, armY1, f}, {armX1, armY1, f}, {armX1, slabY1, f}, {armX0, slabY1, f}, UP);
  addQuad(p, {slabX0, armY0, f}, {armX0, armY0, f}, {armX0, armY1, f}, {slabX0, armY1, f}, UP);
  // The channel's walls, two for each quarter.
  addWall(p, EAST, armX0, slabY0, armY0, f, t);
  addWall(p, NORTH, armY0, slabX0, armX0, f, t);
  addWall(p, WEST, armX1, slabY0, armY0, f, t);
  addWall(p, NORTH, armY0, armX1, slabX1, f, t);
  addWall(p, WEST, armX1, armY1, slabY1, f, t);
  addWall(p, SOUTH, armY1, armX1, slabX1, f, t);
  addWall(p, EAST, armX0, armY1, slabY1, f, t);
  addWall(p, SOUTH, armY1, slabX0, armX0, f, t);
  return p;
}

// ---- rows of blocks -------------------------------------------------------
// A block of a row: length along its arm, depth away from the lane, top
// height, front distance from the arm's centre line, ridges across its top.
struct BlockSpec {
  double length, depth, top, front;
  int ridges;
};

// The rows of one quarter: along the x arm and along the y arm. The x row's
// first block takes the corner; the y row starts behind it. The last block
// of each row runs out to the row's end (its length here is ignored).
struct QuarterSpec {
  int sx, sy;  // which quarter: signs of x and y
  BlockSpec xRow[7], yRow[7];
};

static const double ridgeHeight = 0.22;

static const QuarterSpec quarters[4] = {
    {+1, +1,
     {{3.6, 2.2, 1.10, 1.25, 0}, {4.2, 1.8, 1.40, 1.25, 0}, {2.8, 2.6, 0.60, 1.35, 0}, {3.9, 1.6, 1.64502, 1.30, 16},
      {2.6, 2.4, 0.30, 1.45, 0}, {3.5, 2.0, 0.90, 1.30, 0}, {0, 2.8, 1.20, 1.25, 0}},
     {{2.4, 2.0, 0.95, 1.30, 0}, {3.1, 2.6, 1.50, 1.20, 12}, {2.2, 1.5, 0.45, 1.40, 0}, {3.4, 2.2, 1.30, 1.25, 0},
      {2.6, 1.9, 0.80, 1.35, 0}, {2.9, 2.9, 1.55, 1.50, 12}, {0, 2.1, 0.70, 1.30, 0}}},
    {-1, +1,
     {{3.2, 2.4, 1.25, 1.30, 0}, {2.7, 1.7, 0.55, 1.35, 0}, {4.6, 2.0, 1.35, 1.20, 15}, {2.5, 2.7, 0.0767, 1.60, 0},
      {3.8, 1.9, 1.00, 1.30, 0}, {3.3, 2.3, 1.45, 1.25, 13}, {0, 1.6, 0.65, 1.40, 0}},
     {{2.9, 1.8, 0.85, 1.55, 0}, {2.3, 2.5, 1.20, 1.50, 0}, {3.6, 1.6, 0.40, 1.65, 0}, {2.1, 2.3, 1.60, 1.50, 0},
      {3.0, 2.0, 1.05, 1.55, 12}, {2.5, 2.8, 0.50, 1.70, 0}, {0, 1.9, 1.30, 1.55, 0}}},
    {-1, -1,
     {{3.4, 2.1, 0.90, 1.50, 0}, {3.9, 2.6, 1.40, 1.45, 0}, {2.6, 1.5, 0.35, 1.60, 0}, {4.3, 2.2, 1.20, 1.50, 0},
      {2.9, 2.9, 0.75, 1.55, 0}, {3.6, 1.8, 1.55, 1.45, 14}, {0, 2.4, 1.00, 1.50, 0}},
     {{2.6, 2.2, 1.15, 1.35, 0}, {3.2, 1.7, 0.60, 1.30, 0}, {2.4, 2.5, 1.45, 1.40, 0}, {2.9, 2.0, 0.25, 1.25, 0},
      {3.5, 2.6, 1.35, 1.30, 0}, {2.2, 1.6, 0.95, 1.45, 9}, {0, 2.3, 0.55, 1.35, 0}}},
    {+1, -1,
     {{3.8, 2.3, 1.30, 1.50, 0}, {2.9, 1.9, 0.70, 1.55, 0}, {3.5, 2.5, 1.50, 1.45, 10}, {4.4, 1.7, 0.45, 1.60, 0},
      {2.7, 2.2, 1.10, 1.50, 11}, {3.3, 2.8, 1.60, 1.45, 0}, {0, 2.0, 0.85, 1.55, 0}},
     {{2.5, 1.9, 0.65, 1.30, 0}, {3.3, 2.4, 1.25, 1.25, 0}, {2.7, 1.6, 0.20, 1.40, 0}, {3.1, 2.7, 1.40, 1.30, 12},
      {2.4, 2.1, 0.90, 1.35, 0}, {3.0, 1.8, 1.15, 1.30, 0}, {0, 2.5, 0.60, 1.40, 0}}},
};

// Where a block stands, with the face of it that fronts the lane.
struct Block {
  Vec3 lo, hi;     // its box, ridges included
  double baseTop;  // top of the box under the ridges
  bool alongX;     // its length runs along x
  int ridges;
};

// Lays one row of seven blocks side by side along an arm: from `start` in
// direction `dir` (+1 or -1) along x (alongX) or y, the last block reaching
// `end`; fronts and depths are measured across the arm from the lane's centre
// line `laneAcross` towards `side`.
static void layOutRow(std::vector<Block>& blocks, const BlockSpec (&row)[7], bool alongX, double start,
                      double end, int dir, double laneAcross, int side) {
  double a = start;
  for (int i = 0; i < 7; i++) {
    const BlockSpec& b = row[i];
    double length = i == 6 ? std::fabs(end - a) : b.length;
    require(length >= 1.5 && length <= 5.7 && b.depth >= 1.4 && b.depth <= 3, "block out of size");
    double a2 = a + dir * length, c1 = laneAcross + side * b.front, c2 = laneAcross + side * (b.front + b.depth);
    double alongLo = std::min(a, a2), alongHi = std::max(a, a2);
    double acrossLo = std::min(c1, c2), acrossHi = std::max(c1, c2);
    Vec3 lo = alongX ? Vec3{alongLo, acrossLo, slabTop} : Vec3{acrossLo, alongLo, slabTop};
    Vec3 hi = alongX ? Vec3{alongHi, acrossHi, b.top} : Vec3{acrossHi, alongHi, b.top};
    blocks.push_back(Block{lo, hi, b.ridges ? b.top - ridgeHeight : b.top, alongX, b.ridges});
    a = a2;
  }
}

static std::vector<Block> layOutBlocks() {
  std::vector<Block> blocks;
  for (const QuarterSpec& q : quarters) {
    // Row along x: from the corner out to the east or west bound.
    layOutRow(blocks, q.xRow, true, laneX + q.sx * q.yRow[0].front, q.sx > 0 ? boundEast : boundWest, q.sx,
              laneY, q.sy);
    // Row along y: behind the corner block out to the north or south bound.
    layOutRow(blocks, q.yRow, false, laneY + q.sy * (q.xRow[0].front + q.xRow[0].depth),
              q.sy > 0 ? boundNorth : boundSouth, q.sy, laneX, q.sx);
  }
  return blocks;
}

// A plain block is a box; a ridged one a prism whose profile rises in a saw
// tooth across its length.
static Piece makeBlock(const Block& b, int bands) {
  if (!b.ridges) return makeBox(b.lo, b.hi, bands);
  Vec3 axisA = b.alongX ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  double length = b.alongX ? b.hi.x - b.lo.x : b.hi.y - b.lo.y;
  std::vector<std::pair<double, double>> profile = {{0, b.lo.z}, {length, b.lo.z}, {length, b.baseTop}};
  for (int i = b.ridges - 1; i >= 0; i--) {
    profile.push_back({(i + 0.5) * length / b.ridges, b.hi.z});
    profile.push_back({i * length / b.ridges, b.baseTop});
  }
  if (b.alongX) return makePrism(profile, {b.lo.x, 0, 0}, axisA, {0, 0, 1}, -b.hi.y, -b.lo.y);
  return makePrism(profile, {0, b.lo.y, 0}, axisA, {0, 0, 1}, b.lo.x, b.hi.x);
}

// ---- faces of the blocks and what sits on them ----------------------------
// An upright face of a block seen from outside: a runs to the right along
// `right`, z up from the block's foot.
struct Face {
  int block;
  Vec3 origin, right, normal;
  double width, height;
};

static Vec3 pointOn(const Face& f, double a, double z, double out) {
  return f.origin + f.right * a + Vec3{0, 0, z} + f.normal * out;
}

static std::vector<Face> uprightFaces(const std::vector<Block>& blocks) {
  std::vector<Face> faces;
  for (int i = 0; i < (int)blocks.size(); i++) {
    const Block& b = blocks[i];
    double h = b.baseTop - b.lo.z, dx = b.hi.x - b.lo.x, dy = b.hi.y - b.lo.y;
    faces.push_back({i, {b.lo.x, b.lo.y, b.lo.z}, {1, 0, 0}, {0, -1, 0}, dx, h});
    faces.push_back({i, {b.hi.x, b.lo.y, b.lo.z}, {0, 1, 0}, {1, 0, 0}, dy, h});
    faces.push_back({i, {b.hi.x, b.hi.y, b.lo.z}, {-1, 0, 0}, {0, 1, 0}, dx, h});
    faces.push_back({i, {b.lo.x, b.hi.y, b.lo.z}, {0, -1, 0}, {-1, 0, 0}, dy, h});
  }
  return faces;
}

// True when the box lo..hi cuts into a block other than `own`.
static bool hitsOtherBlock(const std::vector<Block>& blocks, int own, Vec3 lo, Vec3 hi) {
  for (int i = 0; i < (int)blocks.size(); i++) {
    if (i == own) continue;
    const Block& b = blocks[i];
    if (lo.x < b.hi.x && hi.x > b.lo.x && lo.y < b.hi.y && hi.y > b.lo.y && lo.z < b.hi.z && hi.z > b.lo.z)
      return true;
  }
  return false;
}

static Vec3 lowCorner(Vec3 a, Vec3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
static Vec3 highCorner(Vec3 a, Vec3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

// A spot on a face: where a panel or a small part goes.
struct Spot {
  int face;
  double a, z;
};

// Spots every `spacing` along each face at `level` of its height, keeping
// `reach` clear around them, off the neighbouring blocks and within the
// model's bounds.
static std::vector<Spot> spotsOnFaces(const std::vector<Block>& blocks, const std::vector<Face>& faces,
                                      double spacing, double level, double reach) {
  std::vector<Spot> spots;
  for (int i = 0; i < (int)faces.size(); i++) {
    const Face& f = faces[i];
    int count = (int)std::floor((f.width - 2 * reach) / spacing) + 1;
    if (f.width < 2 * reach) continue;
    double first = (f.width - (count - 1) * spacing) / 2;
    for (int k = 0; k < count; k++) {
      double a = first + k * spacing, z = f.height * level;
      Vec3 lo = lowCorner(pointOn(f, a - reach, z - reach, 0), pointOn(f, a + reach, z + reach, reach));
      Vec3 hi = highCorner(pointOn(f, a - reach, z - reach, 0), pointOn(f, a + reach, z + reach, reach));
      bool inBounds = lo.x >= boundWest && hi.x <= boundEast && lo.y >= boundSouth && hi.y <= boundNorth;
      if (inBounds && !hitsOtherBlock(blocks, f.block, lo, hi)) spots.push_back({i, a, z});
    }
  }
  return spots;
}

// Picks `want` of `have` items spread evenly over them.
static std::vector<int> spreadPick(int have, int want) {
  if (have < want) fprintf(stderr, "meshgen: %d spots for %d parts\n", have, want);
  require(have >= want, "not enough spots on the faces");
  std::vector<int> picked;
  for (int i = 0; i < have; i++)
    if ((long)(i + 1) * want / have > (long)i * want / have) picked.push_back(i);
  return picked;
}

// The generator's own fixed sequence for sizes: same model on every build.
static uint32_t sizeSeed = 20250611u;
static double nextSize(double lo, double hi) {
  sizeSeed = sizeSeed * 1664525u + 1013904223u;
  return lo + (hi - lo) * (double)(sizeSeed >> 8) / 16777216.0;
}

// ---- posts and small parts ------------------------------------------------
// Posts on the slab top at the channel's edges, clear of the camera's eyes:
// along the x arm at x = at, or along the y arm at y = at.
struct PostSpec {
  bool alongX;
  double at;
  bool farSide;  // on the north edge of the x arm, the east edge of the y arm
};
static const PostSpec posts[12] = {{true, 3.0, true},   {true, 8.5, false},  {true, 14.0, true},
                                   {true, -4.0, false}, {true, -9.5, true},  {true, -15.0, false},
                                   {false, 3.0, true},  {false, 8.0, false}, {false, 14.0, true},
                                   {false, -6.0, false}, {false, -11.0, true}, {false, -16.0, false}};
static const double postRadius = 0.05, postTop = 0.37;
static const int postSegments = 12;

// Rounded knobs on the faces, by kind: how many, corners around, rings,
// and whether their corners carry normals of their own per quad.
struct KnobKind {
  int count, segments, rings;
  bool ownPerQuad;
};
static const KnobKind knobKinds[] = {{19, 7, 2, false}, {39, 8, 2, true}};
static const int ringCount = 8;      // rings (tori) on the faces
static const int studCount = 72;     // small square studs on the faces
static const int spikeCount = 4;     // pointed spikes on low block tops
static const int smallPartCount = 159;
static const int panelCount = 786;

static const double panelThickness = 0.02;

static Piece makePost(const PostSpec& s) {
  double x = s.alongX ? s.at : (s.farSide ? armX1 + postRadius : armX0 - postRadius);
  double y = s.alongX ? (s.farSide ? armY1 + postRadius : armY0 - postRadius) : s.at;
  double r = postRadius, shaft = postTop - r - slabTop;
  std::vector<LatheRing> rings = {{r, 0, 0},
                                  {r, shaft, 0},
                                  {r * std::cos(M_PI / 6), shaft + r * std::sin(M_PI / 6), M_PI / 6},
                                  {r * std::cos(M_PI / 3), shaft + r * std::sin(M_PI / 3), M_PI / 3},
                                  {0, shaft + r, M_PI / 2}};
  return makeLathe({x, y, slabTop}, {0, 0, 1}, rings, postSegments, true, true);
}

static Piece makePanel(const Face& f, double a, double z, double w, double h) {
  Vec3 c0 = pointOn(f, a - w / 2, z - h / 2, 0), c1 = pointOn(f, a + w / 2, z + h / 2, panelThickness);
  return makeBox(lowCorner(c0, c1), highCorner(c0, c1));
}

static Piece makeRing(const Face& f, double a, double z) {
  const double major = 0.1, minor = 0.025;
  return makeTorus(pointOn(f, a, z, minor), f.normal, major, minor, 8, 6);
}

static Piece makeStudPyramid(const Face& f, double a, double z, double half, double height) {
  Vec3 base[4] = {pointOn(f, a - half, z + half, 0), pointOn(f, a + half, z + half, 0),
                  pointOn(f, a + half, z - half, 0), pointOn(f, a - half, z - half, 0)};
  return makePyramid(base, pointOn(f, a, z, height));
}

static Piece makeKnob(const Face& f, double a, double z, const KnobKind& k) {
  const double r = 0.05, shaft = 0.07;
  std::vector<LatheRing> rings = {{r, 0, 0}, {r, shaft, 0}};
  if (k.rings == 3) rings.push_back({r * std::cos(M_PI / 4), shaft + r * std::sin(M_PI / 4), M_PI / 4});
  rings.push_back({0, shaft + r, M_PI / 2});
  return makeLathe(pointOn(f, a, z, 0), f.normal, rings, k.segments, true, k.ownPerQuad);
}

static Piece makeStud(const Face& f, double a, double z) {
  Vec3 c0 = pointOn(f, a - 0.06, z - 0.06, 0), c1 = pointOn(f, a + 0.06, z + 0.06, 0.05);
  return makeBox(lowCorner(c0, c1), highCorner(c0, c1));
}

static Piece makeSpike(const Block& b) {
  const double r = 0.04, tall = 0.4;
  double slope = std::atan2(r, tall);
  std::vector<LatheRing> rings = {{r, 0, slope}, {r / 2, tall / 2, slope}, {0, tall, slope}};
  return makeLathe({(b.lo.x + b.hi.x) / 2, (b.lo.y + b.hi.y) / 2, b.hi.z}, {0, 0, 1}, rings, 6, false, false);
}

// ---- the last piece ---------------------------------------------------------
// A stud pyramid on the lane front of the second block of the north-east
// row along x; its apex is the model's last position.
static const Vec3 lastApex = {6.82164, 1.27052, 0.765187};

static Piece makeLastPiece(const std::vector<Block>& blocks) {
  const Block& b = blocks[1];
  require(b.alongX && b.lo.x < lastApex.x && b.hi.x > lastApex.x && b.lo.y > lastApex.y, "last piece off its block");
  Face front{1, {b.lo.x, b.lo.y, b.lo.z}, {1, 0, 0}, {0, -1, 0}, b.hi.x - b.lo.x, b.baseTop - b.lo.z};
  return makeStudPyramid(front, lastApex.x - b.lo.x, lastApex.z - b.lo.z, 0.07, b.lo.y - lastApex.y);
}

// ---- the whole model --------------------------------------------------------
static int positionTotal(const std::vector<Piece>& pieces) {
  int n = 0;
  for (const Piece& p : pieces) n += (int)p.positions.size();
  return n;
}

// Panels: a row along every face at three fifths of its height, spread
// evenly over the spots there are.
static void addPanels(std::vector<Piece>& pieces, const std::vector<Block>& blocks, const std::vector<Face>& faces) {
  std::vector<Spot> spots = spotsOnFaces(blocks, faces, 0.42, 0.6, 0.2);
  for (int i : spreadPick((int)spots.size(), panelCount)) {
    const Spot& s = spots[i];
    double w = nextSize(0.08, 0.32), h = nextSize(0.2, 0.42);
    pieces.push_back(makePanel(faces[s.face], s.a, s.z, w, h));
  }
}

// Spikes on the lowest plain blocks, then the small parts along every face
// at a quarter of its height, their kinds dealt out evenly.
static void addSmallParts(std::vector<Piece>& pieces, const std::vector<Block>& blocks,
                          const std::vector<Face>& faces) {
  std::vector<int> low;
  for (int i = 0; i < (int)blocks.size(); i++)
    if (!blocks[i].ridges && blocks[i].hi.z <= 0.5) low.push_back(i);
  for (int i : spreadPick((int)low.size(), spikeCount)) pieces.push_back(makeSpike(blocks[low[i]]));
  const int knobKindCount = (int)(sizeof knobKinds / sizeof knobKinds[0]);
  std::vector<int> kindTotal;  // knob kinds, then rings, studs, pyramids
  for (const KnobKind& k : knobKinds) kindTotal.push_back(k.count);
  kindTotal.insert(kindTotal.end(), {ringCount, studCount, 2 * ringCount});
  int total = 0;
  for (int n : kindTotal) total += n;
  require(total + spikeCount + 1 == smallPartCount, "small parts do not add up");
  std::vector<int> kindLeft = kindTotal;
  std::vector<Spot> spots = spotsOnFaces(blocks, faces, 1.0, 0.28, 0.16);
  std::vector<int> picked = spreadPick((int)spots.size(), total);
  for (int n = 0; n < total; n++) {
    int kind = 0;
    double best = -1e9;
    for (int k = 0; k < (int)kindLeft.size(); k++) {
      double due = (double)kindTotal[k] * (n + 1) / total - (kindTotal[k] - kindLeft[k]);
      if (kindLeft[k] > 0 && due > best) best = due, kind = k;
    }
    kindLeft[kind]--;
    const Spot& s = spots[picked[n]];
    const Face& f = faces[s.face];
    if (kind < knobKindCount) pieces.push_back(makeKnob(f, s.a, s.z, knobKinds[kind]));
    else if (kind == knobKindCount) pieces.push_back(makeRing(f, s.a, s.z));
    else if (kind == knobKindCount + 1) pieces.push_back(makeStud(f, s.a, s.z));
    else pieces.push_back(makeStudPyramid(f, s.a, s.z, 0.07, 0.08));
  }
}

// Pads the model to its position count: storey lines round the plain blocks
// (four corners each), dealt out block by block, then centre points on their
// tops for what is left. Both keep every face flat and every piece closed.
static void padToPositionCount(std::vector<Piece>& pieces, const std::vector<Block>& blocks) {
  int missing = modelPositionCount - positionTotal(pieces);
  require(missing >= 0, "model has too many positions");
  std::vector<int> bands(blocks.size(), 1);
  for (int loops = missing / 4; loops > 0;)
    for (int i = 0; i < (int)blocks.size() && loops > 0; i++)
      if (!blocks[i].ridges) bands[i]++, loops--;
  for (int i = 0; i < (int)blocks.size(); i++) pieces[1 + i] = makeBlock(blocks[i], bands[i]);
  missing = modelPositionCount - positionTotal(pieces);
  for (int i = 0; i < (int)blocks.size() && missing > 0; i++)
    if (!blocks[i].ridges) fanQuad(pieces[1 + i], pieces[1 + i].fannableQuads[0]), missing--;
  require(missing == 0, "no faces left to pad");
}

// How the counts come out: the rounded parts (posts, spikes, rings, knobs)
// give the 3207 triangles with a normal per corner, and with the ridges and
// pyramids the 4950 normals besides the six axis ones; the padding above
// makes up the positions. Every piece is closed except the 17 pyramids, open
// at their base, and the 8 rings have a hole each, so the triangles number
// 2 x positions - 4 x pieces - 2 x 17 + 4 x 8.
std::vector<Piece> buildModel() {
  std::vector<Piece> pieces;
  pieces.push_back(makeSlab());
  std::vector<Block> blocks = layOutBlocks();
  for (const Block& b : blocks) pieces.push_back(makeBlock(b, 1));
  for (const PostSpec& s : posts) pieces.push_back(makePost(s));
  std::vector<Face> faces = uprightFaces(blocks);
  addPanels(pieces, blocks, faces);
  addSmallParts(pieces, blocks, faces);
  pieces.push_back(makeLastPiece(blocks));
  padToPositionCount(pieces, blocks);
  return pieces;
}
