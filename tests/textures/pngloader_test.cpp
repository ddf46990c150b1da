// The PNG loader: fixture files in, slot size, RGBA pixels and exact output out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/messages.h"
#include "pngfixtures.h"
#include "support.h"
#include "textures/textures.h"

using Bytes = std::vector<uint8_t>;

// Builds a fixture from its basic fields; palette, transparency and interlacing keep their
// defaults and are set by the caller where needed.
static PngPicture picture(int width, int height, int colourType, int bitDepth, Bytes data) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colourType = colourType;
  p.bitDepth = bitDepth;
  p.data = data;
  return p;
}

// The number is the colour type after the loader's conversions, which can differ from the one in
// the file: grey with a transparent value is reported as 4 (grey with alpha), not 0.
static std::string colourTypeMessage(int type) {
  return "[process_file] color_type of input file must be PNG_COLOR_TYPE_RGBA (is " +
         std::to_string(type) + ")";
}

// A picture file with the output and the RGBA bytes that loading it must give.
struct LoadCase {
  const char* what;
  PngPicture file;
  std::string output;
  Bytes rgba;
};

class PngLoader : public InTempDir {};

// Whatever the file holds, the slot must end up with four bytes per pixel. The message appears
// only when the picture has not become RGBA by expansion alone: a palette or RGB picture with
// transparency loads silently, while plain RGB and grey are reported and still converted, with
// alpha 255 where the file gives none.
TEST_F(PngLoader, LoadsEveryColourTypeAsRgba) {
  PngPicture palette = picture(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2});
  palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  palette.paletteAlpha = {0, 128};  // the third entry stays opaque
  // 0x1B is 00 01 10 11 in bits, one two-bit index per pixel from the high end. The 2-bit grey
  // case uses the same byte, where the values 0 to 3 scale by 85 to 0, 85, 170 and 255.
  PngPicture smallPalette = picture(4, 1, PNG_COLOR_TYPE_PALETTE, 2, {0x1B});  // 0 1 2 3
  smallPalette.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  smallPalette.paletteAlpha = {50, 60, 70, 80};
  PngPicture keyedRgb = picture(2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60});
  keyedRgb.hasTransparentColour = true;
  // The key equals the first pixel (10, 20, 30), which therefore gets alpha 0; the second pixel
  // does not match and gets 255.
  keyedRgb.transparentColour.red = 10;
  keyedRgb.transparentColour.green = 20;
  keyedRgb.transparentColour.blue = 30;
  PngPicture keyedGrey = picture(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 200});
  keyedGrey.hasTransparentColour = true;
  keyedGrey.transparentColour.gray = 7;

  // In the 16-bit rows the low byte is dropped and not rounded: 0x01FF becomes 0x01, where
  // rounding would give 0x02.
  const LoadCase cases[] = {
      {"8-bit RGBA, rows in file order",
       picture(3, 2, PNG_COLOR_TYPE_RGBA, 8,
               {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}),
       "",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
      {"1 x 1 RGBA", picture(1, 1, PNG_COLOR_TYPE_RGBA, 8, {9, 8, 7, 6}), "", {9, 8, 7, 6}},
      {"16-bit RGBA keeps the high bytes",
       picture(2, 1, PNG_COLOR_TYPE_RGBA, 16,
               {0xAB, 0x12, 0xCD, 0x34, 0xEF, 0x56, 0x80, 0x00, 0x01, 0xFF, 0x02, 0xFE, 0x03, 0xFD, 0xFF, 0xFF}),
       "",
       {0xAB, 0xCD, 0xEF, 0x80, 0x01, 0x02, 0x03, 0xFF}},
      {"palette with transparency", palette, "", {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255}},
      {"2-bit palette with transparency", smallPalette, "",
       {1, 2, 3, 50, 4, 5, 6, 60, 7, 8, 9, 70, 10, 11, 12, 80}},
      {"RGB with a transparent colour", keyedRgb, "", {10, 20, 30, 0, 40, 50, 60, 255}},
      {"RGB", picture(2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}), colourTypeMessage(2),
       {10, 20, 30, 255, 40, 50, 60, 255}},
      {"grey", picture(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 200}), colourTypeMessage(0),
       {7, 7, 7, 255, 200, 200, 200, 255}},
      {"2-bit grey", picture(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}), colourTypeMessage(0),
       {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
      {"16-bit grey", picture(1, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34}), colourTypeMessage(0),
       {0x12, 0x12, 0x12, 255}},
      {"grey with a transparent value", keyedGrey, colourTypeMessage(4),
       {7, 7, 7, 0, 200, 200, 200, 255}},
      {"grey with alpha", picture(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {9, 100, 250, 0}),
       colourTypeMessage(4), {9, 9, 9, 100, 250, 250, 250, 0}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writePng("picture.png", c.file));
    TextureSlot slot = {};
    std::string out = captureStdout([&] { loadPngTexture(&slot, "picture.png", nullptr); });
    EXPECT_EQ(out, c.output);  // the colour-type message has no line end
    EXPECT_EQ(slot.width, c.file.width);
    EXPECT_EQ(slot.height, c.file.height);
    // Stops the test here on a failed load, as the next line reads through the pointer.
    ASSERT_NE(slot.pixels, nullptr);
    EXPECT_EQ(Bytes(slot.pixels, slot.pixels + c.rgba.size()), c.rgba);
    // Ties the expected bytes to the size: 3 x 2 pixels need 24 of them, so a row typed too short
    // cannot pass unnoticed.
    ASSERT_EQ(c.rgba.size(), (size_t)slot.width * slot.height * 4);
    EXPECT_EQ(slot.layout, pixelsRgba);  // the slot says what it holds
    EXPECT_EQ(slot.pixelBytes, (int64_t)c.rgba.size());
  }
}

