// soundlib system objects, the part every output shares (the native one in
// system_native.cpp, the page's in system_web.cpp): the library's state, creation, the
// version, the file hooks, the channels made at start-up and the release.
#include <chrono>
#include <new>

#include "soundlib/internal.h"

// The library's state; written by API calls and the output. Never destroyed:
// the output and decoder threads may still run while the process exits.
SndState& snd = *new SndState();

int64_t sndMonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Makes a system with no output and the built-in file streams.
SndResult sndSystemCreate(SndSystem** system) {
  if (!system) return SND_ERR_INVALID_PARAM;
  SndSystem* made = new (std::nothrow) SndSystem();
  if (!made) return SND_ERR_OUT_OF_MEMORY;
  made->hooks = sndStdioHooks();
  made->blockAlign = sndDefaultBlockAlign;
  *system = made;
  return SND_OK;
}

// The output closed (its own sndSystemClose), then the sounds and channels.
SndResult sndSystemRelease(SndSystem* system) {
  if (!system) return SND_ERR_INVALID_PARAM;
  sndSystemClose(system);
  while (!system->sounds.empty()) sndSoundRelease(system->sounds.back());
  delete[] system->channels;
  delete system;
  return SND_OK;
}

SndResult sndSystemGetVersion(SndSystem* system, uint32_t* version) {
  if (!system || !version) return SND_ERR_INVALID_PARAM;
  *version = snd.reportedVersion ? snd.reportedVersion : SND_VERSION;
  return SND_OK;
}

void sndSetReportedVersionForTests(uint32_t version) { snd.reportedVersion = version; }

// sndSystemInit's checks and its channels; the output's own start-up follows.
static SndResult prepareSystemInit(SndSystem* system, int maxChannels, void* driverData) {
  if (!system || maxChannels < 1 || maxChannels > sndMaxChannels || driverData) return SND_ERR_INVALID_PARAM;
  if (system->initialised) return SND_ERR_ALREADY_INITIALIZED;
  if (snd.outputOwner) return SND_ERR_OUTPUT_BUSY;
  // Channels outlive a close, so that handles stay answerable until the release.
  if (system->channelCount != maxChannels) {
    SndChannel* channels = new (std::nothrow) SndChannel[maxChannels]();
    if (!channels) return SND_ERR_OUT_OF_MEMORY;
    for (int i = 0; i < maxChannels; i++) {
      channels[i].system = system;
      channels[i].index = i;
    }
    delete[] system->channels;
    system->channels = channels;
    system->channelCount = maxChannels;
  }
  return SND_OK;
}

// All four hooks, or none for the built-in file streams (the page reads its
// music itself; the hooks stay for the pull decoder).
SndResult sndSystemSetFileSystem(SndSystem* system, SndFileOpenHook open, SndFileCloseHook close,
                                 SndFileReadHook read, SndFileSeekHook seek, int blockAlign) {
  if (!system || blockAlign < 0) return SND_ERR_INVALID_PARAM;
  int given = (open != nullptr) + (close != nullptr) + (read != nullptr) + (seek != nullptr);
  if (given != 0 && given != 4) return SND_ERR_INVALID_PARAM;
  system->hooks = given ? SndFileHooks{open, close, read, seek} : sndStdioHooks();
  system->blockAlign = blockAlign ? blockAlign : sndDefaultBlockAlign;
  return SND_OK;
}

// Makes the channels and opens the output (the native one or its silent
// stand-in, or the page's).
SndResult sndSystemInit(SndSystem* system, int maxChannels, uint32_t, void* driverData) {
  SndResult prepared = prepareSystemInit(system, maxChannels, driverData);
  if (prepared != SND_OK) return prepared;
  SndResult opened = sndOpenOutput(system);
  if (opened != SND_OK) return opened;
  system->initialised = true;
  return SND_OK;
}

// sndSystemCreateStream's checks, which every output makes first.
SndResult sndCheckCreateStream(SndSystem* system, const char* path, void* exinfo, SndSound** sound) {
  if (!system || !path || !sound || exinfo) return SND_ERR_INVALID_PARAM;
  if (!system->initialised) return SND_ERR_NOT_INITIALIZED;
  return SND_OK;
}

// A new sound of this system, looping as the mode says; null when memory is short.
SndSound* sndNewSound(SndSystem* system, uint32_t mode) {
  SndSound* made = new (std::nothrow) SndSound();
  if (!made) return nullptr;
  made->system = system;
  made->loop = (mode & SND_LOOP_NORMAL) != 0;
  return made;
}
