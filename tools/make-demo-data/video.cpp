// video: the show's backdrop, a procedural animation encoded as MPEG-4 in AVI.
//
// 512 x 512 pictures at 25 per second, laid against the show's timeline (the
// player shows picture n at about n x 40 ms of demo time): tunnels, plasma,
// star fields, flames, ribbons and rings that pulse on the music's beats (120
// per minute, the first of each bar strongest) and change scene with the
// music's phrases, each change its own way in: a flash, a wipe, a cut on the
// beat, a cut that carries the motion on. The show stretches the pictures
// onto a 4:3 quad and tints them (0.95, 0.7, 0.15), so everything is drawn in
// coordinates squashed by that aspect (circles come out round on screen) and
// in blacks, reds, oranges and whites whose green never passes their red: the
// tint keeps those warm, while anything greener than red (or any cyan or
// blue) comes out an acid yellow-green. Every picture is drawn at twice its
// size across and down and averaged (smooth edges), and fades to black over
// its outer pixels: the player repeats the texture and filters it linearly,
// so a lit edge would bleed into the opposite one. Per-pixel work is table
// lookups: angle, depth and radius tables made once, sine, noise and palette
// tables; each picture depends only on its number, so several are drawn at once.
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
#include <thread>

namespace {

constexpr int pictureSide = 512;    // the encoded picture's width and height
constexpr int superSample = 2;      // drawn at twice that across and down, each picture pixel the mean of four
constexpr int side = pictureSide * superSample;  // the drawing's width and height; sizes below are in picture pixels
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
  uint8_t cloud[256 * 256];       // smooth value noise that wraps: the flames' fuel
};

struct Star {
  double x, y, z;
};

