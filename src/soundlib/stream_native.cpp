// soundlib streams: a pull decoder in the output's format and the thread
// that keeps the ring filled from it.
// (A web page decodes nothing here: system_web.cpp.)
#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "soundlib/internal.h"

constexpr auto decoderIdleWait = std::chrono::milliseconds(5);  // recheck when the output went quiet
constexpr auto prefillTimeout = std::chrono::seconds(2);

// ---- opening and closing ----------------------------------------------------------------------

// Opens `path` through the system's hooks, decoding to the output's format.
SndResult sndOpenStream(SndSound* sound, const char* path) {
  sound->ring.samples = new (std::nothrow) int16_t[(size_t)sndRingFrames * sndOutputChannels];
  if (!sound->ring.samples) return SND_ERR_OUT_OF_MEMORY;
  SndDecoderFormat format = {snd.output.sampleRate, AV_SAMPLE_FMT_S16, sndOutputChannels};
  return sndOpenDecoder(sound->system->hooks, sound->system->blockAlign, path, format, &sound->decoder);
}

void sndCloseStream(SndSound* sound) {
  if (sound->decoder) sndDecoderRelease(sound->decoder);
  sound->decoder = nullptr;
  delete[] sound->ring.samples;
  sound->ring.samples = nullptr;
}

// ---- decoding into the ring (decoder thread) ------------------------------------------------------

// Waits until the ring has room (true) or a stop is requested (false).
static bool waitForRoom(SndSound* sound, uint64_t* room) {
  SndRing& ring = sound->ring;
  for (;;) {
    if (sound->stopRequested.load()) return false;
    uint64_t used = ring.written.load(std::memory_order_relaxed) - ring.read.load(std::memory_order_acquire);
    if (used < sndRingFrames) {
      *room = sndRingFrames - used;
      return true;
    }
    std::unique_lock<std::mutex> hold(sound->wakeLock);
    sound->wake.wait_for(hold, decoderIdleWait);
  }
}

static bool pushFrames(SndSound* sound, const int16_t* frames, uint64_t count) {
  SndRing& ring = sound->ring;
  while (count) {
    uint64_t room = 0;
    if (!waitForRoom(sound, &room)) return false;
    uint64_t at = ring.written.load(std::memory_order_relaxed);
    uint64_t chunk = std::min({room, count, sndRingFrames - (at & (sndRingFrames - 1))});
    memcpy(ring.samples + (at & (sndRingFrames - 1)) * sndOutputChannels, frames,
           (size_t)chunk * sndOutputChannels * sizeof(int16_t));
    ring.written.store(at + chunk, std::memory_order_release);
    frames += chunk * sndOutputChannels;
    count -= chunk;
  }
  return true;
}

// Marks the next frame written as the first of a new pass of the music.
static bool pushLoopMark(SndSound* sound) {
  SndRing& ring = sound->ring;
  for (;;) {
    if (sound->stopRequested.load()) return false;
    uint64_t written = ring.marksWritten.load(std::memory_order_relaxed);
    if (written - ring.marksRead.load(std::memory_order_acquire) < sndLoopMarkSlots) {
      ring.loopMarks[written % sndLoopMarkSlots] = ring.written.load(std::memory_order_relaxed);
      ring.marksWritten.store(written + 1, std::memory_order_release);
      return true;
    }
    std::unique_lock<std::mutex> hold(sound->wakeLock);
    sound->wake.wait_for(hold, decoderIdleWait);
  }
}

// Decoder thread: block after block, a loop mark between passes, until a
// stop, a fault, the end of a sound that does not loop, or a pass that
// yields nothing. A start offset is decoded and dropped first; an offset
// beyond the end starts the music over, as its end does.
static void runDecoder(SndSound* sound) {
  uint64_t produced = 0;  // frames of the current pass
  uint64_t skip = sound->skipFrames;
  for (;;) {
    if (sound->stopRequested.load()) break;
    const uint8_t* const* planes = nullptr;
    int frames = 0;
    SndResult result = sndDecoderNext(sound->decoder, &planes, &frames);
    if (result == SND_OK) {
      produced += (uint64_t)frames;
      uint64_t dropped = std::min(skip, (uint64_t)frames);
      skip -= dropped;
      uint64_t kept = (uint64_t)frames - dropped;
      if (kept && !pushFrames(sound, (const int16_t*)planes[0] + dropped * sndOutputChannels, kept)) break;
      continue;
    }
    if (result != SND_ERR_FILE_EOF || !sound->loop || produced == 0) break;
    if (sndDecoderRestart(sound->decoder) != SND_OK || !pushLoopMark(sound)) break;
    produced = 0;
    skip = 0;
  }
  sound->finished.store(true);
}

SndResult sndStartDecoder(SndSound* sound) {
  sound->stopRequested.store(false);
  sound->finished.store(false);
  try {
    sound->decodeThread = std::thread(runDecoder, sound);
  } catch (const std::system_error&) {
    return SND_ERR_THREAD;
  }
  return SND_OK;
}

void sndStopDecoder(SndSound* sound) {
  if (!sound->decodeThread.joinable()) return;
  sound->stopRequested.store(true);
  sound->wake.notify_all();
  sound->decodeThread.join();
}

// Starts decoding over with an empty ring, the first frame pushed being
// output frame `frame` of the file (found by decoding from the start and
// dropping what comes before it, so that it is exact in every format).
SndResult sndRestartStreamAt(SndSound* sound, uint64_t frame) {
  sndStopDecoder(sound);
  SndRing& ring = sound->ring;
  ring.written.store(0);
  ring.read.store(0);
  ring.marksWritten.store(0);
  ring.marksRead.store(0);
  sound->skipFrames = frame;
  SndResult restarted = sndDecoderRestart(sound->decoder);
  if (restarted != SND_OK) return restarted;
  return sndStartDecoder(sound);
}

// Waits (briefly) until the ring holds `frames` frames or the decoder is done.
void sndWaitForPrefill(SndSound* sound, uint32_t frames) {
  auto deadline = std::chrono::steady_clock::now() + prefillTimeout;
  while (std::chrono::steady_clock::now() < deadline && !sound->finished.load()) {
    SndRing& ring = sound->ring;
    if (ring.written.load(std::memory_order_acquire) - ring.read.load() >= frames) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
