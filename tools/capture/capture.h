// capture: renders the show without a display into a video file, a still or
// a contact sheet.
//
// The tool drives the player's own subsystems (the script, the texture table,
// the video stream, renderFrame) on a clock of its own: frame k of a capture
// shows demo time from + k * 1000 / fps, in whole milliseconds. Rendering goes
// into an offscreen framebuffer of an EGL context on Mesa, so no display
// server is needed; the music is only decoded and muxed, never played.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "runtime/framestep.h"  // drawShowFrame, the player's own frame step

enum CaptureMode { captureVideo, captureStill, captureSheet, captureJoin, captureSequence };

// ---- formats.cpp: what a video file is made of ----
// A picture codec by FFmpeg's codec name, and how the capture uses it.
struct PictureCodec {
  const char* name;          // FFmpeg's codec name, as --vcodec takes it ("h264", "prores")
  const char* encoder;       // this system's encoder ("libx264", "prores_ks")
  const char* fallback;      // another encoder of the same use where that one is missing, or null
  AVPixelFormat pixelFormat; // what the drawn RGB frames become
  bool intraOnly;            // every picture a keyframe
  int crfMin, crfMax;        // --crf range; -1: no --crf
  bool hasPreset;            // --preset (x264's)
  const char* profiles[8];   // --profile values, the default first; none: no --profile
};
// A container by the file's name.
struct CaptureContainer {
  const char* extension;
  const char* muxer;
  bool recordsEncoderDelay;
  const char* pictures[8];  // picture codecs it takes, the default first
  const char* sounds[8];    // sound codecs it takes, the default first
  const char* muxerOptions;
};
// The video format settled from the options.
struct CaptureFormat {
  const CaptureContainer* container;
  const PictureCodec* picture;
  const char* encoder;       // the picture encoder used
  AVPixelFormat pixelFormat;
  int crf;
  const char* preset;
  const char* profile;
  std::string options;       // the picture encoder's options
  const char* soundEncoder;  // null only for a segment
};

// The command line, checked. A size of 0 x 0 stands for the script's size.
struct CaptureOptions {
  CaptureMode mode;
  const char* outPath;
  int32_t width;
  int32_t height;
  int32_t fps;
  int32_t fromMs;  // video: first demo time
  int32_t toMs;    // video: last demo time, inclusive
  int32_t atMs;    // still: the demo time shown
  bool overwrite;  // -y: an existing output may be replaced
  int32_t segment;       // --segment K/N: K, from 1; 0 when the video is one whole file
  int32_t segmentCount;  // N
  bool lossless;         // --lossless: FFV1 pictures, decoded exactly as drawn and converted
  char** joinPaths;      // --join: the segment files, in order
  int joinCount;
  const char* scriptPath;  // --script: the show's script (default data/demo.script)
  const char* videoCodec;  // --vcodec, null: the container's own
  const char* soundCodec;  // --acodec, null: the container's own
  int32_t crf;             // --crf, -1: the codec's default
  const char* preset;      // --preset, null: the default
  const char* profile;     // --profile, null: the codec's default
  int32_t threads;         // --threads: encoder threads, the same on every machine
  double statsPeriod;      // --stats-period: seconds between progress lines, 0: the default
  bool sequence;           // outPath is a numbered PNG sequence (NAME%05d.png)
  const char* wavPath;     // --wav: the sound beside a PNG sequence, or null
  const char* title;       // --title: the show's name on the contact sheet, or null
  CaptureFormat format;    // video files: settled by settleVideoFormat
};

// Defaults and limits of the command line.
constexpr int32_t defaultCaptureFps = 60;
constexpr int32_t maxCaptureFps = 1000;  // at most one frame per millisecond
constexpr int32_t maxCaptureSize = 16384;
constexpr int32_t maxSegments = 10000;
// Encoder threads unless --threads says otherwise: a fixed number, not the
// machine's, so that every machine makes the same file.
constexpr int32_t defaultEncoderThreads = 8;
constexpr int32_t maxEncoderThreads = 64;

// Exit statuses besides 0; the show's own fatal errors end with 255 as in the player.
constexpr int captureFailed = 1;    // no GL context, or writing failed part-way
constexpr int captureBadUsage = 2;  // bad options, an output that cannot be written, an unknown file type