struct Picture {
  std::vector<uint8_t> rgb;  // side x side x 3 while drawing; pictureSide x pictureSide x 3 once averaged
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
  // Value noise: random values on a 16 x 16 lattice, smoothly interpolated.
  uint32_t seed = 0x51f15eedu;
  double lattice[16][16];
  for (auto& row : lattice)
    for (double& v : row) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      v = (seed >> 8) / 16777216.0;
    }
  for (int v = 0; v < 256; v++)
    for (int u = 0; u < 256; u++) {
      const int cu = u >> 4, cv = v >> 4;
      const double fu = (u & 15) / 16.0, fv = (v & 15) / 16.0;
      const double su = fu * fu * (3 - 2 * fu), sv = fv * fv * (3 - 2 * fv);
      const double top = lattice[cv][cu] + (lattice[cv][(cu + 1) & 15] - lattice[cv][cu]) * su;
      const double bottom = lattice[(cv + 1) & 15][cu] + (lattice[(cv + 1) & 15][(cu + 1) & 15] - lattice[(cv + 1) & 15][cu]) * su;
      t.cloud[v * 256 + u] = clampByte(255 * (top + (bottom - top) * sv));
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
// the sum into eight flat bands with bright contours (the same motion with sharp edges).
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
      const int rim = (value & 31) < 3 ? 90 : 0;  // a glowing contour along each band's lower edge
      const int shade = banded ? 40 + (value >> 5) * 26 + rim : t.sine[value & 255] * 4;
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

// Rays turning about a centre (cx, cy) low in the picture, bright at it and
// fading outwards, over a horizon through the centre: below it the rays
// lie on water, broken into bands that run towards the viewer.
void drawSunburst(const Tables& t, Picture& p, const uint8_t (*palette)[3], double seconds, int rays, double spin,
                  int cx, int cy, double brightness) {
  const int turn = int(seconds * spin * 256 / 360) & 255;
  const int gain = int(brightness * 256);
  const size_t origin = windowOrigin(cx, cy);
  const int horizon = side / 2 + cy;
  const int run = int(seconds * 160);
  for (int y = 0; y < side; y++) {
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    const size_t row = origin + size_t(y) * tableSide;
    const int below = y - horizon;  // drawing pixels under the horizon
    const int water = below > 0 ? t.sine[(int(48000.0 / below) + run) & 255] : 63;  // bands closer towards the horizon
    const int reflect = below > 0 ? 90 + water * 2 : 256;
    for (int x = 0; x < side; x++) {
      const size_t i = row + x;
      const int ray = t.sine[((t.angle[i] >> 8) * rays + turn) & 255];  // 0..63 around
      const int near = std::max(0, 255 - t.radius[i]);                  // 255 at the centre
      const int value = ((ray * 3 + 40) * near >> 8) + (near * near >> 10);
      out = putColour(out, palette[std::min(255, (value * reflect >> 8) * gain >> 8)]);
    }
  }
}

// Adds a soft round dot (round on screen: squashed across in the picture).
void addDot(Picture& p, double cx, double cy, double radius, double strength) {
  radius *= superSample;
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
  const int run = int(int64_t(seconds * speed * 65536) & 0xffff);
  const int gain = int(brightness * 256);
  const int wind = int(twist * 256);
  const size_t origin = windowOrigin(cx, cy);
  for (int y = 0; y < side; y++) {
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    const size_t row = origin + size_t(y) * tableSide;
    for (int x = 0; x < side; x++) {
      const size_t i = row + x;
      // The phase in 8.8 fixed point: whole units would step the edges where it changes slowly.
      const int phase = ((t.angle[i] * arms) + int((int64_t(t.depth[i]) * wind) >> 8) + run) & 0xffff;
      const int arm = phase < 100 << 8 ? 255 : phase < 112 << 8 ? 255 - ((phase - (100 << 8)) * 18 >> 8) : 40;  // a sharp trailing edge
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
  const int ax = int(120 * superSample * std::sin(seconds * 0.9)), ay = int(90 * superSample * std::sin(seconds * 0.7 + 1));
  const int bx = int(-110 * superSample * std::sin(seconds * 0.6 + 2)), by = int(100 * superSample * std::cos(seconds * 0.8));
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

// Ribbons of light across the picture, each a travelling wave that drifts
// sideways at its own pace over a dark ground: motion across, not into, the picture.
void drawRibbons(const Tables& t, Picture& p, const uint8_t (*palette)[3], double seconds, double brightness) {
  constexpr int count = 5;
  const double heights[count] = {-0.55, -0.25, 0.0, 0.28, 0.56};  // where each lies, -1 top .. 1 bottom
  const double waves[count] = {1.3, 2.1, 1.7, 2.6, 1.1};          // waves across the picture
  const double paces[count] = {0.9, -0.6, 1.3, 0.7, -1.0};        // turns a second
  const double widths[count] = {0.05, 0.035, 0.07, 0.03, 0.045};
  const int gain = int(brightness * 256);
  std::vector<double> centre(size_t(side) * count);
  for (int x = 0; x < side; x++)
    for (int k = 0; k < count; k++) {
      const double u = double(x) / side;
      const double swing = 0.16 * std::sin(2 * M_PI * (u * waves[k] + seconds * paces[k] * 0.25 + k * 0.37)) +
                           0.05 * std::sin(2 * M_PI * (u * waves[k] * 2.3 - seconds * 0.4 + k));
      centre[size_t(x) * count + k] = (heights[k] + swing + 1) * side / 2;
    }
  for (int y = 0; y < side; y++) {
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    const int ground = 10 + (t.sine[(y * 256 / side + int(seconds * 20)) & 255] >> 2);  // a faint swell behind
    for (int x = 0; x < side; x++) {
      double light = 0;
      for (int k = 0; k < count; k++) {
        const double d = (y - centre[size_t(x) * count + k]) / (widths[k] * side / 2);
        light += 1 / (1 + d * d * d * d);  // a bright core with soft shoulders
      }
      const int value = ground + int(std::min(1.0, light) * 235);
      out = putColour(out, palette[std::min(255, value * gain >> 8)]);
    }
  }
}

// The noise at (u, v) in 8.8 fixed-point texels, smoothly between them.
int cloudAt(const Tables& t, int u, int v) {
  const int u0 = (u >> 8) & 255, v0 = (v >> 8) & 255, u1 = (u0 + 1) & 255, v1 = (v0 + 1) & 255;
  const int fu = u & 255, fv = v & 255;
  const int top = t.cloud[v0 * 256 + u0] * (256 - fu) + t.cloud[v0 * 256 + u1] * fu;
  const int bottom = t.cloud[v1 * 256 + u0] * (256 - fu) + t.cloud[v1 * 256 + u1] * fu;
  return (top * (256 - fv) + bottom * fv) >> 16;
}

// Rising flames: three octaves of the noise scrolling upwards at different
// paces, swaying, hottest at the bottom and burning out towards the top; the
// bottom keeps the noise's shape, so it is no even strip. `feed` (0..1) is
// how high they reach.
void drawFlames(const Tables& t, Picture& p, const uint8_t (*palette)[3], double seconds, double feed,
                double brightness) {
  const int gain = int(brightness * 256);
  for (int y = 0; y < side; y++) {
    uint8_t* out = &p.rgb[size_t(y) * side * 3];
    const double v = double(y) / side;  // 0 at the top
    const double base = std::pow(v, 1.3) * (0.8 + 0.3 * feed);  // the fuel: hot below, none at the top
    const int rise1 = int((v * 1.5 + seconds * 0.6) * 65536), rise2 = int((v * 3 + seconds * 1.0) * 65536),
              rise3 = int((v * 6 + seconds * 1.6) * 65536);
    const int sway = int(40 * 256 * std::sin(v * 5 + seconds * 1.7));
    for (int x = 0; x < side; x++) {
      const int u = int(double(x) / side * 0.7 * 65536);  // 0.7 of a turn of the noise across: no repeat shows
      const int a = cloudAt(t, u + sway, rise1 >> 8);
      // Octaves at scales that are no multiples of each other, so their lattices never line up.
      const int b = cloudAt(t, int(1.93 * u) - sway + (77 << 8), (rise2 >> 8) + (40 << 8));
      const int c = cloudAt(t, int(3.71 * u) + (151 << 8), (rise3 >> 8) + (90 << 8));
      const double turbulence = (a * 0.55 + b * 0.3 + c * 0.15) / 255;  // 0..1, about 0.5
      const double heat = std::clamp((turbulence - 0.5) * 2.2 + base * 0.9 - 0.2, 0.0, 1.0);
      out = putColour(out, palette[std::min(255, int(heat * heat * 255) * gain >> 8)]);
    }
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
      const double px = (x - side / 2 + 0.5) / superSample;  // in picture pixels from the middle
      const double dy = (y - side / 2 + 0.5) / superSample + px * tilt;
      const double height = std::fabs(dy);
      if (height < 2) {
        out = putColour(out, palette[0]);
        continue;
      }
      const double z = 9000.0 / height;  // depth in texels
      const int32_t u = int32_t(px * aspect * z / 64 * 256) + (dy < 0 ? 128 << 8 : 0);
      const int32_t v = int32_t(z * 256) + forward;
      const int texel = texture[((v >> 8) & 255) * 256 + ((u >> 8) & 255)];
      const int near = std::min(255, int(height * height / 40));  // the distance sinks into the dark
      out = putColour(out, palette[std::min(255, (texel * near >> 8) * gain >> 8)]);
    }
  }
}

// Adds a streak from a faint tail (x0, y0) to a bright head (x1, y1), its
// width growing from tail to head: one continuous smooth stroke.
void addStreak(Picture& p, double x0, double y0, double x1, double y1, double radius, double strength) {
  radius *= superSample;
  const int left = std::max(0, int(std::min(x0, x1) - radius / aspect - 1));
  const int right = std::min(side - 1, int(std::max(x0, x1) + radius / aspect + 1));
  const int top = std::max(0, int(std::min(y0, y1) - radius - 1)), bottom = std::min(side - 1, int(std::max(y0, y1) + radius + 1));
  // Measured on screen: across, the picture is squashed by the aspect.
  const double dx = (x1 - x0) * aspect, dy = y1 - y0, length2 = std::max(1e-9, dx * dx + dy * dy);
  for (int y = top; y <= bottom; y++)
    for (int x = left; x <= right; x++) {
      const double px = (x + 0.5 - x0) * aspect, py = y + 0.5 - y0;
      const double along = std::clamp((px * dx + py * dy) / length2, 0.0, 1.0);
      const double ex = px - along * dx, ey = py - along * dy;
      const double r = radius * (0.35 + 0.65 * along);
      const double fall = 1 - (ex * ex + ey * ey) / (r * r);
      if (fall <= 0) continue;
      uint8_t* out = &p.rgb[(size_t(y) * side + x) * 3];
      const int add = int(fall * fall * strength * along);
      out[0] = uint8_t(std::min(255, out[0] + add));
      out[1] = uint8_t(std::min(255, out[1] + add * 11 / 16));
      out[2] = uint8_t(std::min(255, out[2] + add * 5 / 16));
    }
}

// Stars stretched into streaks along their flight: the jump to light speed.
// Each streak runs from where the star was `trail` seconds ago to where it is.
void drawWarp(const std::vector<Star>& stars, Picture& p, double seconds, double speed, double strength) {
  const double trail = 0.06;
  for (const Star& s : stars) {
    double z = std::fmod(s.z - seconds * speed, 4.0);
    if (z < 0) z += 4.0;
    z += 0.15;
    const double back = std::min(4.15, z + trail * speed);  // not back past the far end, where it came in
    auto screenX = [&](double depth) { return side / 2.0 + s.x / depth * side / 2.0 / aspect; };
    auto screenY = [&](double depth) { return side / 2.0 + s.y / depth * side / 2.0; };
    const double fade = std::min(1.0, (4.15 - z) * 0.6);
    addStreak(p, screenX(back), screenY(back), screenX(z), screenY(z), std::min(9.0, 3.5 / z), strength * 1.4 * fade);
  }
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

// How a scene comes in, always on a hit of the music, starting on the
// picture that holds it.
enum Entrance {
  enterFlash,  // on a flash of warm light that fades
  enterWipe,   // a diagonal wipe with a glowing front, in a quarter of a second
  enterSweep,  // a wipe across from the left, the way the new scene moves
  enterIris,   // a circle opening from the middle
  enterCut,    // a hard cut on the beat: the bar's first pulse marks it
  enterMatch,  // a hard cut where the motion carries on: the new scene turns as the old one did
  enterBurst,  // a noise burst: the picture burns over-exposed under the noise
};

// The scenes of the backdrop, each starting on a hit of the music.
struct Scene {
  double start;
  const char* name;
  Entrance entrance;
};
const Scene scenes[] = {
    {0, "plasma (never seen)", enterCut},
    {dropTime, "panelled tunnel", enterFlash},
    {firstStretchSceneTimes[0], "spinning tiles", enterWipe},
    {firstStretchSceneTimes[1], "vortex in stars", enterMatch},
    {firstStretchSceneTimes[2], "sunburst over water", enterCut},
    {firstStretchSceneTimes[3], "banded plasma", enterIris},
    {noiseBurstTimes[0], "moire in stars", enterBurst},
    {noiseBurstTimes[1], "tiled tunnel", enterBurst},
    {breakdownTime, "black (flythrough)", enterCut},
    {returnTime, "flames in warp", enterFlash},
    {secondStretchSceneTimes[0], "ribbons", enterSweep},
    {secondStretchSceneTimes[1], "floor flight in stars", enterCut},
    {countdownTimes[0], "rings (countdown)", enterFlash},
    {lastRunTime, "chequered tunnel in warp", enterFlash},
    {backdropEndTime, "black", enterCut},
};
constexpr double wipeSeconds = 0.28;

int sceneOf(int n) {
  int i = 0;
  while (i + 1 < int(std::size(scenes)) && n >= pictureOf(scenes[i + 1].start)) i++;
  return i;
}

// The beat's pulse at picture n: on the picture that holds a beat, 1 for the
// first beat of a bar (bars start on even seconds), 0.85 for the third and
// 0.65 for the others, falling over the beat.
double beatPulse(int n) {
  const double s = double(n) / framesPerSecond;
  double beat = std::floor(s / beatSeconds) * beatSeconds;
  if (pictureOf(beat + beatSeconds) <= n) beat += beatSeconds;  // the next beat already holds this picture
  const double since = s - gridTime(beat);
  const double accents[4] = {1.0, 0.65, 0.85, 0.65};
  return accents[int(std::lround(beat / beatSeconds)) % 4] * std::exp(-since / beatSeconds * 5);
}

// Flashes: the scenes that come in on one, and the countdown's numbers.
double flashAt(int n) {
  const double s = double(n) / framesPerSecond;
  double flash = 0;
  auto from = [&](double f) {
    if (n >= pictureOf(f)) flash = std::max(flash, std::exp(-(s - gridTime(f)) * 7));
  };
  for (const Scene& scene : scenes)
    if (scene.entrance == enterFlash) from(scene.start);
  for (double t : countdownTimes) from(t);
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

// Draws scene `scene` as it is at picture n. The backdrop shows from 28 s to
// 84 s and from 110 s to 156 s; the pictures between are never seen and stay black.
void drawScene(const Tables& t, const std::vector<Star>& stars, Picture& p, int scene, int n) {
  const double s = double(n) / framesPerSecond;
  const double pulse = beatPulse(n);
  const int swayX = int(70 * superSample * std::sin(s * 0.7)), swayY = int(45 * superSample * std::sin(s * 0.53 + 1));
  const double lift = 0.3 * pulse;
  // The tiles turn at 0.6 radians a second; the vortex that follows them in
  // turns the same way as fast (its three arms: 0.6 x 3 / 2 pi turns of phase).
  const double matchedTurn = 0.6 * 3 / (2 * M_PI);
  switch (scene) {
    case 0: drawPlasma(t, p, t.fire, s, 0.5, 0, 0, 0.55); break;
    case 1: drawTunnel(t, p, t.gridTexture, t.fire, s, 60, 8, swayX, swayY, 0.75 + lift); break;
    case 2: drawRotozoom(t.tileTexture, t.ember, p, s, 0.6, 1.1 + 0.35 * std::sin(s * 0.8), 0.85 + lift); break;
    case 3:
      drawSpiral(t, p, t.fire, s, 3, 1.5, matchedTurn, swayX, swayY, 0.75 + lift);
      drawStars(stars, p, s, 1.2, 150);
      break;
    case 4:
      drawSunburst(t, p, t.ember, s, 6, 25, -150 * superSample, 95 * superSample, 0.8 + lift);
      drawStars(stars, p, s, 0.6, 90);
      break;
    case 5: drawBandedPlasma(t, p, t.ember, s, 1.0, swayX, swayY, 0.8 + lift); break;
    case 6:
      drawMoire(t, p, t.fire, s, 0.7 + 0.35 * pulse);
      drawStars(stars, p, s, 1.5, 130);
      break;
    case 7: drawTunnel(t, p, t.tileTexture, t.ember, s, 130, -18, swayY, swayX, 0.8 + lift); break;
    case 9:
      drawFlames(t, p, t.fire, s, pulse, 0.85 + lift);
      drawWarp(stars, p, s, 2.0, 110);
      break;
    case 10: drawRibbons(t, p, t.fire, s, 0.75 + lift); break;
    case 11:
      drawFloor(t.tileTexture, t.ember, p, s, 220, s * 0.6, 0.9 + lift);
      drawStars(stars, p, s, 1.0, 110);
      break;
    case 12: drawRings(t, p, s, 0.55 + 0.2 * pulse); break;
    case 13:
      drawTunnel(t, p, t.checkTexture, t.fire, s, 150, 25, swayX * 2, swayY * 2, 0.8 + 1.3 * lift);
      drawWarp(stars, p, s, 2.5, 140);
      break;
    default: std::fill(p.rgb.begin(), p.rgb.end(), 0); break;
  }
}

// Lays the new scene `p` over the old one `old` up to a front that has come
// `progress` (0..1) of the way, with a soft edge and a glowing seam.
void wipeOver(const Tables& t, Picture& p, const Picture& old, Entrance entrance, double progress) {
  const double eased = progress * progress * (3 - 2 * progress);
  const double soft = 0.02, glowWidth = 0.05;
  const double front = eased * (1 + 2 * (soft + glowWidth)) - (soft + glowWidth);
  const size_t origin = windowOrigin(0, 0);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      double c;  // 0 where the wipe starts, 1 where it ends
      if (entrance == enterSweep)
        c = (x + 0.5) / side;
      else if (entrance == enterIris)
        c = t.radius[origin + size_t(y) * tableSide + x] / 215.0;
      else
        c = ((x + 0.5) / side * aspect + (y + 0.5) / side) / (aspect + 1);
      const double inside = std::clamp((front + soft - c) / (2 * soft), 0.0, 1.0);  // 1: the new scene
      const double glow = std::exp(-std::pow((c - front) / glowWidth, 2)) * (1 - 0.5 * eased);
      uint8_t* out = &p.rgb[(size_t(y) * side + x) * 3];
      const uint8_t* under = &old.rgb[(size_t(y) * side + x) * 3];
      const double warm[3] = {255, 166, 77};
      for (int k = 0; k < 3; k++)
        out[k] = clampByte(out[k] * inside + under[k] * (1 - inside) + warm[k] * glow);
    }
}

// Each picture pixel: the mean of the four drawn ones it covers.
static_assert(superSample == 2, "averageDown takes two by two");
void averageDown(const Picture& drawn, Picture& picture) {
  for (int y = 0; y < pictureSide; y++) {
    const uint8_t* top = &drawn.rgb[size_t(2 * y) * side * 3];
    const uint8_t* bottom = top + size_t(side) * 3;
    uint8_t* out = &picture.rgb[size_t(y) * pictureSide * 3];
    for (int x = 0; x < pictureSide * 3; x += 3, top += 6, bottom += 6, out += 3)
      for (int k = 0; k < 3; k++) out[k] = uint8_t((top[k] + top[k + 3] + bottom[k] + bottom[k + 3] + 2) >> 2);
  }
}

// Over-exposes the picture by `heat` (0..1): its lights burn to white, the
// more the lighter they are, while its darks stay dark, so under the burst's
// noise the scene still reads.
void burnPicture(Picture& p, double heat) {
  const int gain = int(3.2 * heat * 256);
  const int add[3] = {int(heat * 24), int(heat * 10), int(heat * 3)};
  for (size_t i = 0; i < p.rgb.size(); i += 3)
    for (int k = 0; k < 3; k++) {
      const int c = p.rgb[i + k];
      p.rgb[i + k] = uint8_t(std::min(255, c + (c * c / 255 * gain >> 8) + add[k]));
    }
}

// Darkens the outer pixels to black (the outermost two wholly, then a ramp
// over six), so the texture's wrap joins black to black.
void darkenBorder(Picture& p) {
  constexpr int black = 2, ramp = 6;
  double fade[pictureSide];
  for (int i = 0; i < pictureSide; i++) {
    const double x = std::clamp((std::min(i, pictureSide - 1 - i) - black + 1) / double(ramp + 1), 0.0, 1.0);
    fade[i] = x * x * (3 - 2 * x);
  }
  for (int y = 0; y < pictureSide; y++) {
    const bool edgeRow = fade[y] < 1;
    for (int x = 0; x < pictureSide; x++) {
      if (!edgeRow && fade[x] >= 1) x = pictureSide - black - ramp;  // the middle of the row is untouched
      const double f = fade[x] * fade[y];
      uint8_t* out = &p.rgb[(size_t(y) * pictureSide + x) * 3];
      for (int k = 0; k < 3; k++) out[k] = uint8_t(std::lround(out[k] * f));
    }
  }
}

// What one drawing thread works in.
struct Workspace {
  Picture drawn;     // side x side: the scene
  Picture previous;  // side x side: the scene it replaces, during a wipe
  Picture picture;   // pictureSide x pictureSide: what is encoded
  Picture first;     // the still first picture, once drawn
};

// Draws picture n into w.picture. Each stretch's last pictures flash, so the
// cut to the flythrough at 84 s and the backdrop's end at 156 s land on light
// with their hits.
void drawPicture(const Tables& t, const std::vector<Star>& stars, int n, Workspace& w) {
  const int scene = sceneOf(n);
  if (scene == 0) {  // never shown: the plasma before the backdrop stands still as the first picture
    if (w.first.rgb.empty()) {
      drawScene(t, stars, w.drawn, 0, 0);
      w.first.rgb.resize(w.picture.rgb.size());
      averageDown(w.drawn, w.first);
      darkenBorder(w.first);
    }
    w.picture.rgb = w.first.rgb;
    return;
  }
  if (scenes[scene].start == breakdownTime || scenes[scene].start == backdropEndTime) {
    std::fill(w.picture.rgb.begin(), w.picture.rgb.end(), 0);  // never shown, but for the flash on the cut
  } else {
    drawScene(t, stars, w.drawn, scene, n);
    const Entrance entrance = scenes[scene].entrance;
    const double since = double(n - pictureOf(scenes[scene].start)) / framesPerSecond;
    if ((entrance == enterWipe || entrance == enterSweep || entrance == enterIris) && since < wipeSeconds) {
      drawScene(t, stars, w.previous, scene - 1, n);
      wipeOver(t, w.drawn, w.previous, entrance, (since + 1.0 / framesPerSecond) / (wipeSeconds + 1.0 / framesPerSecond));
    }
    averageDown(w.drawn, w.picture);
  }

  double flash = 0.85 * flashAt(n);
  const double burst = burstProgress(n);
  if (burst >= 0) {
    burnPicture(w.picture, 1 - 0.75 * burst);
    flash = std::max(flash, 0.6 * std::exp(-burst * noiseBurstSeconds * 12));  // the first pictures white-hot
  }
  const int cutToFlythrough = pictureOf(breakdownTime), backdropEnd = pictureOf(backdropEndTime);
  if (n >= cutToFlythrough - 3 && n <= cutToFlythrough) flash = std::max(flash, 0.6 + 0.4 * (n - cutToFlythrough + 3) / 3);
  if (n >= backdropEnd - 4 && n < backdropEnd) flash = std::max(flash, 0.6 + 0.4 * (n - backdropEnd + 4) / 3);
  flashWarm(w.picture, flash);
  darkenBorder(w.picture);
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
  mpeg4.width = pictureSide;
  mpeg4.height = pictureSide;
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
  e.converter = sws_getContext(pictureSide, pictureSide, AV_PIX_FMT_RGB24, pictureSide, pictureSide, AV_PIX_FMT_YUV420P,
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
  // Pictures are drawn a batch at a time, one a thread, and encoded in order.
  const int workers = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
  std::vector<Workspace> spaces(static_cast<size_t>(workers));
  for (Workspace& w : spaces) {
    w.drawn.rgb.assign(size_t(side) * side * 3, 0);
    w.previous.rgb.assign(size_t(side) * side * 3, 0);
    w.picture.rgb.assign(size_t(pictureSide) * pictureSide * 3, 0);
  }
  for (int first = 0; first < frameCount; first += workers) {
    const int count = std::min(workers, frameCount - first);
    std::vector<std::thread> threads;
    for (int k = 1; k < count; k++)
      threads.emplace_back([&, k] { drawPicture(*tables, stars, first + k, spaces[size_t(k)]); });
    drawPicture(*tables, stars, first, spaces[0]);
    for (std::thread& thread : threads) thread.join();
    for (int k = 0; k < count; k++) {
      const uint8_t* source[1] = {spaces[size_t(k)].picture.rgb.data()};
      const int sourceStride[1] = {pictureSide * 3};
      check(av_frame_make_writable(encoder.frame), "frame buffer");
      sws_scale(encoder.converter, source, sourceStride, 0, pictureSide, encoder.frame->data, encoder.frame->linesize);
      encoder.frame->pts = first + k;
      checkWriter(writeVideoFrame(&encoder.writer, encoder.frame), encoder);
    }
    reportProgress(videoPart, 100 * (first + count) / frameCount);
  }
  closeEncoder(encoder);
  moveIntoPlace(temp, path);
  delete tables;
}
