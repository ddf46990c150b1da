// soundlib in a web page: the browser decodes and plays.
//
// A page has no threads of ours and its drawing thread may stall for
// hundreds of milliseconds, so nothing here decodes or mixes: the page's
// music player (web/music.js, reached as Module.music) has the browser's
// own decoder turn the music into one buffer ahead of time and Web Audio
// play it, looping, on the audio thread. A stream is that music, a channel
// its playback, and the position the sample being heard, read from the
// audio context's clock (or, when sound cannot start, from a silent clock
// at real-time pace, as the native library's stand-in does).
//
// What the page cannot play is said as the native library says it: a path
// the page holds no music for is "not found", music the browser would not
// decode is "no decoder".
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "soundlib/internal.h"

// ---- the page's music player ---------------------------------------------------------------

// Opens the page's audio output for `system`; fails when the page has no music player.
SndResult sndOpenOutput(SndSystem* system) {
  if (EM_ASM_INT({ return Module.music && Module.music.openOutput() ? 1 : 0; }) == 0) return SND_ERR_OUTPUT_INIT;
  snd.outputOwner = system;
  return SND_OK;
}

// 0, or the code for why the page cannot play `path`.
static int32_t pageOpenMusic(const char* path) {
  return EM_ASM_INT({ return Module.music ? Module.music.open(UTF8ToString($0)) : 22; }, path);
}

static void pagePlay(double offsetMs, bool paused, bool loop) {
  EM_ASM({ Module.music.play($0, !!$1, !!$2); }, offsetMs, paused, loop);
}

static void pageSetPaused(bool paused) {
  EM_ASM({ Module.music.setPaused(!!$0); }, paused);
}

static void pageStop() {
  EM_ASM({ if (Module.music) Module.music.stop(); });
}

// The heard position in ms, from the start of the music's current pass.
static double pagePositionMs() { return EM_ASM_DOUBLE({ return Module.music.positionMs(); }); }

static void pageOutputInfo(SndOutputInfo* info) {
  info->sampleRate = EM_ASM_INT({ return Module.music.sampleRate(); });
  info->bufferFrames = 128;  // Web Audio's render quantum
  bool silent = EM_ASM_INT({ return Module.music.silent() ? 1 : 0; }) != 0;
  snprintf(info->driver, sizeof info->driver, "%s", silent ? "silent" : "webaudio");
  info->silentFallback = silent;
}

// ---- system ----------------------------------------------------------------------------------

SndResult sndSystemCreateStream(SndSystem* system, const char* path, uint32_t mode, void* exinfo,
                                SndSound** sound) {
  SndResult checked = sndCheckCreateStream(system, path, exinfo, sound);
  if (checked != SND_OK) return checked;
  if (system->sounds.size() > 0) return SND_ERR_CHANNEL_NONE_FREE;  // the page plays one music
  int32_t opened = pageOpenMusic(path);
  if (opened != SND_OK) return (SndResult)opened;
  SndSound* made = sndNewSound(system, mode);
  if (!made) return SND_ERR_OUT_OF_MEMORY;
  system->sounds.push_back(made);
  *sound = made;
  return SND_OK;
}

static SndChannel* pickChannel(SndSystem* system, int channelIndex) {
  if (channelIndex != SND_CHANNEL_FREE) return &system->channels[channelIndex];
  for (int i = 0; i < system->channelCount; i++)
    if (!system->channels[i].sound) return &system->channels[i];
  return nullptr;
}

static void stopChannel(SndChannel* channel) {
  if (!channel->sound) return;
  channel->sound->channel = nullptr;
  channel->sound = nullptr;
  channel->active = false;
  pageStop();
}

static SndResult startSound(SndSystem* system, int channelIndex, SndSound* sound, double offsetMs, bool paused,
                            SndChannel** channel) {
  if (!system->initialised) return SND_ERR_NOT_INITIALIZED;
  if (sound->channel) stopChannel(sound->channel);
  SndChannel* target = pickChannel(system, channelIndex);
  if (!target) return SND_ERR_CHANNEL_NONE_FREE;
  if (target->sound) stopChannel(target);
  target->sound = sound;
  target->paused = paused;
  target->active = true;
  target->lastMusicFrame = 0;
  sound->channel = target;
  sound->everPlayed = true;
  pagePlay(offsetMs, paused, sound->loop);
  *channel = target;
  return SND_OK;
}

