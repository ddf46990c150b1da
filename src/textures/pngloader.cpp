// PNG loader: decodes a PNG file with libpng into a slot's RGBA pixels, top
// row first. Both readPngPicture and loadPngTexture hand back what went
// wrong; the program says it (and the player stops).
//
// Hostile files cost little: the declared size is checked before anything is
// allocated for it, the pixel storage grows only as rows actually arrive, and
// libpng's own allocations for ancillary chunks are bounded (the text chunks,
// which the show never uses, are skipped unread).
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/messages.h"
#include "common/quit.h"
#include "common/regularfile.h"
#include "textures/textures.h"

enum {
  pngSignatureSize = 8,
  maxPictureSide = 16384,            // pixels, either way
  maxChunkBytes = 8 << 20,           // largest ancillary chunk libpng may allocate for
  maxCachedChunks = 32,              // unknown chunks libpng may keep
  firstStorageBytes = 256 << 10,     // pixel storage before the first growth
};
constexpr uint64_t maxPictureBytes = 1ull << 30;  // RGBA data of one picture

// What libpng's callbacks need: the file, its name for the warnings, and
// room for the reason of an error.
struct PngErrorNote {
  FILE* file;
  const char* path;
  char text[200];
};

// The RGBA rows read so far; grows as rows arrive, never past `height` rows.
struct PixelRows {
  uint8_t* data;
  uint32_t rowsHeld;
  size_t rowBytes;
  uint32_t height;
};

// libpng's error callback: keeps the reason and jumps back to the loader.
static void notePngError(png_structp png, png_const_charp message) {
  PngErrorNote* note = (PngErrorNote*)png_get_error_ptr(png);
  snprintf(note->text, sizeof note->text, "%s", message);
  png_longjmp(png, 1);
}

// libpng's warning callback: the warning goes out as one line naming the file.
static void notePngWarning(png_structp png, png_const_charp message) {
  PngErrorNote* note = (PngErrorNote*)png_get_error_ptr(png);
  reportFileError(note->path, "warning: %s", message);
}

// libpng's read callback: all `length` bytes, or an error that says why not.
static void readPngBytes(png_structp png, png_bytep data, size_t length) {
  PngErrorNote* note = (PngErrorNote*)png_get_io_ptr(png);
  if (fread(data, 1, length, note->file) == length) return;
  png_error(png, ferror(note->file) ? strerror(errno) : "the file ends early");
}

// True when the file starts with the 8 bytes of the PNG signature.
static bool hasPngSignature(FILE* file) {
  png_byte signature[pngSignatureSize];
  if (fread(signature, 1, pngSignatureSize, file) != pngSignatureSize) return false;
  return png_sig_cmp(signature, 0, pngSignatureSize) == 0;
}

static uint32_t bigEndian32(const png_byte* bytes) {
  return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
}

// The CRC-32 that PNG chunks carry, over `count` bytes.
static uint32_t chunkCrc(const png_byte* bytes, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; i++) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// The size an intact header chunk declares, read ahead of libpng so that a
// refusal can name it; false when the file does not start with one (libpng
// then says what is wrong). The file is left just past the signature.
static bool peekDeclaredSize(FILE* file, uint32_t* width, uint32_t* height) {
  png_byte head[25];  // length, type, 13 bytes of header, checksum
  bool read = fread(head, 1, sizeof head, file) == sizeof head;
  fseek(file, pngSignatureSize, SEEK_SET);
  if (!read || bigEndian32(head) != 13 || memcmp(head + 4, "IHDR", 4) != 0) return false;
  if (chunkCrc(head + 4, 17) != bigEndian32(head + 21)) return false;
  *width = bigEndian32(head + 8);
  *height = bigEndian32(head + 12);
  return true;
}

static bool pictureTooLarge(uint32_t width, uint32_t height) {
  return width > maxPictureSide || height > maxPictureSide ||
         (uint64_t)width * height * 4 > maxPictureBytes;
}

