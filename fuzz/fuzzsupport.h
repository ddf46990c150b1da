// fuzz support: what the fuzz targets share.
//
// The loaders hand back what went wrong, so their targets call them as the
// program does and release what an input left behind. Only a program's own
// exit (the capture's options) is caught: the hook throws FuzzFatal back
// into the target's entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct VideoStream;

// Thrown by exitFatal once catchFatalExits() has run.
struct FuzzFatal {
  int status;
};

// Quiets FFmpeg's log (a hostile file makes it talk at length). Call once.
void quietLibraries();

// Makes exitFatal throw FuzzFatal, and quiets the libraries. Call once.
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
