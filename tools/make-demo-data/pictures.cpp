// pictures: the show's still pictures, drawn with Cairo in DejaVu fonts.
//
// Every picture is drawn in the units of the screen quad it lies on, origin at
// the quad's centre, y downwards: the square quad of the slides is 16.6 x 16.6
// units, the wide quad of the noise, captions and overlays 22 x 16.6. A wide
// picture is stretched onto the wide quad, so drawing in quad units (a
// non-uniform scale of the pixel grid) makes text and circles come out with
// their true proportions on screen. The wide quad overfills the window at
// depths 16 and 18 (about 80 % and 90 % of it is visible), so content stays
// inside the middle part. Pictures are written as 8-bit RGBA PNGs with
// straight (not premultiplied) alpha.
#include "makedata.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

struct Fonts {
  cairo_font_face_t* bold;
  cairo_font_face_t* light;
  cairo_font_face_t* book;
};

struct Rgba {
  double r, g, b, a;
};

// Quad sizes in screen units (half-width x half-height).
constexpr double wideHalfWidth = 11.0;
constexpr double quadHalfHeight = 8.3;

// Where the DejaVu fonts live on Debian (fonts-dejavu-core).
const char* const fontFolders[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/"};

// ---- files -------------------------------------------------------------------

// Writes straight (not premultiplied) 8-bit RGBA rows as a PNG of colour type 6.
void writeRgbaPng(const std::vector<uint8_t>& rgba, int width, int height, const std::string& path) {
  const std::string temp = path + ".part";
  FILE* file = fopen(temp.c_str(), "wb");
  if (!file) failMaking("cannot write " + temp);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    fclose(file);
    failMaking("libpng failed on " + temp);
  }
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; y++) png_write_row(png, &rgba[size_t(y) * width * 4]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (fclose(file) != 0) failMaking("cannot write " + temp);
  moveIntoPlace(temp, path);
}

// Writes the ARGB32 surface as an 8-bit RGBA PNG (colour type 6), un-premultiplied.
void writeSurfacePng(cairo_surface_t* surface, const std::string& path) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<uint8_t> rgba(size_t(width) * height * 4);
  for (int y = 0; y < height; y++) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < width; x++) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      uint32_t c[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
      uint8_t* out = &rgba[(size_t(y) * width + x) * 4];
      for (int i = 0; i < 3; i++) out[i] = a ? uint8_t(std::min<uint32_t>(255, (c[i] * 255 + a / 2) / a)) : 0;
      out[3] = uint8_t(a);
    }
  }
  writeRgbaPng(rgba, width, height, path);
}

// ---- fonts -------------------------------------------------------------------

// Loads one DejaVu face straight from its file, so the drawing never depends
// on which other fonts a machine has.
cairo_font_face_t* loadFontFace(FT_Library library, const char* fileName) {
  for (const char* folder : fontFolders) {
    const std::string path = std::string(folder) + fileName;
    FT_Face face;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0) return cairo_ft_font_face_create_for_ft_face(face, 0);
  }
  failMaking(std::string("font ") + fileName + " not found (install fonts-dejavu-core and fonts-dejavu-extra)");
}

Fonts loadFonts() {
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) failMaking("FreeType does not start");
  return {loadFontFace(library, "DejaVuSans-Bold.ttf"), loadFontFace(library, "DejaVuSans-ExtraLight.ttf"),
          loadFontFace(library, "DejaVuSans.ttf")};
}

// ---- drawing helpers ---------------------------------------------------------

// A transparent ARGB32 canvas whose user space is the quad's units, origin
// at the centre, for a quad of half-width `halfWidth`.
cairo_t* newQuadCanvas(int width, int height, double halfWidth) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_surface_destroy(surface);  // the context keeps it
  cairo_scale(cr, width / (2 * halfWidth), height / (2 * quadHalfHeight));
  cairo_translate(cr, halfWidth, quadHalfHeight);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  return cr;
}

void finishCanvas(cairo_t* cr, const std::string& path) {
  writeSurfacePng(cairo_get_target(cr), path);
  cairo_destroy(cr);
}

