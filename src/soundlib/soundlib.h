// soundlib: a small streaming audio library (SDL audio output, FFmpeg decoding).
//
// What it does
//   A system object owns the audio output. Sounds are streams: each decodes
//   its file ahead on a thread of its own into a bounded buffer, resampled to
//   the output format, and loops seamlessly when asked. A sound plays on a
//   channel; the channel reports the position of the sample being heard, in
//   milliseconds, smoothly between device callbacks and never going backwards
//   except when the stream starts over.
//
// How to use it
//   sndSystemCreate(&sys);
//   sndSystemInit(sys, 1, SND_INIT_NORMAL, nullptr);
//   sndSystemSetFileSystem(sys, open, close, read, seek, 2048);   // optional
//   sndSystemCreateStream(sys, "music.mp3", SND_LOOP_NORMAL, nullptr, &sound);
//   sndSystemPlaySound(sys, SND_CHANNEL_FREE, sound, false, &channel);
//   sndChannelGetPosition(channel, &ms, SND_TIMEUNIT_MS);
//   sndSoundRelease(sound); sndSystemClose(sys); sndSystemRelease(sys);
//
// Every call returns a SndResult: 0 for success, a code from 1 to 68
// otherwise; sndResultText() gives each code its message.
//
// Output
//   SDL audio (1.2 API), 44100 Hz, signed 16-bit stereo, 1024-frame device
//   buffers. When no sound device can be opened, a silent stand-in consumes
//   the output in the same buffers on an absolute real-time schedule, and the
//   library prints one warning line on standard error; everything else,
//   positions included, behaves as with a device. SDL's own dummy driver
//   (SDL_AUDIODRIVER=dummy) is served by the same stand-in, without the
//   warning: that driver paces itself by plain sleeps and falls behind real
//   time on a busy machine. Only one system at a time owns the output.
//   In a web page (built with emcc) the browser decodes and plays instead
//   (system_web.cpp): the page's music player holds the music decoded ahead, Web
//   Audio plays it, and positions come from the audio context's clock.
//
// Files
//   A file is opened only when it is a regular file below 4 GiB (anything
//   else is "not found" or "too large" without a byte read), FFmpeg's
//   probing is bounded in bytes, stream time and wall time (5 s), and a
//   stream must give samples before it counts as open: rates outside 1000 to
//   768000 Hz, more than 64 channels and files without a single sample are
//   refused with their own codes.
//   Without user hooks, files are read with standard file streams. Once
//   hooks are installed, every byte of a stream is read through them, in
//   blocks of the given alignment at offsets that are multiples of it (the
//   last block of a file may come short, reported as SND_ERR_FILE_EOF). The
//   open hook's result is passed on: a missing file fails stream creation
//   with the hook's SND_ERR_FILE_NOTFOUND.
//
// Threads
//   API calls belong on one thread. File hooks run on the stream's decoder
//   thread (and on the caller's thread inside sndSystemCreateStream).
//
// Depends on: no folder of the program; SDL audio, FFmpeg and threads.
#pragma once

#include <cstdint>

struct SndSystem;
struct SndSound;
struct SndChannel;

// ---- result codes ----------------------------------------------------------
// Codes not listed here are kept for conditions this library does not raise
// (yet); each still has its message.
enum SndResult : int32_t {
  SND_OK = 0,
  SND_ERR_ALREADY_INITIALIZED = 1,  // sndSystemInit called twice
  SND_ERR_NOT_INITIALIZED = 2,      // the call needs an initialised system
  SND_ERR_OUT_OF_MEMORY = 3,
  SND_ERR_OUTPUT_INIT = 11,         // no audio output at all, not even the silent one
  SND_ERR_OUTPUT_BUSY = 12,         // another system owns the output
  SND_ERR_FILE_EOF = 21,            // short read at the end of a file; also an empty file
  SND_ERR_FILE_NOTFOUND = 22,
  SND_ERR_FILE_READ = 23,           // a read or seek through the file routines failed
  SND_ERR_FILE_NODATA = 24,         // the file decodes to no samples at all
  SND_ERR_FILE_TOO_LARGE = 26,      // 4 GiB or more: the hooks count bytes in 32 bits
  SND_ERR_INVALID_PARAM = 34,
  SND_ERR_FORMAT_UNKNOWN = 35,      // not a container FFmpeg recognises
  SND_ERR_NO_AUDIO = 36,            // a container without an audio stream
  SND_ERR_CODEC = 37,               // no decoder, or the decoder would not open
  SND_ERR_RESAMPLER = 38,           // the converter to the output format failed
  SND_ERR_TOO_MANY_CHANNELS = 41,   // more than 64 channels
  SND_ERR_SAMPLE_RATE = 42,         // a rate outside 1000 to 768000 Hz
  SND_ERR_STREAM_SEEK = 44,         // the stream cannot go back to its start
  SND_ERR_CHANNEL_NONE_FREE = 46,   // every channel is busy
  SND_ERR_CHANNEL_STOPPED = 47,     // the channel plays nothing
  SND_ERR_THREAD = 56,              // the decoder thread could not be started
  SND_ERR_TIMEOUT = 66,             // opening the file (or finding its first samples) took over 5 s
  SND_ERR_FORMAT_VERSION = 68,
  SND_RESULT_COUNT = 69
};

