// Helpers of the flythrough's GL tests.
#include "scene_support.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "render/render.h"

bool openSceneHarness() { return openGlHarness(800, 600); }

void drawFrames(const std::vector<int32_t>& times) { renderFrames(times); }

int countPixels(const std::vector<uint8_t>& frame, Rgb c, int tolerance) {
  int n = 0;
  for (size_t i = 0; i + 2 < frame.size(); i += 3)
    if (std::abs(frame[i] - c.r) <= tolerance && std::abs(frame[i + 1] - c.g) <= tolerance &&
        std::abs(frame[i + 2] - c.b) <= tolerance)
      n++;
  return n;
}

bool writeStill(const std::string& path, const std::vector<uint8_t>& frame, int width, int height) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; y++) png_write_row(png, (png_bytep)&frame[(size_t)y * width * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}