// A row is 61 x 4 = 244 bytes and the picture 244 x 37 = 9028, so padding between rows, a changed
// row order or a lost tail would show in the comparison.
TEST_F(PngLoader, KeepsLargePicturesByteForByte) {
  PngPicture noisy = noisyRgbaPicture(61, 37);
  ASSERT_TRUE(writePng("noisy.png", noisy));
  TextureSlot slot = {};
  loadPngTexture(&slot, "noisy.png", nullptr);
  EXPECT_EQ(slot.width, 61);
  EXPECT_EQ(slot.height, 37);
  EXPECT_EQ(memcmp(slot.pixels, noisy.data.data(), noisy.data.size()), 0);
}

// The plain file of the same picture serves as the reference, so no expected bytes are written by
// hand. In the 1 x 1 and 3 x 17 pictures some Adam7 passes hold no pixels, and the grey one adds
// conversion to RGBA on top of interlacing.
TEST_F(PngLoader, InterlacedPicturesLoadLikePlainOnes) {
  PngPicture grey = picture(13, 9, PNG_COLOR_TYPE_GRAY, 8, {});
  // The cast wraps at 256, so pixel 37 is 259 - 256 = 3; neighbouring pixels always differ, which
  // exposes misplaced ones.
  for (int i = 0; i < 13 * 9; i++) grey.data.push_back((uint8_t)(i * 7));
  const PngPicture pictures[] = {noisyRgbaPicture(61, 37), noisyRgbaPicture(1, 1),
                                 noisyRgbaPicture(3, 17), grey};
  for (const PngPicture& plain : pictures) {
    SCOPED_TRACE(std::to_string(plain.width) + " x " + std::to_string(plain.height));
    PngPicture interlaced = plain;
    interlaced.interlaced = true;
    ASSERT_TRUE(writePng("plain.png", plain));
    ASSERT_TRUE(writePng("interlaced.png", interlaced));
    TextureSlot expected = {}, slot = {};
    // Captured because the grey picture prints the colour-type message; the text itself is checked
    // elsewhere.
    captureStdout([&] {
      loadPngTexture(&expected, "plain.png", nullptr);
      loadPngTexture(&slot, "interlaced.png", nullptr);
    });
    // The sizes must match before memcmp, whose length is taken from the plain picture.
    ASSERT_EQ(slot.width, plain.width);
    ASSERT_EQ(slot.height, plain.height);
    EXPECT_EQ(memcmp(slot.pixels, expected.pixels, (size_t)plain.width * plain.height * 4), 0);
  }
}

// Reads a file byte by byte into a string, zeros included; a file that cannot be opened gives "".
// The character is held in an int so that a 0xFF byte is not mistaken for EOF.
static std::string fileText(const char* path) {
  std::string text;
  FILE* f = fopen(path, "rb");
  for (int c; f && (c = fgetc(f)) != EOF;) text += (char)c;
  if (f) fclose(f);
  return text;
}

// Each file fails one stage later than the last kind: opening, recognising the signature, reading
// the header, reading the rows. Every failure returns -1, and the stage shows only in the
// problem's line.
TEST_F(PngLoader, FileFailuresAreHandedBack) {
  ASSERT_TRUE(writePng("good.png", noisyRgbaPicture(64, 64)));
  std::string good = fileText("good.png");
  std::string badHeader = good;
  // Bytes 16 to 19 hold the width, after the signature and the chunk's length and type. Flipping
  // this bit turns 64 into 4194368.
  badHeader[17] ^= 0x40;  // the width in the header chunk: its checksum no longer fits
  // The explicit length keeps the zero bytes; without it the string would end at the first one,
  // after four bytes.
  ASSERT_TRUE(writeFile("photo.png", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 13)));
  ASSERT_TRUE(writeFile("short.png", "\x89PN"));
  // The 8 signature bytes alone: recognised as a PNG, then nothing left to read as a header.
  ASSERT_TRUE(writeFile("signature.png", good.substr(0, 8)));
  ASSERT_TRUE(writeFile("badheader.png", badHeader));
  // Half of a picture that compresses badly still has its whole header, so the load gets as far as
  // the image data and fails there.
  ASSERT_TRUE(writeFile("truncated.png", good.substr(0, good.size() / 2)));

  const struct {
    const char* path;
    std::string output;
  } cases[] = {
      {"missing.png", "Can't open PNG file: missing.png\n"},
      {"", "Can't open PNG file: \n"},
      {"photo.png", "File photo.png is not recognized as a PNG file\n"},
      {"short.png", "File short.png is not recognized as a PNG file\n"},
      {"signature.png", "Load PNG error during init_io\n"},
      {"badheader.png", "Load PNG error during init_io\n"},
      {"truncated.png", "Error during read_image\n"},
  };
  for (const auto& c : cases) {
    TextureSlot slot = {};
    int result = 0;
    LoadProblem problem{};
    std::string out = captureStdout([&] { result = loadPngTexture(&slot, c.path, &problem); });
    EXPECT_EQ(result, -1) << c.path;
    EXPECT_EQ(out, "");  // the program says it
    EXPECT_EQ(problem.line + std::string("\n"), c.output);
    EXPECT_STREQ(problem.path, c.path);
    EXPECT_STRNE(problem.reason, "") << c.path;
    // Holds for the truncated picture too, where reading rows had already begun: a failed load
    // leaves no partial picture in the slot.
    EXPECT_EQ(slot.pixels, nullptr);
  }
}
