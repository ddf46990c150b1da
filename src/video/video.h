// video: video texture streams on FFmpeg.
//
// A video slot's file is opened when the script defines it and advanced on
// every frame to the demo time, one picture per 40 ms of demo time whatever
// the file's own rate. One clock and one packet cursor serve the program, so
// the first stream advanced is the one that plays; a later one finds the
// clock already current and never gets a picture. Knows nothing of the
// texture table: textures open the streams and point the slots at them.
//
// Depends on: common (messages, regular files); FFmpeg.
#pragma once

#include <cstdint>

struct AVFormatContext;
struct AVCodecContext;
struct AVCodec;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// One open video file. Everything it points to lives until closeVideoStream.
struct VideoStream {
  AVFormatContext* formatContext;
  AVCodecContext* codecContext;
  int32_t width;                 // the decoder's frame size, from the opening on
  int32_t height;
  const AVCodec* decoder;
  const char* path;              // owned by the caller
  AVFrame* decodedPicture;       // the newest picture out of the decoder
  AVFrame* rgbPicture;           // describes rgbBuffer as packed RGB24
  int32_t videoStreamIndex;      // -1 while none is found
  int32_t rgbBufferSize;         // width * height * 3
  uint8_t* rgbBuffer;            // rows top first, no padding
  SwsContext* converter;         // decoder format -> RGB24, made on the first picture
  uint32_t pictureSerial;        // pictures converted into rgbBuffer so far; 0 = none yet
  bool rgbCurrent;               // rgbBuffer holds decodedPicture, converted
};

// The program-wide decoding position shared by every decodeNextFrame call.
struct PacketCursor {
  bool firstCall;      // cleared by the first call, which makes packet and incoming
  AVPacket* packet;    // the packet being read; released once handed to the decoder
  AVFrame* incoming;   // the decoder writes here; a complete picture moves on
  bool inputEnded;     // the container is exhausted and the decoder is draining
};

extern int32_t videoClockMs;        // demo time of the latest video step; -400 = not started
extern PacketCursor packetCursor;   // written and read by decodeNextFrame only

struct LoadProblem;

// Opens `path` into `stream`; 0 when ready, -1 (no message) when the RGB
// picture cannot be allocated, -2 when the file cannot be played: `refused`
// then holds the player's fixed line and the reason. Prints nothing.
int openVideoStream(VideoStream* stream, const char* path, LoadProblem* refused);

// The picture size the first video stream of `path` declares, from its
// container (nothing decoded); false when it has none or cannot be opened.
bool readVideoDeclaredSize(const char* path, int32_t* width, int32_t* height);

// Releases what openVideoStream made (FFmpeg's objects and the RGB picture)
// and leaves the stream zeroed but for its path, which its caller owns. Safe
// on a stream that failed to open, or one already closed.
void closeVideoStream(VideoStream* stream);

// Decodes the next picture of the stream into `decodedPicture`; true when one came out.
bool decodeNextFrame(AVFormatContext* formatContext, AVCodecContext* codecContext,
                     int32_t videoStreamIndex, AVFrame* decodedPicture);

// Brings `stream` up to demo time `now` (ms): decodes a picture for every
// 40 ms step due and converts the newest into its RGB buffer; -1 for a
// stream without its pictures (never advanced), else 0.
int advanceVideoStream(VideoStream* stream, int32_t now);

// Opens the stream's file afresh, so that the next packets read are the
// first ones; false (the stream unchanged) when it cannot be opened again as
// the same video. The decoder is left as it is: the caller flushes it.
bool rewindVideoFile(VideoStream* stream);

// ---- for tests ----
void resetVideoForTests();  // clock back to -400, cursor empty

// ---- seeking ----
// Puts `stream` where advancing it over frames from demo time 0 up to t puts
// it, all but the last step: the clock one step short of t's and the decoder
// just before the picture a full replay shows at t, so that the next
// advanceVideoStream to t converts exactly that picture. The file moves to
// the keyframe at or before the picture and decodes forward from there; a
// t below 0 leaves the stream as just opened. 0, or -1 for a stream without
// its pictures.
int seekVideoStream(VideoStream* stream, int32_t t);
