// video: the show's backdrop, a procedural animation encoded as MPEG-4 in AVI.
//
// 512 x 512 pictures at 25 per second, laid against the show's timeline (the
// player shows picture n at about n x 40 ms of demo time): tunnels, plasma,
// star fields and rings that pulse on the music's beats (120 per minute) and
// flash at its section starts; the scene changes every 5 to 11 s with the
// music's phrases. The show stretches the pictures onto a 4:3 quad and tints
// them (0.95, 0.7, 0.15), so everything is drawn in coordinates squashed by
// that aspect (circles come out round on screen) and in blacks, reds, oranges
// and whites whose green never passes their red: the tint keeps those warm,
// while anything greener than red (or any cyan or blue) comes out an acid
// yellow-green. Per-pixel work is table lookups: angle, depth and radius
// tables made once, sine and palette tables.
#include "makedata.h"
#include "mediawriter.h"
#include "moments.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr int side = 512;           // picture width and height
constexpr int framesPerSecond = 25;
constexpr int frameCount = int(backdropEndTime + 6) * framesPerSecond;  // a little to spare past the backdrop's end
constexpr double aspect = 11.0 / 8.3;              // width over height of the quad the picture covers
constexpr double beatSeconds = 0.5;                // 120 beats per minute, as the music

// The big tables cover twice the picture in each direction, so a moving
// centre is a moving window into them.
constexpr int tableSide = 2 * side;

struct Tables {
  std::vector<uint16_t> angle;    // around the centre, 8.8 fixed point: 256 texels a turn
  std::vector<uint32_t> depth;    // tunnel depth in texels, 8.8 fixed point, grows towards the centre
  std::vector<uint8_t> radius;    // distance from the centre, 0..255 (clamped)
  std::vector<uint8_t> planeX;    // plasma phases, per picture pixel
  std::vector<uint8_t> planeY;
  std::vector<uint8_t> planeDiagonal;
  uint8_t sine[256];              // 0..63
  uint8_t gridTexture[256 * 256]; // tunnel wall: glowing panels
  uint8_t checkTexture[256 * 256];// tunnel wall: soft checks with rivets
  uint8_t tileTexture[256 * 256]; // hard-edged tiles with bright rims: crisp at any distance
  uint8_t fire[256][3];           // black, red, orange, yellow, white
  uint8_t ember[256][3];          // black, deep red, scarlet, orange
};

struct Star {
  double x, y, z;
};

struct Picture {
  std::vector<uint8_t> rgb;  // side x side x 3
};

// ---- tables ------------------------------------------------------------------

uint8_t clampByte(double v) { return uint8_t(std::clamp(v, 0.0, 255.0)); }

