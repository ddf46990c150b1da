// Fixtures of the capture tests: a small show folder made on the spot, runs
// of the vantor-capture binary in it, and readers for what the tool writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support.h"

// The fixture show: the screen size the script sets.
constexpr int fixtureScrX = 160;
constexpr int fixtureScrY = 120;

// Grey level of video picture p: eight levels in turn, so that a still tells
// which picture the video was showing.
int fixtureVideoGrey(int picture);

// MPEG-4 Part 2 in AVI at 25 pictures a second, picture p a flat grey of
// fixtureVideoGrey(p). The fixture show's, 32 x 24 and 800 pictures, still
// plays when the backdrop shows (28001 ms = picture 700).
bool writeFixtureVideo(const std::string& path, int width = 32, int height = 24, int pictures = 800);

// Makes `dir`/data: demo.script, a video whose pictures are flat greys
// (fixtureVideoGrey), three flat slides (red, green, blue), a noise texture
// and `musicSeconds` of tone as data/music.wav.
bool makeFixtureShow(const std::string& dir, double musicSeconds = 4.0);

// The fixture show of this test program: made on the first call, in a new
// folder named after `tag` (a test failure when it cannot be written), then
// the same folder for every later call.
const std::string& fixtureShowDir(const std::string& tag);


// Runs vantor-capture with `args` (already shell-quoted where needed) in `dir`.
CommandRun runCapture(const std::string& dir, const std::string& args);

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};
// Reads an 8-bit RGB or RGBA PNG (alpha dropped); false on failure.
bool readPng(const std::string& path, Picture* picture);

// What libavformat finds in a media file.
struct MediaProbe {
  bool opened = false;
  int videoPackets = 0;
  std::string videoCodec, audioCodec;
  std::string pixelFormat;  // FFmpeg's name ("bgr0", "yuv420p")
  int width = 0, height = 0;
  double videoSeconds = 0;  // from the first picture to the end of the last
  double audioSeconds = 0;  // from the first picture to the end of the sound
  bool hasAudio = false;
};
MediaProbe probeMedia(const std::string& path);

// Writes an MP3 (libmp3lame, 44.1 kHz stereo) of `seconds`: silence, then
// from `onsetSeconds` a loud tone.
bool writeOnsetMp3(const std::string& path, double onsetSeconds, double seconds);

// Decodes picture k of a media file's video as 8-bit RGB; false on failure.
bool decodePictureRgb(const std::string& path, int k, Picture* picture);

// Decodes the sound of a media file: the first channel's samples as floats
// (-1 to 1) and the rate; empty when there is none.
std::vector<float> decodeSound(const std::string& path, int* sampleRate);

// Decodes the sound of a media file and returns when it first gets loud (half
// its peak), in seconds from the first picture; -1 when there is no sound.
double loudOnsetSeconds(const std::string& path);
