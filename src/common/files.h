// files: the small file routines over standard file streams.
//
// Depends on: common/regularfile (only regular files are opened).
// The music player reads its stream through them (audio's file hooks) and
// the script reader reads the script with them. Status codes: 0 success,
// -1 failure or null handle, -2 a short read.
#pragma once

#include <cstdint>

// Opens `path` for binary reading and reports its length; a null path
// succeeds without opening anything; -1 when it is missing, unreadable or
// not a regular file (a FIFO or device is never waited on).
int fileOpen(const char* path, uint32_t* length, void** handle, uint32_t* userData);
int fileClose(void* handle);
// Reads up to `wanted` bytes; -2 on a short read (the bytes that came are in
// the buffer and counted in `*bytesRead`).
int fileRead(void* handle, void* buffer, uint32_t wanted, uint32_t* bytesRead);
int fileSeek(void* handle, uint32_t offset);
