// PNG loader: decodes a PNG file with libpng into a slot's RGBA pixels, top
// row first. Every failure to open or decode the file is fatal.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "common/fatal.h"
#include "textures/textures.h"

enum { pngSignatureSize = 8 };

// True when the file starts with the 8 bytes of the PNG signature.
static bool hasPngSignature(FILE* file) {
  png_byte signature[pngSignatureSize];
  if (fread(signature, 1, pngSignatureSize, file) != pngSignatureSize) return false;
  return png_sig_cmp(signature, 0, pngSignatureSize) == 0;
}

// Asks libpng for 8-bit channels, palettes as RGB and transparency as alpha.
static void requestTransformations(png_structp png, png_infop info) {
  int colourType = png_get_color_type(png, info);
  int bitDepth = png_get_bit_depth(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_strip_16(png);
}

// Reads the header and settles the transformations; false when libpng
// reported an error (it long-jumps back here).
static bool readPngHeader(png_structp png, png_infop info, FILE* file) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_sig_bytes(png, pngSignatureSize);
  png_read_info(png, info);
  requestTransformations(png, info);
  png_read_update_info(png, info);
  return true;
}

// Reads every row of the transformed picture; false when libpng reported an
// error, such as data that stops early.
static bool readPngRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

// Ends a load that cannot go on, after its message.
[[noreturn]] static void abandonPng(png_structp png, png_infop info, FILE* file) {
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(file);
  exitFatal(-1);
}

// One pixel of an 8-bit row with `channels` channels (grey, grey+alpha, RGB,
// RGBA) as R, G, B, A; an opaque alpha where the picture has none.
static void copyPixelAsRgba(const png_byte* from, int channels, uint8_t* to) {
  switch (channels) {
    case 1: to[0] = to[1] = to[2] = from[0]; to[3] = 255; break;
    case 2: to[0] = to[1] = to[2] = from[0]; to[3] = from[1]; break;
    case 3: to[0] = from[0]; to[1] = from[1]; to[2] = from[2]; to[3] = 255; break;
    default: to[0] = from[0]; to[1] = from[1]; to[2] = from[2]; to[3] = from[3]; break;
  }
}

// The rows as one RGBA buffer of width * height * 4 bytes, top row first.
static uint8_t* copyRowsAsRgba(png_bytepp rows, uint32_t width, uint32_t height, int channels) {
  uint8_t* pixels = (uint8_t*)malloc((size_t)width * height * 4);
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      copyPixelAsRgba(rows[y] + (size_t)x * channels, channels,
                      pixels + ((size_t)y * width + x) * 4);
    }
  }
  return pixels;
}

// Loads the PNG file at `path` into the slot's width, height and RGBA pixels.
// A picture that is not RGBA after the transformations gets a message without
// a line end and is converted to RGBA all the same.
void loadPngTexture(TextureSlot* slot, const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    printf("Can't open PNG file: %s\n", path);
    exitFatal(-1);
  }
  if (!hasPngSignature(file)) {
    printf("File %s is not recognized as a PNG file\n", path);
    fclose(file);
    exitFatal(-1);
  }

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (!readPngHeader(png, info, file)) {
    printf("Load PNG error during init_io\n");
    abandonPng(png, info, file);
  }
  uint32_t width = png_get_image_width(png, info);
  uint32_t height = png_get_image_height(png, info);
  slot->width = (int32_t)width;
  slot->height = (int32_t)height;

  // One row buffer per row, carved from one block, at the transformed row size.
  size_t rowBytes = png_get_rowbytes(png, info);
  png_bytep rowData = (png_bytep)malloc(rowBytes * height);
  png_bytepp rows = (png_bytepp)malloc(sizeof(png_bytep) * height);
  for (uint32_t y = 0; y < height; y++) rows[y] = rowData + rowBytes * y;
  if (!readPngRows(png, rows)) {
    printf("Error during read_image\n");
    abandonPng(png, info, file);
  }
  fclose(file);

  // The requested transformations leave 8 bits per channel, 1 to 4 channels.
  int colourType = png_get_color_type(png, info);
  if (colourType != PNG_COLOR_TYPE_RGBA) {
    printf("[process_file] color_type of input file must be PNG_COLOR_TYPE_RGBA (is %d)",
           colourType);
  }
  slot->pixels = copyRowsAsRgba(rows, width, height, png_get_channels(png, info));

  free(rows);
  free(rowData);
  png_destroy_read_struct(&png, &info, nullptr);
}
