// soundlib output: the SDL audio device, the mixing callback and the
// position clock.
//
// The clock answers "which device frame is being heard now". At each device
// callback the frame being heard is the first one of the buffer just handed
// over (all frames handed before it minus the buffer still queued). Between
// callbacks the estimate runs on the monotonic clock; its slope is slewed
// towards the callback measurements, so that it moves in small even steps and
// never jumps back. Each channel keeps anchors that map device frames to
// music frames (start, loop restarts, underruns), so the heard device frame
// turns into a music position.
// (A web page has its own output: system_web.cpp.)
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "soundlib/internal.h"

// Slewing: the slope corrects an error over this horizon, within these bounds.
constexpr double slewHorizonSeconds = 0.5;
constexpr double maxSlew = 0.05;
constexpr double snapForwardSeconds = 0.25;  // a larger lag is closed at once (forward only)

// ---- clock (callers hold snd.clockLock) ---------------------------------------------

// Estimated device frame being heard at `now`: never back, and never more
// than one buffer beyond what the device was given (a late callback lets it
// run on; a device that stopped takes the position with it).
static double heardAt(int64_t now) {
  SndClock& clock = snd.clock;
  if (!clock.running) return 0;
  double frame = clock.originFrame + (double)(now - clock.originNs) * clock.framesPerNs;
  frame = std::min(frame, (double)(clock.handed + (uint64_t)snd.output.bufferFrames));
  return std::max(frame, clock.lastHeard);
}

// Takes a callback's measurement: the device started playing frame `first`
// at `startNs` (a moment ago, or just now) and was given `frames` more.
static void advanceClock(int64_t startNs, uint64_t first, int frames) {
  SndClock& clock = snd.clock;
  int64_t now = sndMonotonicNs();
  double nominal = snd.output.sampleRate / 1e9;
  double measured = std::min((double)first + (double)std::max<int64_t>(now - startNs, 0) * nominal,
                             (double)(first + (uint64_t)frames));
  double estimate = measured;
  double slew = 0;
  if (clock.running) {
    double current = heardAt(now);
    double error = measured - current;
    if (error <= snapForwardSeconds * snd.output.sampleRate) {
      estimate = current;
      slew = std::clamp(error / (snd.output.sampleRate * slewHorizonSeconds), -maxSlew, maxSlew);
    }
  }
  clock.running = true;
  clock.originNs = now;
  clock.originFrame = estimate;
  clock.framesPerNs = nominal * (1 + slew);
  clock.lastHeard = std::max(clock.lastHeard, estimate);
  clock.handed = first + (uint64_t)frames;
}

// ---- channel anchors (callers hold snd.clockLock) ---------------------------------------

static void addAnchor(SndChannel* channel, uint64_t deviceFrame, bool frozen) {
  // Anchors wholly behind the heard frame are no longer needed.
  int stale = 0;
  while (stale + 1 < channel->anchorCount && channel->anchors[stale + 1].deviceFrame <= snd.clock.lastHeard)
    stale++;
  if (stale == 0 && channel->anchorCount == sndAnchorSlots) stale = 1;
  if (stale) {
    memmove(channel->anchors, channel->anchors + stale, sizeof(SndAnchor) * (channel->anchorCount - stale));
    channel->anchorCount -= stale;
  }
  channel->anchors[channel->anchorCount++] = SndAnchor{deviceFrame, channel->musicFrame, channel->pass, frozen};
}

void sndResetChannelPosition(SndChannel* channel, bool active) {
  std::lock_guard<std::mutex> hold(snd.clockLock);
  channel->active = active;
  channel->anchorCount = 0;
  channel->handedMusicFrame = 0;
  channel->handedPass = 0;
  channel->lastMusicFrame = 0;
  channel->lastPass = 0;
}