void makeTables(Tables& t) {
  const size_t cells = size_t(tableSide) * tableSide;
  t.angle.resize(cells);
  t.depth.resize(cells);
  t.radius.resize(cells);
  for (int y = 0; y < tableSide; y++) {
    for (int x = 0; x < tableSide; x++) {
      const double px = (x - side + 0.5) / (side / 2.0) * aspect;
      const double py = (y - side + 0.5) / (side / 2.0);
      const double r = std::sqrt(px * px + py * py);
      const size_t i = size_t(y) * tableSide + x;
      t.angle[i] = uint16_t(int(std::floor((std::atan2(py, px) / (2 * M_PI) + 0.5) * 65536)) & 65535);
      t.depth[i] = uint32_t(std::min(65535.0, 48.0 / std::max(r, 0.02)) * 256);
      t.radius[i] = clampByte(r * 128);
    }
  }
  const size_t pixels = size_t(side) * side;
  t.planeX.resize(pixels);
  t.planeY.resize(pixels);
  t.planeDiagonal.resize(pixels);
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      const double px = (x - side / 2 + 0.5) / (side / 2.0) * aspect;
      const double py = (y - side / 2 + 0.5) / (side / 2.0);
      const size_t i = size_t(y) * side + x;
      t.planeX[i] = uint8_t(int(std::floor(px * 70)) & 255);
      t.planeY[i] = uint8_t(int(std::floor(py * 90)) & 255);
      t.planeDiagonal[i] = uint8_t(int(std::floor((px + py * 0.6) * 55)) & 255);
    }
  }
  for (int i = 0; i < 256; i++) t.sine[i] = uint8_t(std::lround(31.5 + 31.5 * std::sin(i * 2 * M_PI / 256)));
  // Wall textures, soft-edged: hard edges shimmer as they rush past and cost the encoder dearly.
  for (int v = 0; v < 256; v++) {
    for (int u = 0; u < 256; u++) {
      const double du = std::abs(((u + 16) & 31) - 16.0), dv = std::abs(((v + 16) & 31) - 16.0);
      const double seam = std::exp(-std::pow(std::min(du, dv) / 2.2, 2));
      const double panel = 0.3 + 0.18 * std::sin(u * 2 * M_PI / 64) * std::sin(v * 2 * M_PI / 128);
      t.gridTexture[v * 256 + u] = clampByte(255 * std::max(seam * 0.95, panel));
      const double check = 0.5 + 0.5 * std::tanh(4 * std::sin(u * 2 * M_PI / 128) * std::sin(v * 2 * M_PI / 64));
      const double ru = std::abs(((u + 32) & 63) - 32.0) / 2, rv = std::abs(((v + 16) & 31) - 16.0);
      const double rivet = std::exp(-(ru * ru + rv * rv) / 6);
      t.checkTexture[v * 256 + u] = clampByte(35 + 150 * check + 90 * rivet);
      const int tu = u & 63, tv = v & 63;
      const bool rim = tu < 4 || tv < 4;
      const bool light = ((u >> 6) + (v >> 6)) & 1;
      t.tileTexture[v * 256 + u] = rim ? 250 : light ? uint8_t(150 + (tu + tv) / 2) : uint8_t(30 + tv / 3);
    }
  }
  for (int i = 0; i < 256; i++) {
    const double f = i / 255.0;
    t.fire[i][0] = clampByte(255 * std::min(1.0, f * 2.2));
    t.fire[i][1] = clampByte(255 * std::clamp((f - 0.3) * 1.8, 0.0, 1.0));
    t.fire[i][2] = clampByte(255 * std::clamp((f - 0.75) * 4.0, 0.0, 1.0));
    t.ember[i][0] = clampByte(255 * std::min(1.0, f * 1.5));
    t.ember[i][1] = clampByte(255 * 0.75 * std::clamp((f - 0.4) * 1.7, 0.0, 1.0));
    t.ember[i][2] = clampByte(255 * 0.4 * std::clamp((f - 0.8) * 5.0, 0.0, 1.0));
  }
}

// ---- effects -----------------------------------------------------------------

// Offset of the picture's window into the big tables for a centre at (cx, cy)
// in picture pixels relative to the middle.
size_t windowOrigin(int cx, int cy) { return size_t(side / 2 - cy) * tableSide + size_t(side / 2 - cx); }

// Writes one RGB pixel at `out` and returns where the next one goes.
uint8_t* putColour(uint8_t* out, const uint8_t* colour) {
  out[0] = colour[0];
  out[1] = colour[1];
  out[2] = colour[2];
  return out + 3;
}

// A tunnel: the wall texture wrapped around the view axis, flying forward at
// `speed` texels per second and turning at `spin` per second; dark far away.
void drawTunnel(const Tables& t, Picture& p, const uint8_t* texture, const uint8_t (*palette)[3], double seconds,
                double speed, double spin, int cx, int cy, double brightness) {
  const uint32_t forward = uint32_t(int64_t(seconds * speed * 256) & 0xffffff);
  const uint32_t turn = uint32_t(int64_t(seconds * spin * 256) & 0xffff);
  const int gain = int(brightness * 256);
  const size_t origin = windowOrigin(cx, cy);
  for (int y = 0; y < side; y++) {
    const size_t row = origin + size_t(y) * tableSide;
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    for (int x = 0; x < side; x++) {
      const size_t i = row + x;
      const uint32_t a = t.angle[i] + turn, d = t.depth[i] + forward;
      const int u0 = (a >> 8) & 255, u1 = (u0 + 1) & 255, fu = a & 255;
      const int v0 = (d >> 8) & 255, v1 = (v0 + 1) & 255, fv = d & 255;
      const int top = texture[v0 * 256 + u0] * (256 - fu) + texture[v0 * 256 + u1] * fu;
      const int bottom = texture[v1 * 256 + u0] * (256 - fu) + texture[v1 * 256 + u1] * fu;
      const int texel = (top * (256 - fv) + bottom * fv) >> 16;  // bilinear: smooth where the wall is near
      const int near = std::min(255, t.radius[i] * t.radius[i] / 40);  // fades into the distance
      const int value = texel * near >> 8;
      const uint8_t* c = palette[std::min(255, value * gain >> 8)];
      out = putColour(out, c);
    }
  }
}

