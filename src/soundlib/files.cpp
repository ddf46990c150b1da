// soundlib built-in file hooks over standard file streams, used until the
// caller installs its own.
#include <sys/stat.h>

#include <cstdio>

#include "soundlib/internal.h"

// Only a regular file is opened: a FIFO or a device would block the open or
// never end, so it counts as missing. The hooks count bytes in 32 bits.
static int32_t stdioOpen(const char* name, int, uint32_t* fileSize, void** handle, void** userData) {
  if (!name) return SND_ERR_INVALID_PARAM;
  struct stat status;
  if (stat(name, &status) != 0 || !S_ISREG(status.st_mode)) return SND_ERR_FILE_NOTFOUND;
  if ((uint64_t)status.st_size > UINT32_MAX) return SND_ERR_FILE_TOO_LARGE;
  FILE* f = fopen(name, "rb");
  if (!f) return SND_ERR_FILE_NOTFOUND;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  *fileSize = size > 0 ? (uint32_t)size : 0;
  *handle = f;
  *userData = nullptr;
  return SND_OK;
}

static int32_t stdioClose(void* handle, void*) {
  if (!handle) return SND_ERR_INVALID_PARAM;
  fclose((FILE*)handle);
  return SND_OK;
}

static int32_t stdioRead(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead, void*) {
  if (!handle) return SND_ERR_INVALID_PARAM;
  size_t got = fread(buffer, 1, sizeBytes, (FILE*)handle);
  *bytesRead = (uint32_t)got;
  return got < sizeBytes ? SND_ERR_FILE_EOF : SND_OK;
}

static int32_t stdioSeek(void* handle, uint32_t position, void*) {
  if (!handle) return SND_ERR_INVALID_PARAM;
  return fseek((FILE*)handle, (long)position, SEEK_SET) == 0 ? SND_OK : SND_ERR_FILE_READ;
}

SndFileHooks sndStdioHooks() { return SndFileHooks{stdioOpen, stdioClose, stdioRead, stdioSeek}; }