// The channel's music continues from `musicFrame`: the position holds there
// until the first frame from it is handed over and runs on from that one.
// Only here may the position go back in the middle of a pass.
void sndJumpChannelPosition(SndChannel* channel, uint64_t musicFrame) {
  std::lock_guard<std::mutex> hold(snd.clockLock);
  channel->anchorCount = 0;
  channel->anchors[channel->anchorCount++] = SndAnchor{0, musicFrame, channel->pass, true};
  channel->handedMusicFrame = musicFrame;
  channel->handedPass = channel->pass;
  channel->lastMusicFrame = musicFrame;
  channel->lastPass = channel->pass;
}

// Music frame being heard (or, with `handed`, the newest one handed over).
SndResult sndReadChannelPosition(SndChannel* channel, uint64_t* musicFrame, bool handed) {
  std::lock_guard<std::mutex> hold(snd.clockLock);
  if (!channel->active) return SND_ERR_CHANNEL_STOPPED;
  if (handed) {
    *musicFrame = channel->handedMusicFrame;
    return SND_OK;
  }
  double heard = heardAt(sndMonotonicNs());
  snd.clock.lastHeard = heard;
  uint64_t music = 0;
  uint32_t pass = 0;
  for (int i = channel->anchorCount - 1; i >= 0; i--) {
    const SndAnchor& anchor = channel->anchors[i];
    if ((double)anchor.deviceFrame > heard) continue;
    music = anchor.musicFrame + (anchor.frozen ? 0 : (uint64_t)(heard - (double)anchor.deviceFrame));
    pass = anchor.pass;
    break;
  }
  // Only a new pass of the music may move the position back.
  if (pass < channel->lastPass || (pass == channel->lastPass && music < channel->lastMusicFrame)) {
    music = channel->lastMusicFrame;
    pass = channel->lastPass;
  }
  channel->lastMusicFrame = music;
  channel->lastPass = pass;
  *musicFrame = music;
  return SND_OK;
}

// ---- mixing (output callback) ------------------------------------------------------------

static void addRingFrames(int32_t* mix, const SndRing& ring, uint64_t from, uint64_t count) {
  for (uint64_t i = 0; i < count; i++) {
    const int16_t* frame = ring.samples + ((from + i) & (sndRingFrames - 1)) * sndOutputChannels;
    mix[i * 2] += frame[0];
    mix[i * 2 + 1] += frame[1];
  }
}

// Hands up to `frames` frames of the channel's stream to the mix, which
// starts at device frame `base`, and records where the music stands.
static void handChannel(SndChannel* channel, int32_t* mix, int frames, uint64_t base) {
  if (channel->paused) {  // nothing handed: the position holds where the music stopped
    if (!channel->starving) addAnchor(channel, base, true);
    channel->starving = true;
    return;
  }
  SndRing& ring = channel->sound->ring;
  uint64_t readAt = ring.read.load(std::memory_order_relaxed);
  uint64_t available = ring.written.load(std::memory_order_acquire) - readAt;
  uint64_t copied = 0;
  while (copied < (uint64_t)frames) {
    uint64_t marksRead = ring.marksRead.load(std::memory_order_relaxed);
    bool markPending = marksRead < ring.marksWritten.load(std::memory_order_acquire);
    uint64_t mark = markPending ? ring.loopMarks[marksRead % sndLoopMarkSlots] : UINT64_MAX;
    if (mark == readAt) {  // the music starts over here
      channel->musicFrame = 0;
      channel->pass++;
      addAnchor(channel, base + copied, false);
      channel->starving = false;
      ring.marksRead.store(marksRead + 1, std::memory_order_release);
      continue;
    }
    uint64_t chunk = std::min({available, (uint64_t)frames - copied, mark - readAt});
    if (chunk == 0) break;
    if (channel->starving) {
      addAnchor(channel, base + copied, false);
      channel->starving = false;
    }
    addRingFrames(mix + copied * 2, ring, readAt, chunk);
    readAt += chunk;
    available -= chunk;
    copied += chunk;
    channel->musicFrame += chunk;
  }
  ring.read.store(readAt, std::memory_order_release);
  if (copied < (uint64_t)frames && !channel->starving) {
    addAnchor(channel, base + copied, true);  // ran dry (or played out): the position holds
    channel->starving = true;
  }
  channel->handedMusicFrame = channel->musicFrame;
  channel->handedPass = channel->pass;
}

