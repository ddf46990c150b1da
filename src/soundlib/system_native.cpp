// soundlib system objects on the native output: output start-up, streams,
// playback and shutdown. (A web page has its own: system_web.cpp; what both share
// is in systemshared.cpp.)
#include <algorithm>
#include <cstring>

#include "soundlib/internal.h"

// Opens and checks the stream, then starts decoding ahead.
SndResult sndSystemCreateStream(SndSystem* system, const char* path, uint32_t mode, void* exinfo,
                                SndSound** sound) {
  SndResult checked = sndCheckCreateStream(system, path, exinfo, sound);
  if (checked != SND_OK) return checked;
  SndSound* made = sndNewSound(system, mode);
  if (!made) return SND_ERR_OUT_OF_MEMORY;
  SndResult result = sndOpenStream(made, path);
  if (result == SND_OK) result = sndStartDecoder(made);
  if (result != SND_OK) {
    sndCloseStream(made);
    delete made;
    return result;
  }
  system->sounds.push_back(made);
  *sound = made;
  return SND_OK;
}

// Detaches whatever plays on `channel`; the caller holds the output lock.
static void stopChannelLocked(SndChannel* channel) {
  if (channel->sound) channel->sound->channel = nullptr;
  channel->sound = nullptr;
  sndResetChannelPosition(channel, false);
}

static SndChannel* pickChannel(SndSystem* system, int channelIndex) {
  if (channelIndex != SND_CHANNEL_FREE) return &system->channels[channelIndex];
  for (int i = 0; i < system->channelCount; i++)
    if (!system->channels[i].sound) return &system->channels[i];
  return nullptr;
}

// Starts `sound` at output frame `frame` (paused or not); playback begins
// with the next device buffer.
static SndResult startSound(SndSystem* system, int channelIndex, SndSound* sound, uint64_t frame, bool paused,
                            SndChannel** channel) {
  if (!system->initialised) return SND_ERR_NOT_INITIALIZED;
  // A stream plays on one channel at a time: playing it again restarts it.
  if (sound->channel) {
    sndLockOutput();
    stopChannelLocked(sound->channel);
    sndUnlockOutput();
  }
  SndChannel* target = pickChannel(system, channelIndex);
  if (!target) return SND_ERR_CHANNEL_NONE_FREE;
  if (sound->everPlayed || frame > 0) {
    SndResult rewound = sndRestartStreamAt(sound, frame);
    if (rewound != SND_OK) return rewound;
  }
  int bufferFrames = 0;
  {
    std::lock_guard<std::mutex> hold(snd.clockLock);  // the output updates it
    bufferFrames = snd.output.bufferFrames;
  }
  sndWaitForPrefill(sound, (uint32_t)bufferFrames);
  sndLockOutput();
  if (target->sound) stopChannelLocked(target);
  target->sound = sound;
  target->musicFrame = frame;
  target->pass = 0;
  target->starving = true;
  target->paused = paused;
  sndResetChannelPosition(target, true);
  if (frame > 0) sndJumpChannelPosition(target, frame);
  sound->channel = target;
  sound->everPlayed = true;
  sndUnlockOutput();
  *channel = target;
  return SND_OK;
}

// Starts `sound` from its beginning; playback begins with the next device buffer.
SndResult sndSystemPlaySound(SndSystem* system, int channelIndex, SndSound* sound, bool paused,
                             SndChannel** channel) {
  if (!system || !sound || !channel || paused || sound->system != system) return SND_ERR_INVALID_PARAM;
  if (channelIndex < SND_CHANNEL_FREE || channelIndex >= system->channelCount) return SND_ERR_INVALID_PARAM;
  return startSound(system, channelIndex, sound, 0, false, channel);
}

// The first output frame at or after `ms`: its position in ms reads `ms` again.
static uint64_t msToFrame(uint32_t ms) { return ((uint64_t)ms * (uint64_t)snd.output.sampleRate + 999) / 1000; }

SndResult sndSystemPlaySoundFrom(SndSystem* system, int channelIndex, SndSound* sound, uint32_t positionMs,
                                 bool paused, SndChannel** channel) {
  if (!system || !sound || !channel || sound->system != system) return SND_ERR_INVALID_PARAM;
  if (channelIndex < SND_CHANNEL_FREE || channelIndex >= system->channelCount) return SND_ERR_INVALID_PARAM;
  return startSound(system, channelIndex, sound, msToFrame(positionMs), paused, channel);
}

