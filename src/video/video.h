// video: video texture streams on FFmpeg.
//
// A video slot's file is opened when the script defines it and advanced on
// every frame to the demo time, one picture per 40 ms of demo time whatever
// the file's own rate. One clock and one packet cursor serve the program, so
// the first video slot in table order is the one that plays.
#pragma once

#include <cstdint>

struct AVFormatContext;
struct AVCodecContext;
struct AVCodec;
struct AVFrame;
struct AVPacket;
struct SwsContext;

struct VideoStream {
  AVFormatContext* formatContext;
  AVCodecContext* codecContext;
  const AVCodec* decoder;
  const char* path;          // owned by the caller
  AVFrame* decodedPicture;
  AVFrame* rgbPicture;       // describes rgbBuffer as packed RGB24
  int32_t videoStreamIndex;  // -1 while none is found
  int32_t rgbBufferSize;     // width * height * 3
  uint8_t* rgbBuffer;
  SwsContext* converter;     // decoder format -> RGB24
  bool havePicture;          // a first picture has been decoded
};

// The program-wide decoding position shared by every decodeNextFrame call.
struct PacketCursor {
  bool firstCall;
  AVPacket* packet;
  int32_t bytesRemaining;
  bool holdsPacket;
};

extern int32_t videoClockMs;        // demo time of the latest video step; -400 = not started
extern PacketCursor packetCursor;   // owned by this module

// Opens `path` into `stream`; 0 when ready, -1 when the RGB picture cannot be
// allocated. Every other failure prints its line and is fatal.
int openVideoStream(VideoStream* stream, const char* path);
bool decodeNextFrame(AVFormatContext* formatContext, AVCodecContext* codecContext,
                     int32_t videoStreamIndex, AVFrame* decodedPicture);
int advanceVideoStream(VideoStream* stream, int32_t slotIndex);
void advanceVideoSlots();

// ---- for tests ----
void resetVideoForTests();  // clock back to -400, cursor empty
