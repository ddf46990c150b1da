// audio: the music player and the demo clock on top of soundlib.
//
// Start-up creates and checks the sound system and installs the file hooks;
// the music then plays as a looping stream on one channel, and the channel's
// position in milliseconds is the clock of the whole show. Every failing
// library call prints "FMOD error! (code) text" and ends the process.
#include "audio/audio.h"

#include <cstdint>
#include <cstdio>

#include "common/fatal.h"
#include "soundlib/soundlib.h"

MusicPlayer musicPlayer;  // written by this module; startPositionMs by start-up; read by the main loop
int32_t demoTimeMs;       // written by the main loop (and the capture tool); read by the video update

// What the player asks of the library.
constexpr uint32_t requiredVersion = 0x00040310;
constexpr int musicChannels = 1;
constexpr int fileBlockAlign = 2048;
constexpr uint32_t musicStreamMode = SND_LOOP_NORMAL | SND_2D | SND_HARDWARE | SND_IGNORETAGS;
static_assert(musicStreamMode == 0x0200002A, "stream mode: looping, 2D, hardware, tags ignored");

// Stores `result` as the latest library result; a failure is fatal.
static void checkResult(int32_t result) {
  musicPlayer.lastResult = result;
  if (result != SND_OK) {
    printf("FMOD error! (%d) %s\n", result, fmodErrorText(result));
    exitFatal(-1);
  }
}

// Creates the sound system, checks its version, opens it with one channel
// and installs the file hooks. 0, or -1 when the library is too old.
int initAudio() {
  checkResult(sndSystemCreate(&musicPlayer.system));
  checkResult(sndSystemGetVersion(musicPlayer.system, &musicPlayer.version));
  if (musicPlayer.version < requiredVersion) {
    printf("Error!  You are using an old version of FMOD %08x.  This program requires %08x\n",
           musicPlayer.version, requiredVersion);
    return -1;  // the system object stays alive
  }
  checkResult(sndSystemInit(musicPlayer.system, musicChannels, SND_INIT_NORMAL, nullptr));
  checkResult(sndSystemSetFileSystem(musicPlayer.system, musicOpenCallback, musicCloseCallback, musicReadCallback,
                                     musicSeekCallback, fileBlockAlign));
  return 0;
}

// Streams `path` in a loop on any free channel, starting at once.
int playMusic(const char* path) {
  checkResult(sndSystemCreateStream(musicPlayer.system, path, musicStreamMode, nullptr, &musicPlayer.sound));
  checkResult(sndSystemPlaySound(musicPlayer.system, SND_CHANNEL_FREE, musicPlayer.sound, false,
                                 &musicPlayer.channel));
  musicPlayer.soundCreated = true;
  return 0;
}

// The channel's position in ms; a failed query answers the last good position.
uint32_t musicPositionMs() {
  uint32_t position = 0;
  if (sndChannelGetPosition(musicPlayer.channel, &position, SND_TIMEUNIT_MS) == SND_OK)
    musicPlayer.lastPositionMs = position;
  return musicPlayer.lastPositionMs;
}

// Releases the music (if it was created), then closes and releases the system.
int releaseAudio() {
  if (musicPlayer.soundCreated) checkResult(sndSoundRelease(musicPlayer.sound));
  checkResult(sndSystemClose(musicPlayer.system));
  checkResult(sndSystemRelease(musicPlayer.system));
  return 0;
}

const char* fmodErrorText(int32_t code) { return sndResultText(code); }

// ---- file hooks ----

// A null name succeeds without a file; a file that will not open is "not found".
int32_t musicOpenCallback(const char* name, int, uint32_t* fileSize, void** handle, void** userData) {
  if (!name) return SND_OK;
  uint32_t marker = 0;
  if (fileOpen(name, fileSize, handle, &marker) == -1) return SND_ERR_FILE_NOTFOUND;
  *userData = (void*)(uintptr_t)marker;
  return SND_OK;
}

int32_t musicCloseCallback(void* handle, void*) {
  if (!handle) return SND_ERR_INVALID_PARAM;
  fileClose(handle);
  return SND_OK;
}

// A short read still delivers what came (counted in bytesRead) and reports the end of file.
int32_t musicReadCallback(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead, void*) {
  if (!handle) return SND_ERR_INVALID_PARAM;
  if (fileRead(handle, buffer, sizeBytes, bytesRead) == -2) return SND_ERR_FILE_EOF;
  return SND_OK;
}

// Positions from the start of the file; the seek's own outcome is not examined.
int32_t musicSeekCallback(void* handle, uint32_t position, void*) {
  if (!handle) return SND_ERR_INVALID_PARAM;
  fileSeek(handle, position);
  return SND_OK;
}

void resetMusicPlayerForTests() { musicPlayer = MusicPlayer{}; }
