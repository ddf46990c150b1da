// fuzz support: what the fuzz targets share.
//
// A fatal exit of the program is a normal outcome of a fuzz input: the hook
// throws FuzzFatal back into the target's entry, which then releases what the
// input left behind and resets the program-wide state for the next input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct VideoStream;

// Thrown by exitFatal once catchFatalExits() has run.
struct FuzzFatal {
  int status;
};

// Makes exitFatal throw FuzzFatal; also quiets FFmpeg's log. Call once.
void catchFatalExits();

// Writes the input to a file of this process in the temporary folder, named
// with `suffix` (".png", ".avi"): the loaders under test read files by path.
// Returns the path; the file is rewritten by every call and removed at exit.
std::string writeFuzzInputFile(const uint8_t* data, size_t size, const char* suffix);

// Frees everything an open (or half-opened) video stream holds; the struct stays.
void releaseVideoStream(VideoStream* stream);

// Frees what the texture table's slots own (names, pixels, video streams with
// their paths) and empties the table: the player keeps them until it exits.
void releaseTextureTable();