// Message for a result code; codes outside 0..68 give "Unknown error.".
const char* sndResultText(int32_t code);

// ---- constants ---------------------------------------------------------------
constexpr uint32_t SND_VERSION = 0x00040400;  // this library's version (0xMMMMmmpp)
constexpr uint32_t SND_INIT_NORMAL = 0;
constexpr int SND_CHANNEL_FREE = -1;          // sndSystemPlaySound: any free channel
constexpr uint32_t SND_TIMEUNIT_MS = 1;       // position in milliseconds
constexpr uint32_t SND_TIMEUNIT_PCM = 2;      // position in output sample frames

// Stream mode bits; bits not listed are accepted and ignored.
constexpr uint32_t SND_LOOP_OFF = 0x00000001;     // play once (the default)
constexpr uint32_t SND_LOOP_NORMAL = 0x00000002;  // start over at the end, seamlessly
constexpr uint32_t SND_2D = 0x00000008;           // plain stereo playback (the only kind)
constexpr uint32_t SND_HARDWARE = 0x00000020;     // accepted for compatibility; mixing is in software
constexpr uint32_t SND_IGNORETAGS = 0x02000000;   // metadata is never read anyway

// ---- file hooks ----------------------------------------------------------------
// Each returns a SndResult; userData is whatever the open hook stored.
using SndFileOpenHook = int32_t (*)(const char* name, int unicode, uint32_t* fileSize, void** handle,
                                    void** userData);
using SndFileCloseHook = int32_t (*)(void* handle, void* userData);
using SndFileReadHook = int32_t (*)(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead,
                                    void* userData);
using SndFileSeekHook = int32_t (*)(void* handle, uint32_t position, void* userData);

// ---- system --------------------------------------------------------------------
SndResult sndSystemCreate(SndSystem** system);
SndResult sndSystemGetVersion(SndSystem* system, uint32_t* version);
// Opens the audio output; maxChannels from 1 to 64; driverData must be null.
SndResult sndSystemInit(SndSystem* system, int maxChannels, uint32_t flags, void* driverData);
// Installs the four hooks (all four, or all null for the built-in file
// streams); blockAlign in bytes, 0 for the default of 2048.
SndResult sndSystemSetFileSystem(SndSystem* system, SndFileOpenHook open, SndFileCloseHook close,
                                 SndFileReadHook read, SndFileSeekHook seek, int blockAlign);
// Opens `path`, checks that it gives samples, and starts decoding ahead. `exinfo` must be null.
SndResult sndSystemCreateStream(SndSystem* system, const char* path, uint32_t mode, void* exinfo,
                                SndSound** sound);
// Starts `sound` on `channelIndex` (or SND_CHANNEL_FREE) from its beginning; paused must be false.
SndResult sndSystemPlaySound(SndSystem* system, int channelIndex, SndSound* sound, bool paused,
                             SndChannel** channel);
// Starts `sound` on a channel at `positionMs` of the file (the first sample
// at or after it), paused or not:
// the samples before it are decoded and dropped, so the first one heard is
// exactly the file's sample at that position (a position beyond the end of a
// looping sound starts it over). The position reads `positionMs` until the
// music runs from there.
SndResult sndSystemPlaySoundFrom(SndSystem* system, int channelIndex, SndSound* sound, uint32_t positionMs,
                                 bool paused, SndChannel** channel);