// Plasma: four travelling sine waves summed, through a palette; `banded` cuts
// the sum into eight flat bands (the same motion with sharp edges).
void drawPlasmaField(const Tables& t, Picture& p, const uint8_t (*palette)[3], double seconds, double pace, int cx,
                     int cy, double brightness, bool banded) {
  const int a = int(seconds * 37 * pace), b = int(seconds * -23 * pace), c = int(seconds * 51 * pace),
            d = int(seconds * 29 * pace);
  const int gain = int(brightness * 256);
  const size_t origin = windowOrigin(cx, cy);
  for (int y = 0; y < side; y++) {
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    const size_t row = size_t(y) * side;
    const size_t bigRow = origin + size_t(y) * tableSide;
    for (int x = 0; x < side; x++) {
      const size_t i = row + x;
      const int value = t.sine[(t.planeX[i] + a) & 255] + t.sine[(t.planeY[i] + b) & 255] +
                        t.sine[(t.planeDiagonal[i] + c) & 255] + t.sine[(t.radius[bigRow + x] * 2 + d) & 255];
      const int shade = banded ? 40 + (value >> 5) * 26 : t.sine[value & 255] * 4;
      out = putColour(out, palette[std::min(255, shade * gain >> 8)]);
    }
  }
}

void drawPlasma(const Tables& t, Picture& p, const uint8_t (*palette)[3], double seconds, double pace, int cx, int cy,
                double brightness) {
  drawPlasmaField(t, p, palette, seconds, pace, cx, cy, brightness, false);
}

// Rings running outwards from the centre, cut into turning segments.
void drawRings(const Tables& t, Picture& p, double seconds, double brightness) {
  const int run = int(seconds * 90);
  const int turn = int(seconds * 20);
  const int gain = int(brightness * 256);
  const size_t origin = windowOrigin(0, 0);
  for (int y = 0; y < side; y++) {
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    const size_t row = origin + size_t(y) * tableSide;
    for (int x = 0; x < side; x++) {
      const size_t i = row + x;
      const int wave = t.sine[(t.radius[i] * 6 - run) & 255];
      const int segment = t.sine[((t.angle[i] >> 8) * 4 + turn) & 255];
      const int value = std::max(0, wave * 8 - 330) * (segment + 24) >> 6;
      const uint8_t* col = t.fire[std::min(255, value * gain >> 8)];
      out = putColour(out, col);
    }
  }
}

// Rays turning about the centre, bright at the middle and fading outwards.
void drawRays(const Tables& t, Picture& p, const uint8_t (*palette)[3], double seconds, int rays, double spin,
              double brightness) {
  const int turn = int(seconds * spin * 256 / 360) & 255;
  const int gain = int(brightness * 256);
  const size_t origin = windowOrigin(0, 0);
  for (int y = 0; y < side; y++) {
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    const size_t row = origin + size_t(y) * tableSide;
    for (int x = 0; x < side; x++) {
      const size_t i = row + x;
      const int ray = t.sine[((t.angle[i] >> 8) * rays + turn) & 255];        // 0..63 around
      const int near = std::max(0, 255 - t.radius[i]);                         // 255 at the centre
      const int value = (ray * 3 + 40) * near >> 8;                            // 0..229
      const uint8_t* col = palette[std::min(255, (value + (near * near >> 10)) * gain >> 8)];
      out = putColour(out, col);
    }
  }
}