SndResult sndChannelSetPaused(SndChannel* channel, bool paused) {
  if (!channel) return SND_ERR_INVALID_PARAM;
  sndLockOutput();
  SndResult result = channel->sound ? SND_OK : SND_ERR_CHANNEL_STOPPED;
  if (channel->sound) channel->paused = paused;
  sndUnlockOutput();
  return result;
}

SndResult sndChannelGetPaused(SndChannel* channel, bool* paused) {
  if (!channel || !paused) return SND_ERR_INVALID_PARAM;
  sndLockOutput();
  SndResult result = channel->sound ? SND_OK : SND_ERR_CHANNEL_STOPPED;
  *paused = channel->paused;
  sndUnlockOutput();
  return result;
}

// The sound is taken off the channel while its decoder starts over, so the
// output never reads a ring being emptied; the channel stays active, and its
// position answers the old music until the jump.
SndResult sndChannelSetPosition(SndChannel* channel, uint32_t position, uint32_t timeUnit) {
  if (!channel) return SND_ERR_INVALID_PARAM;
  if (timeUnit != SND_TIMEUNIT_MS && timeUnit != SND_TIMEUNIT_PCM) return SND_ERR_INVALID_PARAM;
  sndLockOutput();
  SndSound* sound = channel->sound;
  channel->sound = nullptr;
  sndUnlockOutput();
  if (!sound) return SND_ERR_CHANNEL_STOPPED;
  uint64_t frame = position;
  if (timeUnit == SND_TIMEUNIT_MS) frame = msToFrame(position);
  SndResult restarted = sndRestartStreamAt(sound, frame);
  sndLockOutput();
  channel->sound = sound;
  channel->musicFrame = frame;
  channel->starving = true;
  sndJumpChannelPosition(channel, frame);
  sndUnlockOutput();
  return restarted;
}

// Stops the decoder, detaches the sound from its channel and frees it.
SndResult sndSoundRelease(SndSound* sound) {
  if (!sound) return SND_ERR_INVALID_PARAM;
  SndSystem* system = sound->system;
  if (sound->channel) {
    sndLockOutput();
    stopChannelLocked(sound->channel);
    sndUnlockOutput();
  }
  sndStopDecoder(sound);
  sndCloseStream(sound);
  system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), sound), system->sounds.end());
  delete sound;
  return SND_OK;
}

// Closes the output and stops every channel; sounds stay alive until released.
SndResult sndSystemClose(SndSystem* system) {
  if (!system) return SND_ERR_INVALID_PARAM;
  if (!system->initialised) return SND_OK;
  sndCloseOutput();  // no callback runs from here on, so no lock is needed
  for (int i = 0; i < system->channelCount; i++) stopChannelLocked(&system->channels[i]);
  system->initialised = false;
  return SND_OK;
}

SndResult sndSystemGetOutputInfo(SndSystem* system, SndOutputInfo* info) {
  if (!system || !info) return SND_ERR_INVALID_PARAM;
  if (!system->initialised) return SND_ERR_NOT_INITIALIZED;
  std::lock_guard<std::mutex> hold(snd.clockLock);  // the callback updates the buffer size
  *info = snd.output;
  return SND_OK;
}

static SndResult readPosition(SndChannel* channel, uint32_t* position, uint32_t timeUnit, bool handed) {
  if (!channel || !position) return SND_ERR_INVALID_PARAM;
  if (timeUnit != SND_TIMEUNIT_MS && timeUnit != SND_TIMEUNIT_PCM) return SND_ERR_INVALID_PARAM;
  uint64_t frame = 0;
  SndResult result = sndReadChannelPosition(channel, &frame, handed);
  if (result != SND_OK) return result;
  if (timeUnit == SND_TIMEUNIT_MS) frame = frame * 1000 / (uint64_t)snd.output.sampleRate;
  *position = (uint32_t)frame;
  return SND_OK;
}

SndResult sndChannelGetPosition(SndChannel* channel, uint32_t* position, uint32_t timeUnit) {
  return readPosition(channel, position, timeUnit, false);
}

SndResult sndChannelGetHandedPosition(SndChannel* channel, uint32_t* positionMs) {
  return readPosition(channel, positionMs, SND_TIMEUNIT_MS, true);
}
