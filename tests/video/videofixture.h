// Test and benchmark clips written with libavformat/libavcodec.
//
// Every picture of a marked clip carries its own index as eight vertical bars
// (black = 0, white = 1, most significant bit on the left), so a reader of the
// RGB buffer can tell exactly which picture is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct AVFrame;

struct ClipSpec {
  int width = 64;
  int height = 48;
  int fps = 25;
  int pictures = 40;
  int gop = 1;                // pictures per key frame; 1 = every picture stands alone
  int qscale = 2;             // fixed quantiser of the MPEG-4 encoder
  const char* encoder = "mpeg4";  // MPEG-4 Part 2 stops at 8191 pixels; "libx264" goes larger
  const char* options = nullptr;  // the encoder's options ("preset=ultrafast")
  const char* container = "avi";  // the muxer: "avi", "mp4", "webm", "matroska"
  int bFrames = 0;            // pictures decoded after a later one they refer to
  bool soundFirst = false;    // stream 0 PCM sound, stream 1 the video
  int gapAt = -1;             // pictures from here on are stamped one later; the
                              // muxer marks the gap with an empty chunk
  // Paints picture `index` into a YUV 4:2:0 frame; empty = the index bars.
  std::function<void(AVFrame* frame, int index)> paint;
};

// Writes the video (MPEG-4 Part 2 unless the clip names another encoder) in
// the clip's container (AVI unless it names another); false on any failure.
bool writeClip(const std::string& path, const ClipSpec& clip);

// Paints the index bars of picture `index` (luma 16 or 235, grey chroma).
void paintIndexBars(AVFrame* frame, int index);

// Reads the index bars back from a packed RGB24 picture; -1 when a bar is
// neither clearly dark nor clearly bright (not a marked picture).
int readIndexBars(const uint8_t* rgb, int width, int height);

// File offset and size of the payload of video packet `n` (0-based, in file
// order); false when the file has fewer video packets.
bool findVideoPacket(const std::string& path, int n, int64_t* offset, int* size);
