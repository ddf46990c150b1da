/*
 * Writes the tests' PNG files with libpng and gives each texture test its own directory, table and
 * script state. writePng owns the file, the libpng structures and the row pointers, while
 * writeRows makes the calls that may fail, so one cleanup path serves both outcomes.
 */
#include "pngfixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>

#include "script/script.h"
#include "support.h"
#include "textures/textures.h"

// Kept apart from writePng so that a libpng error jumps back into this frame, while the caller's
// vector of rows is still destroyed normally.
static bool writeRows(png_structp png, png_infop info, FILE* file, const PngPicture& p,
                      std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colourType,
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparency must be set before png_write_info, which writes them out ahead of the
  // image data.
  if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), (int)p.palette.size());
  if (!p.paletteAlpha.empty()) {
    png_set_tRNS(png, info, p.paletteAlpha.data(), (int)p.paletteAlpha.size(), nullptr);
  }
  if (p.hasTransparentColour) png_set_tRNS(png, info, nullptr, 0, &p.transparentColour);
  png_write_info(png, info);
  if (p.interlaced) png_set_interlace_handling(png);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

bool writePng(const std::string& path, const PngPicture& p) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Derived from the data, so it fits any bit depth or colour type: 8 bytes over 1 row gives 8.
  // The height must not be zero.
  size_t rowBytes = p.data.size() / p.height;
  std::vector<png_bytep> rows;
  for (int y = 0; y < p.height; y++) rows.push_back((png_bytep)p.data.data() + rowBytes * y);
  bool ok = writeRows(png, info, file, p, rows);
  png_destroy_write_struct(&png, &info);
  return fclose(file) == 0 && ok;
}

PngPicture noisyRgbaPicture(int width, int height) {
  PngPicture p;
  p.width = width;
  p.height = height;
  uint32_t state = 12345;
  for (int i = 0; i < width * height * 4; i++) {
    state = state * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the lowest bits of such a generator repeat after a few steps.
    p.data.push_back((uint8_t)(state >> 16));
  }
  return p;
}

void InTempDir::SetUp() {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // Stored before the directory changes, so TearDown can return to it.
  previousDir = previous;
  std::string dir = makeTempDir("textures");
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(chdir(dir.c_str()), 0);
  resetScriptForTests();
  resetTexturesForTests();
}

void InTempDir::TearDown() { EXPECT_EQ(chdir(previousDir.c_str()), 0); }