// Adds a soft round dot (round on screen: squashed across in the picture).
void addDot(Picture& p, double cx, double cy, double radius, double strength) {
  const double rx = radius / aspect;
  const int x0 = std::max(0, int(cx - rx)), x1 = std::min(side - 1, int(cx + rx) + 1);
  const int y0 = std::max(0, int(cy - radius)), y1 = std::min(side - 1, int(cy + radius) + 1);
  for (int y = y0; y <= y1; y++) {
    for (int x = x0; x <= x1; x++) {
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / radius;
      const double fall = 1 - (dx * dx + dy * dy);
      if (fall <= 0) continue;
      uint8_t* out = &p.rgb[(size_t(y) * side + x) * 3];
      const int add = int(fall * fall * strength);
      out[0] = uint8_t(std::min(255, out[0] + add));
      out[1] = uint8_t(std::min(255, out[1] + add * 11 / 16));  // warm white: dim stars stay red-brown
      out[2] = uint8_t(std::min(255, out[2] + add * 5 / 16));
    }
  }
}

// A star field flying towards the viewer; `seconds` moves it forward.
void drawStars(const std::vector<Star>& stars, Picture& p, double seconds, double speed, double strength) {
  for (const Star& s : stars) {
    double z = std::fmod(s.z - seconds * speed, 4.0);
    if (z < 0) z += 4.0;
    z += 0.15;
    const double sx = side / 2.0 + s.x / z * side / 2.0 / aspect;
    const double sy = side / 2.0 + s.y / z * side / 2.0;
    const double radius = std::min(14.0, 5.0 / z);
    addDot(p, sx, sy, radius, strength * std::min(1.0, (4.15 - z) * 0.6));
  }
}

// A rotating, breathing zoom over a 256 x 256 texture, sampled without
// smoothing so its edges stay sharp.
void drawRotozoom(const uint8_t* texture, const uint8_t (*palette)[3], Picture& p, double seconds, double spin,
                  double zoom, double brightness) {
  const double angle = seconds * spin;
  const double scale = zoom * 256 / side;  // texels per picture pixel
  const int32_t dux = int32_t(std::cos(angle) * scale * aspect * 65536), dvx = int32_t(std::sin(angle) * scale * aspect * 65536);
  const int32_t duy = int32_t(-std::sin(angle) * scale * 65536), dvy = int32_t(std::cos(angle) * scale * 65536);
  const int32_t driftU = int32_t(seconds * 40 * 65536), driftV = int32_t(seconds * 25 * 65536);
  const int gain = int(brightness * 256);
  for (int y = 0; y < side; y++) {
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    int32_t u = driftU + (y - side / 2) * duy - side / 2 * dux, v = driftV + (y - side / 2) * dvy - side / 2 * dvx;
    for (int x = 0; x < side; x++, u += dux, v += dvx) {
      const int texel = texture[((v >> 16) & 255) * 256 + ((u >> 16) & 255)];
      out = putColour(out, palette[std::min(255, texel * gain >> 8)]);
    }
  }
}

// A vortex: `arms` hard-edged spiral arms wound into the centre, turning.
void drawSpiral(const Tables& t, Picture& p, const uint8_t (*palette)[3], double seconds, int arms, double twist,
                double speed, int cx, int cy, double brightness) {
  const int run = int(seconds * speed * 256);
  const int gain = int(brightness * 256);
  const int wind = int(twist * 256);
  const size_t origin = windowOrigin(cx, cy);
  for (int y = 0; y < side; y++) {
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    const size_t row = origin + size_t(y) * tableSide;
    for (int x = 0; x < side; x++) {
      const size_t i = row + x;
      const int phase = ((t.angle[i] * arms >> 8) + int((int64_t(t.depth[i]) * wind) >> 16) + run) & 255;
      const int arm = phase < 100 ? 255 : phase < 112 ? 255 - (phase - 100) * 18 : 40;  // a sharp trailing edge
      const int near = std::min(255, t.radius[i] * 3);                                   // a dark eye
      out = putColour(out, palette[std::min(255, (arm * near >> 8) * gain >> 8)]);
    }
  }
}

void drawBandedPlasma(const Tables& t, Picture& p, const uint8_t (*palette)[3], double seconds, double pace, int cx,
                      int cy, double brightness) {
  drawPlasmaField(t, p, palette, seconds, pace, cx, cy, brightness, true);
}

