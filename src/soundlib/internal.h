// soundlib internals: the objects behind the opaque handles and the library's
// one state struct. Private to src/soundlib.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "soundlib/soundlib.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

// ---- tuning --------------------------------------------------------------------
constexpr int sndOutputRate = 44100;
constexpr int sndOutputChannels = 2;        // the ring and the mixer are interleaved stereo s16
constexpr int sndDeviceBufferFrames = 1024; // ~23 ms at 44100 Hz; a whole number of ms for the dummy driver's pace
constexpr uint32_t sndRingFrames = 65536;   // ~1.5 s decoded ahead (power of two)
constexpr uint32_t sndLoopMarkSlots = 64;   // loop starts in flight between decoder and output
constexpr int sndAnchorSlots = 64;          // position anchors kept per channel
constexpr int sndDefaultBlockAlign = 2048;
constexpr int sndMaxChannels = 64;
// What a decoder accepts: rates and channel counts beyond these are refused
// rather than handed to the resampler, whose buffers grow with them.
constexpr int sndMinDecodeRate = 1000;
constexpr int sndMaxDecodeRate = 768000;
constexpr int sndMaxDecodeChannels = 64;
constexpr int sndMaxSliceFrames = 8192;    // decoded frames converted per step, bounding the scratch
constexpr int64_t sndOpenDeadlineNs = 5000000000;  // opening (and finding the first samples) gives up after 5 s
constexpr int64_t sndProbeBytes = 5000000;       // FFmpeg's probing reads at most this much...
constexpr int64_t sndProbeMicroseconds = 5000000; // ...and analyses at most this much of the stream

struct SndFileHooks {
  SndFileOpenHook open;
  SndFileCloseHook close;
  SndFileReadHook read;
  SndFileSeekHook seek;
};

// Reads a file through the hooks in whole aligned blocks, one block cached.
struct SndBlockReader {
  SndFileHooks hooks;
  void* handle;
  void* userData;
  uint32_t fileSize;    // as the open hook reported it
  uint32_t blockAlign;
  uint8_t* block;       // blockAlign bytes
  uint64_t blockStart;  // file offset of the cached block
  uint32_t blockLength; // bytes in the cached block (0: nothing cached)
  uint64_t hookPosition; // where the hook's file pointer stands
  uint64_t position;     // logical read position
  int32_t hookError;     // first hard failure a hook reported (0 if none)
};

// Decoded PCM between the decoder thread (writer) and the output callback (reader).
struct SndRing {
  int16_t* samples;  // sndRingFrames interleaved stereo frames
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> read{0};
  uint64_t loopMarks[sndLoopMarkSlots];  // frame counts at which a new pass of the file begins
  std::atomic<uint64_t> marksWritten{0};
  std::atomic<uint64_t> marksRead{0};
};

// Where a decoder stands within a pass over the file.
enum class SndDecodeStage { frames, packets, flush, ended };

// A pull decoder: the file through the hooks, FFmpeg's demuxer and decoder,
// and a resampler to the chosen output format, one block per call.
struct SndDecoder {
  std::string path;
  SndBlockReader reader;
  AVIOContext* io;
  AVFormatContext* format;
  AVCodecContext* codec;
  SwrContext* resampler;
  AVPacket* packet;
  AVFrame* frame;
  int streamIndex;
  int inputRate;                 // what the resampler is set up for
  int inputFormat;
  AVChannelLayout inputLayout;
  int outputRate;                // what the blocks hold
  AVSampleFormat outputFormat;
  AVChannelLayout outputLayout;
  SndDecodeStage stage;
  bool frameHeld;                // `frame` holds decoded samples not yet all converted
  int frameOffset;               // how many of them are converted
  bool inputEnded;               // the demuxer is at its end and the decoder was told so
  bool blockHeld;                // the block in `planes` was made but not yet handed out
  int blockFrames;
  std::vector<uint8_t> scratch;  // converted samples, every plane
  uint8_t* planes[sndMaxDecodeChannels];
  int64_t deadlineNs;            // monotonic time at which FFmpeg's blocking calls give up (0: none)
  bool timedOut;
};