// ---- the fade at the end (callers hold snd.clockLock) -------------------------------------

float sndFadeGain(int64_t left, int64_t length) {
  if (length <= 0 || left <= 0) return 0;
  if (left >= length) return 1;
  return (float)(0.5 - 0.5 * std::cos(M_PI * (double)left / (double)length));
}

static void applyFade(int16_t* out, int frames) {
  SndFade& fade = snd.fade;
  if (!fade.active) return;
  for (int i = 0; i < frames; i++) {
    float gain = sndFadeGain(fade.length - fade.done, fade.length);
    if (fade.done < fade.length) fade.done++;
    else fade.silentAfter++;
    out[i * 2] = (int16_t)std::lrint(out[i * 2] * gain);
    out[i * 2 + 1] = (int16_t)std::lrint(out[i * 2 + 1] * gain);
  }
}

SndResult sndSystemFadeOut(SndSystem* system, uint32_t ms) {
  if (!system) return SND_ERR_INVALID_PARAM;
  if (!system->initialised || snd.outputOwner != system) return SND_OK;
  int64_t waitUntil = sndMonotonicNs() + ((int64_t)ms + 100) * 1000000;
  {
    std::lock_guard<std::mutex> hold(snd.clockLock);
    if (!snd.fade.active) snd.fade = SndFade{true, (int64_t)ms * snd.output.sampleRate / 1000, 0, 0};
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(snd.clockLock);
      if (snd.fade.done >= snd.fade.length && snd.fade.silentAfter >= snd.output.bufferFrames) break;
    }
    if (sndMonotonicNs() > waitUntil) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return SND_OK;
}

// Mixes one device buffer of `frames` frames into `out`; the device starts
// playing it at `startNs`.
static void mixOutput(SndSystem* system, int16_t* out, int frames, int64_t startNs) {
  {
    std::lock_guard<std::mutex> hold(snd.clockLock);
    snd.output.bufferFrames = frames;
    if (snd.mix.size() < (size_t)frames * 2) snd.mix.resize((size_t)frames * 2);
    std::fill(snd.mix.begin(), snd.mix.begin() + frames * 2, 0);
    uint64_t base = snd.clock.handed;
    advanceClock(startNs, base, frames);
    for (int i = 0; i < system->channelCount; i++)
      if (system->channels[i].sound) handChannel(&system->channels[i], snd.mix.data(), frames, base);
    for (int i = 0; i < frames * 2; i++) out[i] = (int16_t)std::clamp(snd.mix[i], -32768, 32767);
    applyFade(out, frames);
  }
  for (int i = 0; i < system->channelCount; i++)
    if (system->channels[i].sound) system->channels[i].sound->wake.notify_one();
}

// ---- SDL device ------------------------------------------------------------------------------


static void sdlCallback(void* userData, Uint8* stream, int length) {
  int frames = length / (int)(sizeof(int16_t) * sndOutputChannels);
  int64_t startNs = sndMonotonicNs();
  mixOutput((SndSystem*)userData, (int16_t*)stream, frames, startNs);
}

// ALSA's error callback, with the signature ALSA expects: says nothing.
static void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA writes a dozen lines of its configuration errors
// to standard error while SDL looks for a device; our own single warning says
// what happened. SDL loads ALSA itself, so we load the same library first,
// give it a silent error handler and keep it loaded.
static void silenceAlsaErrors() {
  using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
  static void* alsa = dlopen("libasound.so.2", RTLD_NOW);
  if (!alsa) return;
  SetHandler setHandler = (SetHandler)dlsym(alsa, "snd_lib_error_set_handler");
  if (setHandler) setHandler(ignoreAlsaError);
}

// Opens SDL's default audio device; false with the reason when there is none.
static bool openSdlDevice(SndSystem* system, std::string* reason) {
  silenceAlsaErrors();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
    *reason = SDL_GetError();
    return false;
  }
  SDL_AudioSpec wanted;
  memset(&wanted, 0, sizeof wanted);
  wanted.freq = sndOutputRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = sndOutputChannels;
  wanted.samples = sndDeviceBufferFrames;
  wanted.callback = sdlCallback;
  wanted.userdata = system;
  // No "obtained" format: SDL converts to whatever the hardware takes.
  if (SDL_OpenAudio(&wanted, nullptr) < 0) {
    *reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  if (!SDL_AudioDriverName(snd.output.driver, sizeof snd.output.driver)) snd.output.driver[0] = 0;
  return true;
}