// Stops the output and its channels; the system can be initialised again.
SndResult sndSystemClose(SndSystem* system);
// Releases the system with every sound still alive on it.
SndResult sndSystemRelease(SndSystem* system);

// ---- sounds and channels -------------------------------------------------------------
SndResult sndSoundRelease(SndSound* sound);
// Position of the sample being heard, in SND_TIMEUNIT_MS or SND_TIMEUNIT_PCM.
SndResult sndChannelGetPosition(SndChannel* channel, uint32_t* position, uint32_t timeUnit);
// A paused channel hands nothing to the output and its position holds (the
// device plays out what it already holds, at most a buffer or two).
SndResult sndChannelSetPaused(SndChannel* channel, bool paused);
SndResult sndChannelGetPaused(SndChannel* channel, bool* paused);
// Moves the music to `position`: what was decoded ahead is dropped and
// decoding starts over there (without waiting for it). The position reads
// `position` until the music runs from there, then continues from it; this
// is the one way besides a loop that the position goes back.
SndResult sndChannelSetPosition(SndChannel* channel, uint32_t position, uint32_t timeUnit);

// ---- pull decoder ------------------------------------------------------------------
// The decoding behind a stream, without output or threads: a file decoded
// block by block into the sample layout asked for, started over on request.
// Streams use it; so can programs that want a file's samples themselves.
struct SndDecoder;

// The layout of the blocks. A zero rate or channel count, or a sample format
// of -1, keeps the file's own.
struct SndDecoderFormat {
  int sampleRate;    // frames per second
  int sampleFormat;  // an FFmpeg AVSampleFormat (libavutil/samplefmt.h)
  int channels;      // with FFmpeg's default layout for that many (1 mono, 2 stereo)
};

// The file's own audio, as its decoder opened it.
struct SndDecoderInfo {
  int sampleRate;
  int channels;
};

// Opens `path` through `system`'s file hooks (the built-in file streams when
// `system` is null) and decodes its first block, so that a file without
// samples fails here.
SndResult sndDecoderCreate(SndSystem* system, const char* path, const SndDecoderFormat* format,
                           SndDecoder** decoder);
// The next block: `planes` (one per channel for a planar format, else one)
// and its frame count, valid until the next call on this decoder. At the end
// of the file SND_ERR_FILE_EOF and no frames; another code on a fault.
SndResult sndDecoderNext(SndDecoder* decoder, const uint8_t* const** planes, int* frames);
// Back to the first sample. The file is opened anew rather than sought, so
// that the codec's start padding is dropped again exactly as on the first
// pass, and passes join without a gap.
SndResult sndDecoderRestart(SndDecoder* decoder);
SndResult sndDecoderGetInfo(SndDecoder* decoder, SndDecoderInfo* info);
SndResult sndDecoderRelease(SndDecoder* decoder);

// ---- output figures (for measurements) --------------------------------------------------
struct SndOutputInfo {
  int sampleRate;       // frames per second
  int bufferFrames;     // frames per device callback
  char driver[32];      // SDL driver name, e.g. "alsa", "pulseaudio"; "silent" for the stand-in
  bool silentFallback;  // true when the stand-in replaces a device that could not be opened
};
SndResult sndSystemGetOutputInfo(SndSystem* system, SndOutputInfo* info);
// Position of the newest sample handed to the device (what the position will
// reach once the device has played what it holds), in milliseconds.
SndResult sndChannelGetHandedPosition(SndChannel* channel, uint32_t* positionMs);

// Fades the whole output to silence over `ms` from the next device buffer on,
// so that the sound ends without a click, and waits until the fade and one
// buffer of silence after it have gone to the device (at most `ms` plus a
// tenth of a second), so that closing the output then cuts nothing audible.
// Everything mixed after the fade is silence. The page does not wait: its
// output runs on the same thread.
SndResult sndSystemFadeOut(SndSystem* system, uint32_t ms);
// The fade's gain, a raised cosine: 1 with `left` = `length` frames left, 0 at the end.
float sndFadeGain(int64_t left, int64_t length);

// ---- for tests ----
// Makes sndSystemGetVersion report `version`; 0 restores SND_VERSION.
void sndSetReportedVersionForTests(uint32_t version);