// Two sets of rings from two moving centres, multiplied: where their bright
// bands cross the light pools, a moire that swims as the centres move.
void drawMoire(const Tables& t, Picture& p, const uint8_t (*palette)[3], double seconds, double brightness) {
  const int ax = int(120 * std::sin(seconds * 0.9)), ay = int(90 * std::sin(seconds * 0.7 + 1));
  const int bx = int(-110 * std::sin(seconds * 0.6 + 2)), by = int(100 * std::cos(seconds * 0.8));
  const size_t first = windowOrigin(ax, ay), second = windowOrigin(bx, by);
  const int run = int(seconds * 60);
  const int gain = int(brightness * 256);
  for (int y = 0; y < side; y++) {
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    const size_t rowA = first + size_t(y) * tableSide, rowB = second + size_t(y) * tableSide;
    for (int x = 0; x < side; x++) {
      const int ringA = t.sine[(t.radius[rowA + x] * 5 - run) & 255], ringB = t.sine[(t.radius[rowB + x] * 5 + run) & 255];
      const int value = std::clamp((ringA * ringB >> 2) - 250, 0, 255);  // 0..742 before the clamp: hard-edged pools
      out = putColour(out, palette[std::min(255, (value + 40) * gain >> 8)]);
    }
  }
}

// A kaleidoscope: the tile texture seen through six mirrored wedges, the
// pattern running outwards and turning.
void drawKaleidoscope(const Tables& t, Picture& p, const uint8_t* texture, const uint8_t (*palette)[3], double seconds,
                      double spin, double speed, double brightness) {
  const int turn = int(seconds * spin * 256) & 255;
  const int run = int(seconds * speed);
  const int gain = int(brightness * 256);
  const size_t origin = windowOrigin(0, 0);
  for (int y = 0; y < side; y++) {
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    const size_t row = origin + size_t(y) * tableSide;
    for (int x = 0; x < side; x++) {
      const size_t i = row + x;
      const int wedge = (((t.angle[i] >> 8) + turn) * 6) & 255;
      const int mirrored = wedge < 128 ? wedge : 255 - wedge;
      const int texel = texture[((t.radius[i] - run) & 255) * 256 + mirrored];
      const int fade = std::max(0, 300 - t.radius[i]);  // darker towards the corners
      out = putColour(out, palette[std::min(255, (texel * std::min(256, fade) >> 8) * gain >> 8)]);
    }
  }
}

// Rising flames: a heat field fed from below, each cell the cooled mean of
// the cells under it; kept from picture to picture, so the pictures must be
// drawn in order. `feed` (0..1) is how hot the bottom burns.
struct Flames {
  std::vector<uint16_t> heat;  // (side + 2) rows of side cells, the last two the fuel; 8.8 fixed point
  uint32_t seed = 0x2545f491u;
};

void drawFlames(Flames& f, Picture& p, const uint8_t (*palette)[3], double feed, double brightness) {
  const int rows = side + 2;
  if (f.heat.empty()) f.heat.assign(size_t(rows) * side, 0);
  for (int y = side; y < rows; y++)
    for (int x = 0; x < side; x++) {
      f.seed ^= f.seed << 13;
      f.seed ^= f.seed >> 17;
      f.seed ^= f.seed << 5;
      f.heat[size_t(y) * side + x] = (f.seed >> 24) < unsigned(200 * feed) ? 65535 : 0;
    }
  for (int pass = 0; pass < 10; pass++)  // ten rows a picture: the flames climb fast
    for (int y = 0; y < side; y++) {
      uint16_t* row = &f.heat[size_t(y) * side];
      const uint16_t* below = row + side;
      const uint16_t* further = row + 2 * side;
      for (int x = 0; x < side; x++) {
        const int sum = below[(x + side - 1) % side] + below[x] + below[(x + 1) % side] + further[x];
        row[x] = uint16_t(std::max(0, (sum >> 2) - 120));  // cools by half a level a row: tall flames
      }
    }
  const int gain = int(brightness * 256);
  for (int y = 0; y < side; y++) {
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    const uint16_t* row = &f.heat[size_t(y) * side];
    for (int x = 0; x < side; x++) out = putColour(out, palette[std::min(255, (row[x] >> 8) * gain >> 8)]);
  }
}