void setColour(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Number of the UTF-8 sequence starting at text[i], in bytes.
size_t utf8Length(const char* text, size_t i) {
  size_t n = 1;
  while (text[i + n] && (uint8_t(text[i + n]) & 0xC0) == 0x80) n++;
  return n;
}

// Calls use(letter, advance) for each UTF-8 letter of `text` at the current font.
template <class Use>
void forEachLetter(cairo_t* cr, const char* text, Use use) {
  for (size_t i = 0; text[i];) {
    const size_t n = utf8Length(text, i);
    char letter[8] = {};
    memcpy(letter, text + i, n);
    cairo_text_extents_t e;
    cairo_text_extents(cr, letter, &e);
    use(letter, e.x_advance);
    i += n;
  }
}

// Width of `text` at the current font with `spacing` units between letters.
double spacedWidth(cairo_t* cr, const char* text, double spacing) {
  double width = 0;
  int letters = 0;
  forEachLetter(cr, text, [&](const char*, double advance) {
    width += advance;
    letters++;
  });
  return width + spacing * (letters > 0 ? letters - 1 : 0);
}

// Adds the outline of `text` to the path, centred horizontally on x with its
// capital height centred on y. The size shrinks when the text would be wider
// than maxWidth. Returns the size used.
double addTextPath(cairo_t* cr, cairo_font_face_t* face, double size, double x, double y, const char* text,
                   double spacing = 0, double maxWidth = 1e9) {
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, size);
  double width = spacedWidth(cr, text, spacing * size);
  if (width > maxWidth) {
    size *= maxWidth / width;
    cairo_set_font_size(cr, size);
    width = spacedWidth(cr, text, spacing * size);
  }
  cairo_text_extents_t cap;
  cairo_text_extents(cr, "H", &cap);
  double penX = x - width / 2;
  const double baseline = y - cap.y_bearing / 2;
  forEachLetter(cr, text, [&](const char* letter, double advance) {
    cairo_move_to(cr, penX, baseline);
    cairo_text_path(cr, letter);
    penX += advance + spacing * size;
  });
  return size;
}

// Strokes the current path several times, widest and faintest first: a soft edge.
void strokeHalo(cairo_t* cr, Rgba colour, double width, int rings) {
  for (int i = rings; i >= 1; i--) {
    cairo_set_line_width(cr, width * i / rings);
    setColour(cr, {colour.r, colour.g, colour.b, colour.a / rings * (rings - i + 1) / 2});
    cairo_stroke_preserve(cr);
  }
}

// Text with a soft halo behind it: the halo first, then the letters.
void drawHaloText(cairo_t* cr, cairo_font_face_t* face, double size, double x, double y, const char* text,
                  Rgba fill, Rgba halo, double haloWidth, double spacing = 0, double maxWidth = 1e9) {
  cairo_new_path(cr);
  addTextPath(cr, face, size, x, y, text, spacing, maxWidth);
  strokeHalo(cr, halo, haloWidth, 4);
  setColour(cr, fill);
  cairo_fill(cr);
}

// A dark ground for the slides: warm in the middle, black at the edges.
void paintSlideGround(cairo_t* cr, Rgba centre) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_pattern_t* glow = cairo_pattern_create_radial(0, 0, 0, 0, 0, 11.5);
  cairo_pattern_add_color_stop_rgb(glow, 0, centre.r, centre.g, centre.b);
  cairo_pattern_add_color_stop_rgb(glow, 1, 0, 0, 0);
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  cairo_pattern_destroy(glow);
}

// A title whose letters run from pale gold at the top to orange at the bottom.
void drawGoldTitle(cairo_t* cr, cairo_font_face_t* face, double size, double y, const char* text, double spacing) {
  cairo_new_path(cr);
  addTextPath(cr, face, size, 0, y, text, spacing, 15.0);
  strokeHalo(cr, {0, 0, 0, 0.9}, 0.5, 4);
  cairo_pattern_t* gold = cairo_pattern_create_linear(0, y - size / 2, 0, y + size / 2);
  cairo_pattern_add_color_stop_rgb(gold, 0, 1.0, 0.95, 0.8);
  cairo_pattern_add_color_stop_rgb(gold, 1, 1.0, 0.6, 0.2);
  cairo_set_source(cr, gold);
  cairo_fill(cr);
  cairo_pattern_destroy(gold);
}

// ---- slides (square quad, 512 x 512) ----------------------------------------

constexpr int slideSize = 512;

