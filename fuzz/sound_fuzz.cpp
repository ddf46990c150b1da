// Fuzz target: the audio layer's music stream. The input, as a file, is
// opened through the player's own file hooks and decoded for a few seconds
// of output. No sound device takes part: SDL's dummy driver serves the
// output, no channel plays, and the target itself takes the decoded frames
// out of the stream's ring, as fast as the decoder makes them.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "audio/audio.h"
#include "fuzzsupport.h"
#include "soundlib/internal.h"

enum { decodedFramesWanted = 2 * sndOutputRate };  // two seconds of output
constexpr uint32_t musicMode = SND_LOOP_NORMAL | SND_2D;

// Takes decoded frames out of the ring until `wanted` came or the decoder is done.
static void drainStream(SndSound* sound, uint64_t wanted) {
  SndRing& ring = sound->ring;
  while (ring.read.load() < wanted && !sound->finished.load()) {
    uint64_t written = ring.written.load(std::memory_order_acquire);
    if (written == ring.read.load()) {
      // A short sleep, not a yield: on a busy machine a yield can give away whole time slices.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      continue;
    }
    ring.read.store(written, std::memory_order_release);
    ring.marksRead.store(ring.marksWritten.load());
    sound->wake.notify_all();
  }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  catchFatalExits();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  initAudio();  // the player's own start-up: system, version check, file hooks
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = writeFuzzInputFile(data, size, ".mp3");
  SndSound* sound = nullptr;
  if (sndSystemCreateStream(musicPlayer.system, path.c_str(), musicMode, nullptr, &sound) != SND_OK) return 0;
  drainStream(sound, decodedFramesWanted);
  sndSoundRelease(sound);
  return 0;
}