// A flight low over a tiled floor and under a tiled ceiling that meet at the
// horizon, banking with `bank`: the tiles' edges stay sharp into the distance.
void drawFloor(const uint8_t* texture, const uint8_t (*palette)[3], Picture& p, double seconds, double speed,
               double bank, double brightness) {
  const int gain = int(brightness * 256);
  const int32_t forward = int32_t(seconds * speed * 256);
  const double tilt = std::sin(bank) * 0.35;  // the horizon tilts as the flight banks
  for (int y = 0; y < side; y++) {
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    for (int x = 0; x < side; x++) {
      const double dy = (y - side / 2 + 0.5) + (x - side / 2) * tilt;
      const double height = std::fabs(dy);
      if (height < 2) {
        out = putColour(out, palette[0]);
        continue;
      }
      const double z = 9000.0 / height;  // depth in texels
      const int32_t u = int32_t((x - side / 2) * aspect * z / 64 * 256) + (dy < 0 ? 128 << 8 : 0);
      const int32_t v = int32_t(z * 256) + forward;
      const int texel = texture[((v >> 8) & 255) * 256 + ((u >> 8) & 255)];
      const int near = std::min(255, int(height * height / 40));  // the distance sinks into the dark
      out = putColour(out, palette[std::min(255, (texel * near >> 8) * gain >> 8)]);
    }
  }
}

// Stars stretched into streaks along their flight: the jump to light speed.
void drawWarp(const std::vector<Star>& stars, Picture& p, double seconds, double speed, double strength) {
  for (int k = 0; k < 6; k++) drawStars(stars, p, seconds - k * 0.012 * speed, speed, strength * (1 - k / 7.0));
}

// Adds `flash` of a warm white (1, 0.65, 0.3): under the backdrop's tint it
// comes out orange at full strength and a deep red-brown as it fades, never
// the olive that a grey flash fading over black turns into.
void flashWarm(Picture& p, double flash) {
  if (flash < 1.0 / 255) return;
  const int add[3] = {int(flash * 255), int(flash * 166), int(flash * 77)};
  for (size_t i = 0; i < p.rgb.size(); i += 3)
    for (int k = 0; k < 3; k++) p.rgb[i + k] = uint8_t(std::min(255, p.rgb[i + k] + add[k]));
}

// ---- the timeline -------------------------------------------------------------

// The player shows picture n from n x 40 ms, so a moment between two pictures
// is shown by the picture before it: a beat at x.5 s flashes on the picture
// at x.48 s, whose 40 ms hold the beat. `pictureOf` gives that picture's
// number and `gridTime` its start.
int pictureOf(double seconds) { return int(std::floor(seconds * framesPerSecond + 1e-6)); }
double gridTime(double seconds) { return double(pictureOf(seconds)) / framesPerSecond; }

// Moments the music marks with a hit, in seconds: the picture flashes. Each
// change of scene below is one of them.
const double flashTimes[] = {dropTime,
                             firstStretchSceneTimes[0],
                             firstStretchSceneTimes[1],
                             firstStretchSceneTimes[2],
                             firstStretchSceneTimes[3],
                             noiseBurstTimes[0],
                             noiseBurstTimes[1],
                             returnTime,
                             secondStretchSceneTimes[0],
                             secondStretchSceneTimes[1],
                             countdownTimes[0],
                             countdownTimes[1],
                             countdownTimes[2],
                             countdownTimes[3],
                             lastRunTime};

// The beat's pulse at picture n: 1 on the picture that holds the beat,
// falling over the beat.
double beatPulse(int n) {
  const double s = double(n) / framesPerSecond;
  double beat = std::floor(s / beatSeconds) * beatSeconds;
  if (pictureOf(beat + beatSeconds) <= n) beat += beatSeconds;  // the next beat already holds this picture
  const double since = s - gridTime(beat);
  return std::exp(-since / beatSeconds * 5);
}

double flashAt(int n) {
  const double s = double(n) / framesPerSecond;
  double flash = 0;
  for (double f : flashTimes)
    if (n >= pictureOf(f)) flash = std::max(flash, std::exp(-(s - gridTime(f)) * 7));
  return flash;
}

