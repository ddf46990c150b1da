// Fuzz target: the PNG loader on the input as a file. The mutator puts right
// the CRC of every chunk of most mutants, so that changes reach the chunk
// parsers and the row decoding instead of stopping at the first CRC check.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>

#include "common/messages.h"
#include "fuzzsupport.h"
#include "textures/textures.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

enum { pngSignatureSize = 8, chunkFrame = 12 };  // length, type ... CRC

static uint32_t readBigEndian(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static void writeBigEndian(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

// Recomputes the CRC of every whole chunk after the signature; stops at the
// first chunk whose declared length runs past the data.
static void fixChunkCrcs(uint8_t* data, size_t size) {
  size_t at = pngSignatureSize;
  while (at + chunkFrame <= size) {
    uint32_t length = readBigEndian(data + at);
    if (length > size - at - chunkFrame) return;
    uint32_t crc = (uint32_t)crc32(0, data + at + 4, length + 4);  // type and data
    writeBigEndian(data + at + 8 + length, crc);
    at += chunkFrame + length;
  }
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  size = LLVMFuzzerMutate(data, size, maxSize);
  if (seed % 8 != 0) fixChunkCrcs(data, size);  // one mutant in eight keeps its broken CRCs
  return size;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quietLibraries();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = writeFuzzInputFile(data, size, ".png");
  TextureSlot slot = {};
  LoadProblem problem;
  loadPngTexture(&slot, path.c_str(), &problem);  // refused with why: a normal outcome
  free(slot.pixels);
  return 0;
}