// Bounds what libpng may allocate on the file's word: the picture size, the
// ancillary chunks, and how many of them it keeps. Text and profile chunks
// are skipped without being read into memory or decompressed.
static void boundPngAllocations(png_structp png) {
  static const png_byte skippedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
  png_set_user_limits(png, maxPictureSide, maxPictureSide);
  png_set_chunk_malloc_max(png, maxChunkBytes);
  png_set_chunk_cache_max(png, maxCachedChunks);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skippedChunks, 6);
}

// Colour type after the show's own transformations (palette to RGB,
// transparency to alpha), which is what the colour-type message reports.
static int transformedColourType(png_structp png, png_infop info) {
  int colourType = png_get_color_type(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) colourType = PNG_COLOR_TYPE_RGB;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) colourType |= PNG_COLOR_MASK_ALPHA;
  return colourType;
}

// Asks libpng for 8-bit channels, palettes as RGB and transparency as alpha,
// and then for RGBA whatever is left (grey spread to RGB, opaque alpha added),
// so that every row arrives as width * 4 bytes. Returns the passes to read
// and, in `shownColourType`, the colour type before the RGBA step.
static int requestTransformations(png_structp png, png_infop info, int* shownColourType) {
  int colourType = png_get_color_type(png, info);
  int bitDepth = png_get_bit_depth(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_strip_16(png);

  int shown = transformedColourType(png, info);
  *shownColourType = shown;
  if (!(shown & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  if (!(shown & PNG_COLOR_MASK_ALPHA)) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  return png_set_interlace_handling(png);
}

// Reads the header and settles the transformations; false when libpng
// reported an error (it long-jumps back here).
static bool readPngHeader(png_structp png, png_infop info, PngErrorNote* note, int* passes,
                          int* shownColourType) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, note, readPngBytes);
  png_set_sig_bytes(png, pngSignatureSize);
  png_read_info(png, info);
  *passes = requestTransformations(png, info, shownColourType);
  png_read_update_info(png, info);
  return true;
}

// Makes room for row `y`: the storage doubles (from a quarter megabyte) up to
// the whole picture, so a file whose data stops early never costs more than
// about twice the rows it really holds (an interlaced one: the first pass
// walks every row but brings data for one in eight). False when memory runs out.
static bool makeRoomForRow(PixelRows* rows, uint32_t y) {
  if (y < rows->rowsHeld) return true;
  uint64_t wanted = rows->rowsHeld ? (uint64_t)rows->rowsHeld * 2 : firstStorageBytes / rows->rowBytes;
  if (wanted <= y) wanted = (uint64_t)y + 1;
  if (wanted > rows->height) wanted = rows->height;
  uint8_t* grown = (uint8_t*)realloc(rows->data, (size_t)wanted * rows->rowBytes);
  if (!grown) return false;
  rows->data = grown;
  rows->rowsHeld = (uint32_t)wanted;
  return true;
}

// Reads every row of every pass into the storage; false when libpng reported
// an error, such as data that stops early, when memory ran out
// (`outOfMemory`) or when the user asked to quit (`stopped`): a large
// picture takes seconds.
static bool readPngRows(png_structp png, PixelRows* rows, int passes, bool* outOfMemory, bool* stopped) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < passes; pass++) {
    for (uint32_t y = 0; y < rows->height; y++) {
      if (quitAsked()) {
        *stopped = true;
        return false;
      }
      if (!makeRoomForRow(rows, y)) {
        *outOfMemory = true;
        return false;
      }
      png_read_row(png, rows->data + (size_t)y * rows->rowBytes, nullptr);
    }
  }
  return true;
}

// Gives up a load that cannot go on: its fixed line and the reason go into
// `problem`, and everything is released. Returns false for the caller to pass on.
static bool abandonPng(LoadProblem* problem, const char* line, const char* path, const char* why,
                       png_structp png, png_infop info, FILE* file, PixelRows* rows) {
  noteLoadProblem(problem, path, line, why);
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (rows) free(rows->data);
  if (file) fclose(file);
  return false;
}

bool readPngDeclaredSize(const char* path, uint32_t* width, uint32_t* height) {
  const char* why = nullptr;
  FILE* file = openRegularFile(path, &why);
  if (!file) return false;
  bool declared = hasPngSignature(file) && peekDeclaredSize(file, width, height);
  fclose(file);
  return declared;
}