// Darkens an opaque slide towards black over the outer `margin` (a fraction of
// its side) on all four sides, smoothly: the square quad lies on the black
// screen, so no glow, line or grid may stop at a hard edge.
void fadeSlideEdges(cairo_t* cr, double margin) {
  cairo_surface_t* surface = cairo_get_target(cr);
  cairo_surface_flush(surface);
  const int side = cairo_image_surface_get_width(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<double> ramp(static_cast<size_t>(side));
  for (int i = 0; i < side; i++) {
    const double x = std::clamp((std::min(i, side - 1 - i) + 0.5) / (margin * side), 0.0, 1.0);
    ramp[size_t(i)] = x * x * (3 - 2 * x);
  }
  for (int y = 0; y < side; y++) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < side; x++) {
      const double f = ramp[size_t(x)] * ramp[size_t(y)];
      const uint32_t p = row[x];
      uint32_t c[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
      for (uint32_t& v : c) v = uint32_t(std::lround(v * f));
      row[x] = (p & 0xff000000u) | (c[0] << 16) | (c[1] << 8) | c[2];
    }
  }
  cairo_surface_mark_dirty(surface);
}

constexpr double slideEdgeMargin = 0.12;  // of the side: the fade to black at the edges

void drawSlideTitle(const Fonts& fonts, const std::string& path) {
  cairo_t* cr = newQuadCanvas(slideSize, slideSize, quadHalfHeight);
  paintSlideGround(cr, {0.20, 0.09, 0.03, 1});
  for (int i = 0; i < 11; i++) {  // rings spreading from the title like sound
    const double radius = 1.6 + 0.62 * i;
    cairo_arc(cr, 0, 0, radius, 0, 2 * M_PI);
    cairo_set_line_width(cr, 0.045);
    setColour(cr, {1.0, 0.6, 0.2, 0.45 * (1 - i / 11.0)});
    cairo_stroke(cr);
  }
  drawGoldTitle(cr, fonts.bold, 2.5, -0.5, "VANTOR", 0.12);
  cairo_move_to(cr, -4.2, 1.35);
  cairo_line_to(cr, 4.2, 1.35);
  cairo_set_line_width(cr, 0.05);
  setColour(cr, {1.0, 0.6, 0.2, 0.9});
  cairo_stroke(cr);
  drawHaloText(cr, fonts.book, 0.85, 0, 2.35, "a real-time show", {1.0, 0.88, 0.7, 1}, {0, 0, 0, 0.8}, 0.3, 0.08);
  fadeSlideEdges(cr, slideEdgeMargin);
  finishCanvas(cr, path);
}

void drawSlideMadeByCode(const Fonts& fonts, const std::string& path) {
  cairo_t* cr = newQuadCanvas(slideSize, slideSize, quadHalfHeight);
  paintSlideGround(cr, {0.16, 0.07, 0.05, 1});
  for (int line = 0; line < 9; line++) {  // waveforms across the picture
    const double base = -6.0 + 1.5 * line;
    const double amplitude = 0.25 + 0.2 * std::sin(line * 1.7);
    cairo_new_path(cr);
    for (int i = 0; i <= 200; i++) {
      const double x = -8.3 + 16.6 * i / 200;
      const double y = base + amplitude * std::sin(x * (0.9 + 0.13 * line) + line) * std::cos(x * 0.21 - line);
      if (i == 0)
        cairo_move_to(cr, x, y);
      else
        cairo_line_to(cr, x, y);
    }
    cairo_set_line_width(cr, 0.05);
    setColour(cr, {1.0, 0.55, 0.18, 0.12 + 0.05 * (line % 3)});
    cairo_stroke(cr);
  }
  drawGoldTitle(cr, fonts.bold, 1.55, -0.7, "MADE BY CODE", 0.06);
  drawHaloText(cr, fonts.book, 0.72, 0, 1.0, u8"music \u00b7 video \u00b7 pictures \u00b7 3D", {1.0, 0.88, 0.7, 1},
               {0, 0, 0, 0.9}, 0.3, 0.04, 13.0);
  fadeSlideEdges(cr, slideEdgeMargin);
  finishCanvas(cr, path);
}