SndResult sndSystemPlaySound(SndSystem* system, int channelIndex, SndSound* sound, bool paused,
                             SndChannel** channel) {
  if (!system || !sound || !channel || paused || sound->system != system) return SND_ERR_INVALID_PARAM;
  if (channelIndex < SND_CHANNEL_FREE || channelIndex >= system->channelCount) return SND_ERR_INVALID_PARAM;
  return startSound(system, channelIndex, sound, 0, false, channel);
}

SndResult sndSystemPlaySoundFrom(SndSystem* system, int channelIndex, SndSound* sound, uint32_t positionMs,
                                 bool paused, SndChannel** channel) {
  if (!system || !sound || !channel || sound->system != system) return SND_ERR_INVALID_PARAM;
  if (channelIndex < SND_CHANNEL_FREE || channelIndex >= system->channelCount) return SND_ERR_INVALID_PARAM;
  return startSound(system, channelIndex, sound, positionMs, paused, channel);
}

SndResult sndSystemClose(SndSystem* system) {
  if (!system) return SND_ERR_INVALID_PARAM;
  if (!system->initialised) return SND_OK;
  for (int i = 0; i < system->channelCount; i++) stopChannel(&system->channels[i]);
  snd.outputOwner = nullptr;
  system->initialised = false;
  return SND_OK;
}

SndResult sndSoundRelease(SndSound* sound) {
  if (!sound) return SND_ERR_INVALID_PARAM;
  SndSystem* system = sound->system;
  if (sound->channel) stopChannel(sound->channel);
  system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), sound), system->sounds.end());
  delete sound;
  return SND_OK;
}

SndResult sndSystemGetOutputInfo(SndSystem* system, SndOutputInfo* info) {
  if (!system || !info) return SND_ERR_INVALID_PARAM;
  if (!system->initialised) return SND_ERR_NOT_INITIALIZED;
  pageOutputInfo(info);
  return SND_OK;
}

// ---- channels ---------------------------------------------------------------------------------

static uint64_t msToFrame(double ms) { return (uint64_t)(ms * sndOutputRate / 1000.0); }

static SndResult readPosition(SndChannel* channel, uint32_t* position, uint32_t timeUnit) {
  if (!channel || !position) return SND_ERR_INVALID_PARAM;
  if (timeUnit != SND_TIMEUNIT_MS && timeUnit != SND_TIMEUNIT_PCM) return SND_ERR_INVALID_PARAM;
  if (!channel->active) return SND_ERR_CHANNEL_STOPPED;
  double ms = std::max(0.0, pagePositionMs());
  *position = timeUnit == SND_TIMEUNIT_MS ? (uint32_t)ms : (uint32_t)msToFrame(ms);
  return SND_OK;
}

SndResult sndChannelGetPosition(SndChannel* channel, uint32_t* position, uint32_t timeUnit) {
  return readPosition(channel, position, timeUnit);
}

// What is handed to the device is what is heard: Web Audio's own queue is a
// render quantum or two, hidden behind the heard clock.
SndResult sndChannelGetHandedPosition(SndChannel* channel, uint32_t* positionMs) {
  return readPosition(channel, positionMs, SND_TIMEUNIT_MS);
}

SndResult sndChannelSetPaused(SndChannel* channel, bool paused) {
  if (!channel) return SND_ERR_INVALID_PARAM;
  if (!channel->sound) return SND_ERR_CHANNEL_STOPPED;
  if (channel->paused != paused) pageSetPaused(paused);
  channel->paused = paused;
  return SND_OK;
}

SndResult sndChannelGetPaused(SndChannel* channel, bool* paused) {
  if (!channel || !paused) return SND_ERR_INVALID_PARAM;
  *paused = channel->paused;
  return channel->sound ? SND_OK : SND_ERR_CHANNEL_STOPPED;
}

SndResult sndChannelSetPosition(SndChannel* channel, uint32_t position, uint32_t timeUnit) {
  if (!channel) return SND_ERR_INVALID_PARAM;
  if (timeUnit != SND_TIMEUNIT_MS && timeUnit != SND_TIMEUNIT_PCM) return SND_ERR_INVALID_PARAM;
  if (!channel->sound) return SND_ERR_CHANNEL_STOPPED;
  double ms = timeUnit == SND_TIMEUNIT_MS ? position : position * 1000.0 / sndOutputRate;
  pagePlay(ms, channel->paused, channel->sound->loop);
  return SND_OK;
}