// How far into a noise burst picture n lies, 0..1, or -1 outside.
double burstProgress(int n) {
  const double s = double(n) / framesPerSecond;
  for (int i = 0; i < 2; i++)  // the pictures that start inside the burst
    if (n >= pictureOf(noiseBurstTimes[i]) && s < noiseBurstEndTimes[i])
      return (s - gridTime(noiseBurstTimes[i])) / noiseBurstSeconds;
  return -1;
}

// The scenes of the backdrop, each starting on a hit of the music.
struct Scene {
  double start;
  const char* name;
};
const Scene scenes[] = {
    {0, "plasma (never seen)"},
    {dropTime, "panelled tunnel"},
    {firstStretchSceneTimes[0], "spinning tiles"},
    {firstStretchSceneTimes[1], "vortex in stars"},
    {firstStretchSceneTimes[2], "rays in stars"},
    {firstStretchSceneTimes[3], "banded plasma"},
    {noiseBurstTimes[0], "moire in stars"},
    {noiseBurstTimes[1], "tiled tunnel"},
    {breakdownTime, "black (flythrough)"},
    {returnTime, "flames in warp"},
    {secondStretchSceneTimes[0], "kaleidoscope"},
    {secondStretchSceneTimes[1], "floor flight in stars"},
    {countdownTimes[0], "rings (countdown)"},
    {lastRunTime, "chequered tunnel in warp"},
    {backdropEndTime, "black"},
};

int sceneOf(int n) {
  int i = 0;
  while (i + 1 < int(std::size(scenes)) && n >= pictureOf(scenes[i + 1].start)) i++;
  return i;
}

// What persists from picture to picture.
struct Animation {
  Flames flames;
};

// Draws picture n into p. The backdrop shows from 28 s to 84 s and from 110 s
// to 156 s; the pictures between are never seen and stay black. Each
// stretch's last pictures flash, so the cut to the flythrough at 84 s and
// the backdrop's end at 156 s land on light with their hits.
void drawFrame(const Tables& t, const std::vector<Star>& stars, Animation& a, Picture& p, int n) {
  const double s = double(n) / framesPerSecond;
  const double pulse = beatPulse(n);
  const int swayX = int(70 * std::sin(s * 0.7)), swayY = int(45 * std::sin(s * 0.53 + 1));
  const double lift = 0.3 * pulse;
  switch (sceneOf(n)) {
    case 0: drawPlasma(t, p, t.fire, s, 0.5, 0, 0, 0.55); break;
    case 1: drawTunnel(t, p, t.gridTexture, t.fire, s, 60, 8, swayX, swayY, 0.75 + lift); break;
    case 2: drawRotozoom(t.tileTexture, t.ember, p, s, 0.6, 1.1 + 0.35 * std::sin(s * 0.8), 0.85 + lift); break;
    case 3:
      drawSpiral(t, p, t.fire, s, 3, 1.5, 0.8, swayX, swayY, 0.75 + lift);
      drawStars(stars, p, s, 1.2, 150);
      break;
    case 4:
      drawRays(t, p, t.ember, s, 6, 40, 0.8 + lift);
      drawStars(stars, p, s, 1.0, 120);
      break;
    case 5: drawBandedPlasma(t, p, t.ember, s, 1.0, swayX, swayY, 0.8 + lift); break;
    case 6:
      drawMoire(t, p, t.fire, s, 0.7 + 0.35 * pulse);
      drawStars(stars, p, s, 1.5, 130);
      break;
    case 7: drawTunnel(t, p, t.tileTexture, t.ember, s, 130, -18, swayY, swayX, 0.8 + lift); break;
    case 9:
      drawFlames(a.flames, p, t.fire, 0.55 + 0.45 * pulse, 0.8 + lift);
      drawWarp(stars, p, s, 2.0, 120);
      break;
    case 10: drawKaleidoscope(t, p, t.tileTexture, t.fire, s, -0.15, 60, 0.75 + lift); break;
    case 11:
      drawFloor(t.tileTexture, t.ember, p, s, 220, s * 0.6, 0.9 + lift);
      drawStars(stars, p, s, 1.0, 110);
      break;
    case 12: drawRings(t, p, s, 0.55 + 0.2 * pulse); break;
    case 13:
      drawTunnel(t, p, t.checkTexture, t.fire, s, 150, 25, swayX * 2, swayY * 2, 0.85 + lift);
      drawWarp(stars, p, s, 2.5, 150);
      break;
    default: std::fill(p.rgb.begin(), p.rgb.end(), 0); break;
  }
  double flash = 0.85 * flashAt(n);
  const double burst = burstProgress(n);
  if (burst >= 0) flash = std::max(flash, 1.0 - 0.55 * burst);  // white-hot, settling to bright orange
  // The backdrop's last pictures before the flythrough and before its end
  // flash up to full light: the cut lands on the hit.
  const int cutToFlythrough = pictureOf(breakdownTime), backdropEnd = pictureOf(backdropEndTime);
  if (n >= cutToFlythrough - 3 && n <= cutToFlythrough) flash = std::max(flash, 0.6 + 0.4 * (n - cutToFlythrough + 3) / 3);
  if (n >= backdropEnd - 4 && n < backdropEnd) flash = std::max(flash, 0.6 + 0.4 * (n - backdropEnd + 4) / 3);
  flashWarm(p, flash);
}