// ---- options.cpp ----
// Reads the command line into `options`. Prints the usage (--help) or the
// version (--version) and returns 1; returns 0 when the options are good; a
// bad option is fatal (status 2).
int parseCaptureOptions(int argc, char** argv, CaptureOptions* options);
void printUsage(FILE* to);
// The tool's one way out on failure: prints "vantor-capture: <message>" on
// standard error and ends through exitFatal with `status`, which removes an
// unfinished output on the way.
[[noreturn]] void failCapture(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- formats.cpp ----
// The container for a file name, or null; the extensions it knows, for messages.
const CaptureContainer* containerOf(const char* path);
std::string containerNames();
const PictureCodec* pictureCodecNamed(const char* name);
// Settles options->format from the file's name and the codec options;
// fatal (status 2) for a codec the container cannot hold, a setting the
// codec does not have, or an encoder this system lacks.
void settleVideoFormat(CaptureOptions* options);
// Refuses (status 2) a capture size the picture encoder cannot take, with
// the reason and the largest size of that shape it can, before anything is drawn.
void checkVideoSize(const CaptureOptions* options);

// ---- output.cpp ----
// The output is written to a temporary file beside it and renamed over it only
// when the whole capture succeeded; until then the stop signals and every
// failure remove the temporary and leave an older file as it was.
//
// Makes SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM and a sent
// SIGPIPE end the tool with 128 + the signal's number, removing an unfinished
// output on the way. A standard output or error nobody reads any more is no
// failure: the messages are lost, the capture goes on.
void catchCaptureSignals();
// Refuses (status 2) an output that names one of the show's own files: the
// script, its music or a texture file, whatever -y says.
void refuseShowInputs(const char* path);
void refuseShowSequence(const char* pattern, int64_t frames);  // the same for each frame of a sequence
// Refuses (status 2) an existing output without `overwrite`, a folder or
// device, and a folder that cannot be written; then creates the temporary
// file, which the writers open in place of `path`.
void claimOutputFile(const char* path, bool overwrite);
extern const char* outputTempPath;  // written by claimOutputFile/claimOutputSequence; read by the writers
// The same for the WAV beside a sequence (--wav), into soundTempPath.
void claimSoundFile(const char* path, bool overwrite);
extern const char* soundTempPath;  // written by claimSoundFile; read by the sequence's sound writer
// The same for every frame name of a sequence of `frames`: the frames go
// into a hidden folder beside them (outputTempPath), frame k as
// sequenceTempFrame(k). Files of the pattern past the last frame stay as
// they are (a note says so).
void claimOutputSequence(const char* pattern, int64_t frames, bool overwrite);
std::string sequenceTempFrame(int64_t k);
void noteSequenceFrameStarted(int64_t k);  // frame k's temporary file is about to be made
// The capture finished: the temporaries take the outputs' names.
void keepOutputFile();

// ---- sequence.cpp ----
// A PNG file name with one %d or %0Nd (N 1 to 9) in its last part and no other '%'.
bool isSequencePattern(const char* path);
std::string sequenceFrameName(const char* pattern, int64_t k);
// The frame number a file name of the pattern's folder stands for, or -1.
int64_t sequenceFrameOf(const char* pattern, const char* fileName);

// ---- segments: one capture split over several runs ----
// A segment is a Matroska file with the pictures of one stretch of the
// capture's frames and no sound; its tags record the capture it belongs to.
// Stretches split at the picture encoder's keyframe interval, so each starts
// with a keyframe, and the frames before a stretch are drawn unseen, so every
// frame is what a one-run capture has there.
//
// The frames [first, end) of segment k of n, for a capture of `frames` split
// in steps of `grain` frames (segment.cpp).
void segmentFrameRange(int64_t frames, int64_t grain, int32_t k, int32_t n, int64_t* first, int64_t* end);
// Reads the segment at `path`, whose pictures are the capture's frames from
// firstFrame on at `fps`, through before a join takes it: the container's own
// checks, every packet, and every picture of a lossless segment decoded with
// its slice CRCs checked. Fatal (status 2) naming the first damaged frame
// (segmentcheck.cpp).
void verifySegment(const char* path, int64_t firstFrame, int fps);
// Refuses (status 2) a join's output that is one of its segments, whatever
// -y says (output.cpp).
void refuseJoinedSegments(const CaptureOptions* options);
// Joins the segments into options->outPath: their pictures copied as they
// are, the music encoded once for the whole capture (videofile.cpp).
void joinVideoSegments(CaptureOptions* options);

// ---- frameclock.cpp ----
// Demo time of frame k of a capture starting at fromMs, without drift.
int32_t captureFrameTime(int32_t fromMs, int64_t k, int32_t fps);
// Frames of a capture from fromMs to toMs inclusive.
int64_t captureFrameCount(int32_t fromMs, int32_t toMs, int32_t fps);
// Frames of the show's own rate that come before demo time untilMs (times 0, 1000/fps, ... < untilMs).
int64_t warmUpFrameCount(int32_t untilMs, int32_t fps);

// ---- offscreen.cpp ----
// Opens a headless GL context (EGL, desktop GL compatibility profile) with a
// width x height framebuffer object bound for drawing. False, after a message
// on standard error, when no context can be made.
bool openOffscreen(int width, int height);
// Kept frames use the whole framebuffer; frames that only carry the show's
// state forward are drawn into a single pixel, which is much cheaper.
void setFrameKept(bool kept);
// The framebuffer as RGB rows, top row first (width * height * 3 bytes).
void readOffscreenRgb(uint8_t* rgb);
// The framebuffer as GL gives it: RGBA rows, bottom row first.
void readOffscreenRgbaBottomUp(uint8_t* rgba);

// ---- showframes.cpp ----
// Runs the script, settles the capture size (the script's unless given) and
// hands it to the renderer. Fatal (status 2) when the size cannot be used.
void loadShow(CaptureOptions* options);

// Brings the show to where the frames of the capture rate before untilMs
// leave it (the video, the random numbers, the GL state), without drawing
// them, so that the frame at untilMs comes out as in a full capture.
// Returns the frames skipped.
int64_t warmUpShow(int32_t untilMs, int32_t fps);

// ---- pipeline.cpp ----
// Read-back frames on their way from the GL thread through converter
// threads to an encoder thread, which takes them strictly in order; the GL
// thread waits only when every buffer of the ring is still on its way.
// `slot` names the ring buffer a frame is in, for what the converter makes of it.
typedef void (*ConvertFrameCall)(void* context, int converter, const uint8_t* frame, int slot);
typedef void (*EncodeFrameCall)(void* context, int slot, int64_t k);
struct FramePipeline {
  std::vector<std::vector<uint8_t>> buffers;  // the ring; frame k lives in buffers[k % size]
  std::vector<int64_t> converted;  // the frame each buffer's conversion is done for; under `lock`
  int64_t handedOver;  // frames the GL thread has read back; written by it under `lock`
  int64_t claimed;     // frames a converter has taken; written by the converters under `lock`
  int64_t encoded;     // frames the encoder thread has finished; written by it under `lock`
  bool closing;        // no more frames come
  ConvertFrameCall convertFrame;
  EncodeFrameCall encodeFrame;
  void* context;
  std::mutex lock;
  std::condition_variable changed;  // a count moved, or closing
  std::vector<std::thread> converters;
  std::thread encoder;
};
// Starts `converters` converter threads and the encoder thread with `depth`
// buffers of frameBytes each.
void startPipeline(FramePipeline* pipeline, size_t frameBytes, int depth, int converters,
                   ConvertFrameCall convertFrame, EncodeFrameCall encodeFrame, void* context);
// The buffer for the next frame, once the encoder has let go of it.
uint8_t* takeFreeFrame(FramePipeline* pipeline);
// The buffer from takeFreeFrame holds the next frame: queue it.
void handOverFrame(FramePipeline* pipeline);
// Waits for every queued frame to be encoded and ends the threads.
void finishPipeline(FramePipeline* pipeline);

// ---- progress.cpp ----
// A live bar on standard error while it is a terminal: frames done, frames
// per second and the time left of one stretch of work. Otherwise (a log, a
// pipe, a farm's worker) one plain line every `period` seconds, as ffmpeg's
// -stats_period: frame, demo time, rate, speed, time left and the clock time
// it should be done.
struct Progress {
  const char* label;
  int64_t total;
  int64_t done;
  double startSeconds;
  double lastDrawSeconds;
  bool terminal;
  double period;   // seconds between plain lines (no terminal)
  int32_t fromMs;  // demo time of the first frame, and the rate, for the lines (fps 0: not said)
  int32_t fps;
};
// `period`: seconds between plain progress lines when standard error is no
// terminal (0: the default, 5 s).
void startProgress(Progress* progress, const char* label, int64_t total, double period = 0);
// The lines then say the demo time of the last frame done and the speed.
void showProgressTimes(Progress* progress, int32_t fromMs, int32_t fps);
void stepProgress(Progress* progress);
void endProgress(Progress* progress);  // takes the bar off the line
// The closing line, on every kind of standard error:
// "vantor-capture: <what> in S s (F frames/s)", F counting `frames`; a
// single frame (a still) has no rate: "vantor-capture: <what> in S s".
void printSummary(const char* what, int64_t frames, double seconds);
double secondsNow();

// ---- the three products ----
void captureVideoFile(const CaptureOptions* options);  // videofile.cpp
void captureStillPicture(const CaptureOptions* options);  // still.cpp
void captureContactSheet(const CaptureOptions* options);  // sheet.cpp
void capturePngSequence(const CaptureOptions* options);  // sequence.cpp

// ---- pngfile.cpp ----
// Writes RGB rows (top first) as an 8-bit RGB PNG; false on failure, with
// the system's error number (ENOSPC, EFBIG...) in *error.
bool writeRgbPng(const char* path, const uint8_t* rgb, int width, int height, int* error);