bool readPngPicture(const char* path, LoadedPicture* picture, LoadProblem* problem) {
  *picture = LoadedPicture{0, 0, nullptr, PNG_COLOR_TYPE_RGBA};
  char line[sizeof problem->line];
  const char* why = nullptr;
  FILE* file = openRegularFile(path, &why);
  if (!file) {
    snprintf(line, sizeof line, "Can't open PNG file: %s", path);
    return abandonPng(problem, line, path, why, nullptr, nullptr, nullptr, nullptr);
  }
  if (!hasPngSignature(file)) {
    snprintf(line, sizeof line, "File %s is not recognized as a PNG file", path);
    return abandonPng(problem, line, path, "no PNG signature", nullptr, nullptr, file, nullptr);
  }
  uint32_t width = 0, height = 0;
  char tooLarge[120];
  if (peekDeclaredSize(file, &width, &height) && pictureTooLarge(width, height)) {
    snprintf(tooLarge, sizeof tooLarge, "picture too large: %u x %u pixels (at most %d x %d)",
             width, height, (int)maxPictureSide, (int)maxPictureSide);
    return abandonPng(problem, "Load PNG error during init_io", path, tooLarge, nullptr, nullptr, file, nullptr);
  }

  PngErrorNote note = {file, path, {}};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &note, notePngError, notePngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) return abandonPng(problem, "Load PNG error during init_io", path, "out of memory", png, info, file, nullptr);
  boundPngAllocations(png);
  int passes = 1;
  int colourType = PNG_COLOR_TYPE_RGBA;
  if (!readPngHeader(png, info, &note, &passes, &colourType))
    return abandonPng(problem, "Load PNG error during init_io", path, note.text, png, info, file, nullptr);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);

  PixelRows rows = {nullptr, 0, png_get_rowbytes(png, info), height};
  if (rows.rowBytes != (size_t)width * 4 || png_get_channels(png, info) != 4)
    return abandonPng(problem, "Error during read_image", path, "cannot be turned into RGBA rows", png, info, file,
                      &rows);
  bool outOfMemory = false, stopped = false;
  if (!readPngRows(png, &rows, passes, &outOfMemory, &stopped)) {
    char memory[120];
    snprintf(memory, sizeof memory, "out of memory for a %u x %u picture", width, height);
    const char* why = stopped ? "not read to its end: the program is quitting" : outOfMemory ? memory : note.text;
    return abandonPng(problem, "Error during read_image", path, why, png, info, file, &rows);
  }
  fclose(file);
  png_destroy_read_struct(&png, &info, nullptr);
  *picture = LoadedPicture{(int32_t)width, (int32_t)height, rows.data, colourType};
  return true;
}

// Loads the PNG file at `path` into the slot's width, height and RGBA pixels.
// A picture that is not RGBA after the transformations gets a message without
// a line end and is converted to RGBA all the same. A file that cannot be
// loaded leaves the slot as it was: -1, with why in `problem`.
int loadPngTexture(TextureSlot* slot, const char* path, LoadProblem* problem) {
  LoadedPicture picture;
  if (!readPngPicture(path, &picture, problem)) return -1;
  slot->width = picture.width;
  slot->height = picture.height;
  if (picture.shownColourType != PNG_COLOR_TYPE_RGBA) {
    sayPlayerLine("[process_file] color_type of input file must be PNG_COLOR_TYPE_RGBA (is %d)",
                  picture.shownColourType);
  }
  slot->pixels = picture.pixels;
  slot->layout = pixelsRgba;
  slot->pixelBytes = (int64_t)picture.width * picture.height * 4;
  return 0;
}

int reloadPictureSlot(TextureSlot* slot, LoadProblem* problem) {
  if (slot->kind != Image || !slot->path) {
    noteLoadProblem(problem, slot->path ? slot->path : "", "", "not a picture slot");
    return -1;
  }
  uint8_t* before = slot->pixels;
  if (loadPngTexture(slot, slot->path, problem) != 0) return -1;
  free(before);
  slot->pixelsSerial++;
  return 0;
}