void drawSlideTurnItUp(const Fonts& fonts, const std::string& path) {
  cairo_t* cr = newQuadCanvas(slideSize, slideSize, quadHalfHeight);
  paintSlideGround(cr, {0.12, 0.05, 0.02, 1});
  const double horizon = 1.2;
  cairo_pattern_t* glow = cairo_pattern_create_linear(0, horizon - 2.5, 0, horizon + 0.2);  // a sunrise behind the floor
  cairo_pattern_add_color_stop_rgba(glow, 0, 1.0, 0.5, 0.1, 0);
  cairo_pattern_add_color_stop_rgba(glow, 1, 1.0, 0.55, 0.15, 0.35);
  cairo_rectangle(cr, -8.3, horizon - 2.5, 16.6, 2.5);
  cairo_set_source(cr, glow);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);
  for (int i = -12; i <= 12; i++) {  // floor lines running to the vanishing point
    cairo_move_to(cr, 0, horizon);
    cairo_line_to(cr, i * 1.6, 8.3);
  }
  for (int i = 1; i <= 9; i++) {  // cross lines, closer together towards the horizon
    const double y = horizon + (8.3 - horizon) * std::pow(i / 9.0, 2.0);
    cairo_move_to(cr, -8.3, y);
    cairo_line_to(cr, 8.3, y);
  }
  cairo_set_line_width(cr, 0.04);
  setColour(cr, {1.0, 0.6, 0.2, 0.35});
  cairo_stroke(cr);
  cairo_move_to(cr, -8.3, horizon);
  cairo_line_to(cr, 8.3, horizon);
  cairo_set_line_width(cr, 0.06);
  setColour(cr, {1.0, 0.75, 0.4, 0.8});
  cairo_stroke(cr);
  drawGoldTitle(cr, fonts.bold, 1.7, -3.4, "TURN IT UP", 0.08);
  drawHaloText(cr, fonts.book, 0.85, 0, -1.6, "and lean back", {1.0, 0.88, 0.7, 1}, {0, 0, 0, 0.9}, 0.3, 0.08);
  fadeSlideEdges(cr, slideEdgeMargin);
  finishCanvas(cr, path);
}

// ---- noise (wide quad, tiled 1 to 3 times across it, 256 x 256) -------------

struct NoiseRandom {
  uint32_t state;
};

uint32_t nextRandom(NoiseRandom& r) {  // xorshift32
  r.state ^= r.state << 13;
  r.state ^= r.state >> 17;
  r.state ^= r.state << 5;
  return r.state;
}

double uniform(NoiseRandom& r) { return (nextRandom(r) >> 8) / 16777216.0; }

double roughGaussian(NoiseRandom& r) { return (uniform(r) + uniform(r) + uniform(r) + uniform(r) - 2.0) * 1.732; }

// The grain's alpha-weighted mean colour: a copper a little redder than the
// warm ground of the flythrough, (0.95, 0.75, 0.5). A single layer moves that
// ground by its mean alpha times the difference, under half an 8-bit level,
// so where the field of view widens and the noise quad no longer covers the
// screen no border shows; the bursts stack up to 99 layers and tend to this
// colour, over black too beside the backdrop, so it decides whether they
// read warm red-brown or khaki. The faint alpha leaves the copper room.
const double grainMean[3] = {0.97, 0.60, 0.35};

