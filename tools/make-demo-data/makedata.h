// make-demo-data: writes the default show content into a data folder.
//
// Three independent makers, each deterministic (fixed seeds, fixed encoder
// settings, bit-exact muxing): the music (a small synthesiser playing a score
// laid against the show's timeline, mastered to streaming loudness and
// encoded as MP3), the video (a procedural animation encoded as MPEG-4 in
// AVI) and the pictures (slides, noise, captions and overlays drawn with
// Cairo and written as 8-bit RGBA PNGs). Each maker writes its files under a
// temporary name and renames them into place, so a reader never sees half a
// file. Failures print one line on standard error and end the tool with
// status 1 (2 for bad options).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- progress (main.cpp) ---------------------------------------------------
enum ProgressPart { musicPart = 0, videoPart = 1, picturesPart = 2, progressPartCount = 3 };

// Records that `part` has done `percent` of its work; prints a progress line
// whenever any part has moved on by a tenth since the last line.
void reportProgress(ProgressPart part, int percent);

// The tool's one way out on failure: prints "make-demo-data: <what>" on
// standard error and ends the tool with `status`.
constexpr int makingFailed = 1;
constexpr int makingBadUsage = 2;
[[noreturn]] void failMaking(const std::string& what, int status = makingFailed);

// Renames `from` (a finished temporary file) to `to`, failing the tool when that is impossible.
void moveIntoPlace(const std::string& from, const std::string& to);

// ---- the makers --------------------------------------------------------------
// Each writes its files into `dir`, which exists.
void makePictures(const std::string& dir);
void makeVideo(const std::string& dir);
void makeMusic(const std::string& dir);

// The file names the makers write (data/demo.script names the same files).
extern const char* const musicFileName;
extern const char* const videoFileName;
