// PNG stills through libpng: 8-bit RGB, no gamma or time chunks, so the same
// picture always gives the same file.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "capture.h"

// libpng's writer: fwrite, keeping the system's reason of a short write
// (errno may change on the way out through png_error). One a thread: the
// sequence's frames are written by several threads at once.
static thread_local int writeError = 0;  // written by writeRows, read by writeRgbPng on its thread
static void writeRows(png_structp png, png_bytep data, size_t length) {
  FILE* f = (FILE*)png_get_io_ptr(png);
  if (fwrite(data, 1, length, f) != length) {
    writeError = errno ? errno : EIO;
    png_error(png, "write error");
  }
}
static void flushRows(png_structp png) { fflush((FILE*)png_get_io_ptr(png)); }
// libpng would print its own line; the caller says what failed, with the reason.
static void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void quietWarning(png_structp, png_const_charp) {}

bool writeRgbPng(const char* path, const uint8_t* rgb, int width, int height, int* error) {
  *error = 0;
  writeError = 0;
  FILE* f = fopen(path, "wb");
  if (!f) {
    *error = errno;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    fclose(f);
    *error = writeError ? writeError : ENOMEM;
    return false;
  }
  png_set_write_fn(png, f, writeRows, flushRows);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; y++) png_write_row(png, (png_const_bytep)(rgb + (size_t)y * width * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The last buffered bytes reach the disk here, so a full disk may show only now.
  if (fflush(f) != 0) *error = errno;
  if (fclose(f) != 0 && *error == 0) *error = errno;
  return *error == 0;
}