// Film grain: warm values of low alpha around the flythrough's ground, with
// a few specks of dust. Drawn over the whole show with random offsets, up to
// 99 times at once in the bursts, so a single layer stays faint: its mean
// alpha also decides how much it lifts the captions' dark letters.
// Written straight (not premultiplied) so low alphas keep their colours.
void drawNoise(const std::string& path) {
  const int size = 256;
  std::vector<double> alpha(size_t(size) * size), colour(size_t(size) * size * 3);
  NoiseRandom random{0x5eed1234u};
  for (size_t i = 0; i < alpha.size(); i++) {
    const double shade = 0.4 * roughGaussian(random);  // lighter or darker, alike in all three channels
    alpha[i] = std::clamp(0.002 + 0.0105 * std::fabs(roughGaussian(random)), 0.0, 0.3);
    for (int k = 0; k < 3; k++) colour[i * 3 + k] = grainMean[k] + shade;
  }
  // A few dark specks of dust. The texture repeats across the screen, so
  // anything that stands out (light specks over black, hairs) would show as
  // a regular pattern; dark dust only shows over the brighter pictures.
  const double dustColour[3] = {0.22, 0.07, 0.02};  // burnt red-brown, not grey: warm as the bursts fade
  for (int i = 0; i < 10; i++) {
    const double cx = uniform(random) * size, cy = uniform(random) * size, r = 0.6 + 1.2 * uniform(random);
    const double strength = 0.3 + 0.25 * uniform(random);
    for (int y = int(cy - r - 1); y <= int(cy + r + 1); y++)
      for (int x = int(cx - r - 1); x <= int(cx + r + 1); x++) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (d >= r + 0.5) continue;
        const size_t at = size_t((y + size) % size) * size + size_t((x + size) % size);
        const double cover = std::min(1.0, r + 0.5 - d) * strength;
        alpha[at] = alpha[at] + cover * (1 - alpha[at]);
        for (int k = 0; k < 3; k++) colour[at * 3 + k] = dustColour[k];
      }
  }
  // Shift each channel until its alpha-weighted mean, as stored in 8 bits,
  // is the ground's: channels clipped at 0 or 1 need a few rounds.
  std::vector<uint8_t> rgba(size_t(size) * size * 4);
  for (int round = 0; round < 8; round++) {
    double weighted[3] = {0, 0, 0}, weight = 0;
    for (size_t i = 0; i < alpha.size(); i++) {
      uint8_t* out = &rgba[i * 4];
      out[3] = uint8_t(std::lround(alpha[i] * 255));
      weight += out[3];
      for (int k = 0; k < 3; k++) {
        out[k] = uint8_t(std::lround(std::clamp(colour[i * 3 + k], 0.0, 1.0) * 255));
        weighted[k] += double(out[k]) * out[3];
      }
    }
    for (int k = 0; k < 3; k++) {
      const double error = grainMean[k] - weighted[k] / weight / 255;
      for (size_t i = 0; i < alpha.size(); i++) colour[i * 3 + k] += error;
    }
  }
  writeRgbaPng(rgba, size, size, path);
}

// ---- captions (wide quad at depth 16 or 18, 1024 x 512) ----------------------

constexpr int wideWidth = 1024;
constexpr int wideHeight = 512;

// The flythrough's captions, in the order they appear. They are drawn at a
// third of full opacity at most over the warm ground (0.95, 0.75, 0.5) and the
// model's black outlines: at that opacity black letters darken the ground to
// two thirds, a contrast of about 2.2:1, the most any picture can reach there.
// So they are black, bold and as large as the screen allows, with no halo
// (a light one would lift the ground around them and lower the contrast).
const char* const captionTexts[7] = {
    "down in the lanes", "between the blocks", "every edge", "is drawn in black",
    "on warm light",     "until the light",    "fades away",
};

void drawCaption(const Fonts& fonts, const char* text, const std::string& path) {
  cairo_t* cr = newQuadCanvas(wideWidth, wideHeight, wideHalfWidth);
  // The field of view swings between 35 and 55 degrees under the captions:
  // at 35 degrees only |x| < 6.7 and |y| < 5 of the quad at depth 16 stay on
  // screen, so the text keeps inside that.
  cairo_new_path(cr);
  addTextPath(cr, fonts.bold, 1.9, 0, 3.0, text, 0.03, 12.6);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_set_line_width(cr, 0.09);  // a black outline on the black letters: bolder still
  cairo_stroke_preserve(cr);
  cairo_fill(cr);
  finishCanvas(cr, path);
}

// ---- late overlays (wide quad at depth 18, tinted warm, 1024 x 512) ---------

// A countdown over the video: a numeral in a dark disc, ringed by an arc that
// shrinks by a quarter each time. The show tints these pictures (0.95, 0.7,
// 0.15), so they are drawn in white and black only.
void drawCountdown(const Fonts& fonts, int number, const std::string& path) {
  cairo_t* cr = newQuadCanvas(wideWidth, wideHeight, wideHalfWidth);
  cairo_arc(cr, 0, 0, 4.6, 0, 2 * M_PI);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_fill(cr);
  cairo_arc(cr, 0, 0, 4.2, 0, 2 * M_PI);  // the full ring, faint
  cairo_set_line_width(cr, 0.12);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
  cairo_stroke(cr);
  const double start = -M_PI / 2;
  cairo_arc(cr, 0, 0, 4.2, start, start + 2 * M_PI * number / 4.0);
  cairo_set_line_width(cr, 0.45);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_stroke(cr);
  for (int i = 0; i < 24; i++) {  // ticks inside the ring
    const double angle = 2 * M_PI * i / 24;
    const double inner = i % 6 == 0 ? 3.3 : 3.6;
    cairo_move_to(cr, inner * std::cos(angle), inner * std::sin(angle));
    cairo_line_to(cr, 3.85 * std::cos(angle), 3.85 * std::sin(angle));
  }
  cairo_set_line_width(cr, 0.1);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
  cairo_stroke(cr);
  const char digits[2] = {char('0' + number), 0};
  drawHaloText(cr, fonts.bold, 4.2, 0, 0, digits, {1, 1, 1, 1}, {0, 0, 0, 0.8}, 0.5);
  finishCanvas(cr, path);
}