static void closeSdlDevice() {
  SDL_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// ---- silent stand-in ---------------------------------------------------------------------------

constexpr int64_t maxCatchUpNs = 200000000;  // a longer stall is skipped, not caught up

// Consumes the output in device-sized buffers on an absolute real-time
// schedule, so that the music clock keeps time with the wall clock.
static void runSilentOutput(SndSystem* system) {
  std::vector<int16_t> discard((size_t)sndDeviceBufferFrames * sndOutputChannels);
  int64_t start = sndMonotonicNs();
  uint64_t buffers = 0;
  auto dueNs = [&](uint64_t n) {
    return start + (int64_t)(n * sndDeviceBufferFrames * 1000000000ull / (uint64_t)sndOutputRate);
  };
  while (!snd.silentStop.load()) {
    {
      std::lock_guard<std::mutex> hold(snd.silentLock);
      mixOutput(system, discard.data(), sndDeviceBufferFrames, dueNs(buffers));
    }
    buffers++;
    int64_t late = sndMonotonicNs() - dueNs(buffers);
    if (late > maxCatchUpNs) start += late;
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(dueNs(buffers))));
  }
}

static bool startSilentOutput(SndSystem* system) {
  snd.silentStop.store(false);
  try {
    snd.silentOutput = std::thread(runSilentOutput, system);
  } catch (const std::system_error&) {
    return false;
  }
  snprintf(snd.output.driver, sizeof snd.output.driver, "silent");
  return true;
}

// ---- output --------------------------------------------------------------------------------------

// Opens the default audio device. Without one, a silent stand-in takes its
// place and consumes the music at real-time pace; SDL's own dummy driver is
// replaced by it too, since that one's pace slips under load.
SndResult sndOpenOutput(SndSystem* system) {
  {
    std::lock_guard<std::mutex> hold(snd.clockLock);
    snd.clock = SndClock{};
    snd.output = SndOutputInfo{};
    snd.output.sampleRate = sndOutputRate;
    snd.output.bufferFrames = sndDeviceBufferFrames;
    snd.mix.assign((size_t)sndDeviceBufferFrames * 2 * 4, 0);
    snd.fade = SndFade{};
  }
  std::string reason;
  if (openSdlDevice(system, &reason)) {
    if (strcmp(snd.output.driver, "dummy") != 0) {
      snd.outputKind = SndOutputKind::sdl;
      snd.outputOwner = system;
      SDL_PauseAudio(0);
      return SND_OK;
    }
    closeSdlDevice();
  } else {
    fprintf(stderr, "soundlib: no sound device (%s); the music plays silently in real time\n", reason.c_str());
    snd.output.silentFallback = true;
  }
  if (!startSilentOutput(system)) return SND_ERR_OUTPUT_INIT;
  snd.outputKind = SndOutputKind::silent;
  snd.outputOwner = system;
  return SND_OK;
}

void sndCloseOutput() {
  if (snd.outputKind == SndOutputKind::sdl) closeSdlDevice();
  if (snd.outputKind == SndOutputKind::silent) {
    snd.silentStop.store(true);
    snd.silentOutput.join();
  }
  snd.outputKind = SndOutputKind::none;
  snd.outputOwner = nullptr;
}

// Keeps the output's mixing out while channels change.
void sndLockOutput() {
  if (snd.outputKind == SndOutputKind::sdl) SDL_LockAudio();
  if (snd.outputKind == SndOutputKind::silent) snd.silentLock.lock();
}

void sndUnlockOutput() {
  if (snd.outputKind == SndOutputKind::sdl) SDL_UnlockAudio();
  if (snd.outputKind == SndOutputKind::silent) snd.silentLock.unlock();
}
