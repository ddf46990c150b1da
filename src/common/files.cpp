// File routines over standard file streams. The audio library reads the music
// through them (via audio's file hooks) and the script reader reads the script.
#include "common/files.h"

#include <cstdio>

#include "common/regularfile.h"

// Opens `path` for binary reading and reports its length. A null path
// succeeds without opening anything; a file that cannot be opened gives -1,
// and so does anything but a regular file (a FIFO or device is never waited on).
int fileOpen(const char* path, uint32_t* length, void** handle, uint32_t* userData) {
  if (!path) return 0;
  const char* why = nullptr;
  FILE* f = openRegularFile(path, &why);
  if (!f) return -1;
  // A regular file whose length cannot be told cannot be read as one either.
  long end = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  if (end < 0) {
    fclose(f);
    return -1;
  }
  *length = (uint32_t)end;
  fseek(f, 0, SEEK_SET);
  *userData = 0x12345678;  // a marker nobody reads
  *handle = f;
  return 0;
}

int fileClose(void* handle) {
  if (!handle) return -1;
  fclose((FILE*)handle);
  return 0;
}

// Reads up to `wanted` bytes; -2 on a short read (the bytes that came are in
// the buffer and counted), -1 for a null handle.
int fileRead(void* handle, void* buffer, uint32_t wanted, uint32_t* bytesRead) {
  if (!handle) return -1;
  size_t got = fread(buffer, 1, wanted, (FILE*)handle);
  *bytesRead = (uint32_t)got;
  return got < wanted ? -2 : 0;
}

int fileSeek(void* handle, uint32_t offset) {
  if (!handle) return -1;
  fseek((FILE*)handle, (long)offset, SEEK_SET);
  return 0;
}