// ---- encoding ----------------------------------------------------------------

struct Encoder {
  MediaWriter writer;
  AVFrame* frame;
  SwsContext* converter;
};

void check(int result, const char* what) {
  if (result < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    failMaking(std::string("video: ") + what + ": " + text);
  }
}

// Ends the program when a step of the media writer failed.
void checkWriter(bool ok, const Encoder& e) {
  if (!ok) failMaking("video: " + e.writer.path + ": " + e.writer.error);
}

Encoder openEncoder(const std::string& path) {
  Encoder e{};
  if (!avcodec_find_encoder_by_name("mpeg4")) failMaking("video: FFmpeg has no mpeg4 encoder");
  VideoTrackSpec mpeg4 = {};
  mpeg4.encoder = "mpeg4";
  mpeg4.width = side;
  mpeg4.height = side;
  mpeg4.fps = framesPerSecond;
  mpeg4.gop = 100;
  mpeg4.noBFrames = true;
  mpeg4.threads = 1;  // one slice layout, whatever the machine
  mpeg4.qscale = 6;
  checkWriter(openMediaWriter(&e.writer, path.c_str(), "avi", true), e);
  checkWriter(addVideoTrack(&e.writer, mpeg4), e);
  checkWriter(startMediaWriter(&e.writer, nullptr), e);
  e.frame = allocVideoFrame(&e.writer);
  if (!e.frame) failMaking("video: no frame buffer");
  e.converter = sws_getContext(side, side, AV_PIX_FMT_RGB24, side, side, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!e.converter) failMaking("video: no RGB to YUV converter");
  return e;
}

void closeEncoder(Encoder& e) {
  checkWriter(finishMediaWriter(&e.writer), e);
  sws_freeContext(e.converter);
  av_frame_free(&e.frame);
  closeMediaWriter(&e.writer);
}

}  // namespace

// Draws and encodes the whole animation into dir/video.avi.
void makeVideo(const std::string& dir) {
  Tables* tables = new Tables;
  makeTables(*tables);
  std::vector<Star> stars(260);
  uint32_t seed = 0x9e3779b9u;
  auto random = [&seed] {  // xorshift32, in -1..1
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return (seed >> 8) / 8388608.0 - 1.0;
  };
  for (Star& s : stars) s = {random() * 1.5, random() * 1.2, (random() + 1) * 2};

  const std::string path = dir + "/" + videoFileName;
  const std::string temp = path + ".part";
  Encoder encoder = openEncoder(temp);
  Picture picture{std::vector<uint8_t>(size_t(side) * side * 3)};
  Animation animation;
  for (int n = 0; n < frameCount; n++) {
    drawFrame(*tables, stars, animation, picture, n);
    const uint8_t* source[1] = {picture.rgb.data()};
    const int sourceStride[1] = {side * 3};
    check(av_frame_make_writable(encoder.frame), "frame buffer");
    sws_scale(encoder.converter, source, sourceStride, 0, side, encoder.frame->data, encoder.frame->linesize);
    encoder.frame->pts = n;
    checkWriter(writeVideoFrame(&encoder.writer, encoder.frame), encoder);
    reportProgress(videoPart, 100 * (n + 1) / frameCount);
  }
  closeEncoder(encoder);
  moveIntoPlace(temp, path);
  delete tables;
}