// ---- flicker overlays (wide quad at depth 18, over black, 1024 x 512) -------

struct Credit {
  const char* label;  // small line above, or null
  const char* text;   // the main line
};

// The closing pictures, one after another from 161.5 s to the end.
const Credit credits[5] = {
    {nullptr, "VANTOR"},
    {"MUSIC", "composed and synthesised in code"},
    {"VIDEO AND PICTURES", "drawn by code, frame by frame"},
    {"BUILT WITH", u8"C++ \u00b7 OpenGL \u00b7 FFmpeg \u00b7 Cairo"},
    {nullptr, "thanks for watching"},
};

void drawCredit(const Fonts& fonts, const Credit& credit, bool title, const std::string& path) {
  cairo_t* cr = newQuadCanvas(wideWidth, wideHeight, wideHalfWidth);
  const Rgba warmWhite{1.0, 0.92, 0.78, 1};
  const Rgba shadow{0, 0, 0, 0.85};
  if (title) {
    for (int i = 0; i < 3; i++) {  // three thin rings behind the name
      cairo_arc(cr, 0, 0, 3.2 + 1.1 * i, 0, 2 * M_PI);
      cairo_set_line_width(cr, 0.05);
      cairo_set_source_rgba(cr, 1.0, 0.65, 0.3, 0.5 - 0.13 * i);
      cairo_stroke(cr);
    }
    drawHaloText(cr, fonts.bold, 2.6, 0, 0, credit.text, warmWhite, shadow, 0.5, 0.12, 14.0);
  } else if (credit.label) {
    drawHaloText(cr, fonts.book, 0.75, 0, -1.2, credit.label, {1.0, 0.62, 0.25, 1}, shadow, 0.3, 0.3, 14.0);
    drawHaloText(cr, fonts.bold, 1.25, 0, 0.4, credit.text, warmWhite, shadow, 0.45, 0.02, 15.0);
  } else {
    drawHaloText(cr, fonts.light, 1.7, 0, 0, credit.text, warmWhite, shadow, 0.4, 0.03, 15.0);
    cairo_move_to(cr, -3.0, 1.6);
    cairo_line_to(cr, 3.0, 1.6);
    cairo_set_line_width(cr, 0.05);
    cairo_set_source_rgba(cr, 1.0, 0.62, 0.25, 0.9);
    cairo_stroke(cr);
  }
  finishCanvas(cr, path);
}

}  // namespace

// Draws every picture of the show into `dir`.
void makePictures(const std::string& dir) {
  const Fonts fonts = loadFonts();
  const int total = 3 + 1 + 7 + 4 + 5;
  int done = 0;
  auto step = [&] { reportProgress(picturesPart, 100 * ++done / total); };

  drawSlideTitle(fonts, dir + "/slide1.png");
  step();
  drawSlideMadeByCode(fonts, dir + "/slide2.png");
  step();
  drawSlideTurnItUp(fonts, dir + "/slide3.png");
  step();
  drawNoise(dir + "/noise.png");
  step();
  for (int i = 0; i < 7; i++) {
    drawCaption(fonts, captionTexts[i], dir + "/caption" + std::to_string(i + 1) + ".png");
    step();
  }
  for (int i = 0; i < 4; i++) {
    drawCountdown(fonts, 4 - i, dir + "/overlay" + std::to_string(i + 1) + ".png");
    step();
  }
  for (int i = 0; i < 5; i++) {
    drawCredit(fonts, credits[i], i == 0, dir + "/credits" + std::to_string(i + 1) + ".png");
    step();
  }
}
