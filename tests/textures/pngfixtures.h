// PNG fixtures written with libpng by the tests themselves.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct PngPicture {
  int width = 1;
  int height = 1;
  int colourType = PNG_COLOR_TYPE_RGBA;
  int bitDepth = 8;
  std::vector<uint8_t> data;            // rows as stored in the file, top row first, no gaps
  std::vector<png_color> palette;       // palette pictures
  std::vector<uint8_t> paletteAlpha;    // tRNS of a palette picture
  bool hasTransparentColour = false;    // tRNS of a grey or RGB picture
  png_color_16 transparentColour = {};
  bool interlaced = false;              // Adam7
};

// Writes `picture` as a PNG file; false on failure.
bool writePng(const std::string& path, const PngPicture& picture);

// An 8-bit RGBA picture whose bytes follow a fixed pseudo-random sequence
// (compresses badly, so the image data is large).
PngPicture noisyRgbaPicture(int width, int height);

// Tests that run in a fresh temporary directory as the working directory,
// with an empty texture table and the built-in script settings.
class InTempDir : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::string previousDir;
};