struct SndSound {
  SndSystem* system;
  bool loop;
  SndDecoder* decoder;
  SndRing ring;
  std::thread decodeThread;          // keeps the ring filled from `decoder`
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> finished{false};  // decoder done: played out (no loop) or nothing left to decode
  std::mutex wakeLock;
  std::condition_variable wake;     // the output took frames or a stop was requested
  SndChannel* channel;              // the channel playing it, or null
  bool everPlayed;
  uint64_t skipFrames;              // frames the decoder thread drops before its first push (a start offset)
};

// A point of the position map: from device frame `deviceFrame` on, the music
// stands at `musicFrame` and runs with the device (or holds, when frozen).
struct SndAnchor {
  uint64_t deviceFrame;
  uint64_t musicFrame;
  uint32_t pass;  // how many times the music started over before this point
  bool frozen;
};

struct SndChannel {
  SndSystem* system;
  int index;
  SndSound* sound;  // set and cleared under the audio lock
  // written by the output callback only
  uint64_t musicFrame;  // music frame of the next frame to hand over
  uint32_t pass;
  bool starving;        // the last hand-over ran out of data (or nothing handed yet)
  bool paused;          // set under the audio lock: the channel hands nothing and its position holds
  // guarded by snd.clockLock
  bool active;          // a sound is attached
  SndAnchor anchors[sndAnchorSlots];
  int anchorCount;
  uint64_t handedMusicFrame;
  uint32_t handedPass;
  uint64_t lastMusicFrame;  // last reported, for the no-going-back guard
  uint32_t lastPass;
};

struct SndSystem {
  bool initialised;
  int channelCount;
  SndChannel* channels;
  SndFileHooks hooks;
  int blockAlign;
  std::vector<SndSound*> sounds;
};

// Smoothed estimate of the device frame being heard: a line through the
// latest callback, its slope slewed so the line converges on the measurements.
struct SndClock {
  bool running;
  int64_t originNs;     // monotonic time where the line starts
  double originFrame;   // heard frame at originNs
  double framesPerNs;
  double lastHeard;     // largest value handed out (the estimate never goes back)
  uint64_t handed;      // frames handed to the device so far
};

enum class SndOutputKind { none, sdl, silent };

// The output's fade to silence before it closes (sndSystemFadeOut).
struct SndFade {
  bool active;
  int64_t length;       // frames of the fade
  int64_t done;         // frames of it mixed so far
  int64_t silentAfter;  // frames of silence mixed after its end
};

// The library's one state struct.
struct SndState {
  uint32_t reportedVersion;     // 0: SND_VERSION (set by tests)
  SndSystem* outputOwner;       // the system whose output is open, or null
  SndOutputKind outputKind;
  SndOutputInfo output;
  std::thread silentOutput;     // the real-time paced stand-in for a sound device
  std::atomic<bool> silentStop{false};
  std::mutex silentLock;        // held while the stand-in mixes (as SDL's audio lock is for a device)
  std::mutex clockLock;         // guards clock and the channels' position fields
  SndClock clock;
  std::vector<int32_t> mix;     // output callback scratch
  SndFade fade;                 // guarded by clockLock
};

extern SndState& snd;

// systemshared.cpp: what both outputs' createStream use
SndResult sndCheckCreateStream(SndSystem* system, const char* path, void* exinfo, SndSound** sound);
SndSound* sndNewSound(SndSystem* system, uint32_t mode);
int64_t sndMonotonicNs();  // steady clock, in ns

// output_native.cpp (system_web.cpp in a web page)
SndResult sndOpenOutput(SndSystem* system);
void sndCloseOutput();
void sndLockOutput();
void sndUnlockOutput();
void sndResetChannelPosition(SndChannel* channel, bool active);
SndResult sndReadChannelPosition(SndChannel* channel, uint64_t* musicFrame, bool handed);
void sndJumpChannelPosition(SndChannel* channel, uint64_t musicFrame);

// stream_native.cpp (nothing in a web page, which decodes no music)
SndResult sndOpenStream(SndSound* sound, const char* path);
SndResult sndStartDecoder(SndSound* sound);
void sndStopDecoder(SndSound* sound);
SndResult sndRestartStreamAt(SndSound* sound, uint64_t frame);
void sndCloseStream(SndSound* sound);
void sndWaitForPrefill(SndSound* sound, uint32_t frames);

// decoder.cpp
SndResult sndOpenDecoder(const SndFileHooks& hooks, int blockAlign, const char* path, const SndDecoderFormat& format,
                         SndDecoder** decoder);

// files.cpp
SndFileHooks sndStdioHooks();
