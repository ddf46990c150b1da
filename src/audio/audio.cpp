// audio: the music player and the demo clock on top of soundlib.
//
// Start-up creates and checks the sound system and installs the file hooks;
// the music then plays as a looping stream on one channel, and the channel's
// position in milliseconds is the clock of the whole show. Every failing
// library call hands back the player's "FMOD error! (code) text" line, for
// the program to say (the player then stops).
#include "audio/audio.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "common/messages.h"
#include "common/regularfile.h"
#include "soundlib/soundlib.h"

MusicPlayer musicPlayer;  // written by this module; startPositionMs by start-up; read by the main loop
int32_t demoTimeMs;       // written by the main loop (and the capture tool); read by the video update

// What the player asks of the library.
constexpr uint32_t requiredVersion = 0x00040310;
constexpr int musicChannels = 1;
constexpr int fileBlockAlign = 2048;
constexpr uint32_t musicStreamMode = SND_LOOP_NORMAL | SND_2D | SND_HARDWARE | SND_IGNORETAGS;
static_assert(musicStreamMode == 0x0200002A, "stream mode: looping, 2D, hardware, tags ignored");

// Stores `result` as the latest library result; false for a failure, with
// the player's line for it in `problem` (after the file's, when a file and
// a reason are given).
static bool libraryAgrees(int32_t result, LoadProblem* problem, const char* path = "",
                          const char* reason = "") {
  musicPlayer.lastResult = result;
  if (result == SND_OK) return true;
  char line[200];
  snprintf(line, sizeof line, "FMOD error! (%d) %s", result, fmodErrorText(result));
  noteLoadProblem(problem, path, line, reason, true);
  return false;
}

// Creates the sound system, checks its version, opens it with one channel
// and installs the file hooks. 0; -1 when the library is too old (said
// here); -2 when a call fails (`problem` says which).
int initAudio(LoadProblem* problem) {
  if (!libraryAgrees(sndSystemCreate(&musicPlayer.system), problem)) return -2;
  if (!libraryAgrees(sndSystemGetVersion(musicPlayer.system, &musicPlayer.version), problem)) return -2;
  if (musicPlayer.version < requiredVersion) {
    printf("Error!  You are using an old version of FMOD %08x.  This program requires %08x\n",
           musicPlayer.version, requiredVersion);
    return -1;  // the system object stays alive
  }
  if (!libraryAgrees(sndSystemInit(musicPlayer.system, musicChannels, SND_INIT_NORMAL, nullptr), problem)) return -2;
  if (!libraryAgrees(sndSystemSetFileSystem(musicPlayer.system, musicOpenCallback, musicCloseCallback,
                                            musicReadCallback, musicSeekCallback, fileBlockAlign),
                     problem))
    return -2;
  return 0;
}

// Why a music file could not be played, in a user's words.
static const char* musicFailureReason(int32_t code) {
  switch (code) {
    case SND_ERR_FILE_EOF: return "empty or cut short";
    case SND_ERR_FILE_NOTFOUND: return "cannot open it";  // only when the system gives no reason
    case SND_ERR_FILE_READ: return "read error";
    case SND_ERR_FILE_NODATA: return "no samples: the music holds no sound to play";
    case SND_ERR_FILE_TOO_LARGE: return "too large (4 GiB or more)";
    case SND_ERR_FORMAT_UNKNOWN: return "not a sound format that can be decoded";
    case SND_ERR_NO_AUDIO: return "no audio stream";
    case SND_ERR_CODEC: return "no decoder for its audio";
    case SND_ERR_RESAMPLER: return "its audio cannot be converted for playback";
    case SND_ERR_TOO_MANY_CHANNELS: return "more than 64 channels";
    case SND_ERR_SAMPLE_RATE: return "sample rate outside 1000 to 768000 Hz";
    case SND_ERR_TIMEOUT: return "reading its start took too long";
    default: return "cannot be played";
  }
}

const char* musicProblem(const char* path, int32_t code) {
  // A file that would not open says why in the system's words ("not a regular file (a FIFO)").
  const char* problem = code == SND_ERR_FILE_NOTFOUND ? regularFileProblem(path) : nullptr;
  return problem ? problem : musicFailureReason(code);
}

// Streams `path` in a loop on any free channel, starting at once. A file
// that cannot be played gives -1, the file named with why before the
// player's line in `problem`.
int playMusic(const char* path, LoadProblem* problem) {
  int32_t created = sndSystemCreateStream(musicPlayer.system, path, musicStreamMode, nullptr, &musicPlayer.sound);
  if (!libraryAgrees(created, problem, path, created == SND_OK ? "" : musicProblem(path, created))) return -1;
  if (!libraryAgrees(sndSystemPlaySound(musicPlayer.system, SND_CHANNEL_FREE, musicPlayer.sound, false,
                                        &musicPlayer.channel),
                     problem))
    return -1;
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

void pauseMusic(bool paused) { sndChannelSetPaused(musicPlayer.channel, paused); }

void rewindMusic() { moveMusicTo(0); }

void moveMusicTo(uint32_t positionMs) { sndChannelSetPosition(musicPlayer.channel, positionMs, SND_TIMEUNIT_MS); }

// Fades out and releases the music (if it was created), then closes and
// releases the system; -1 at the first call that fails (`problem` says which).
int releaseAudio(LoadProblem* problem) {
  if (musicPlayer.soundCreated) sndSystemFadeOut(musicPlayer.system, soundFadeMs);  // a failure only loses the fade
  if (musicPlayer.soundCreated && !libraryAgrees(sndSoundRelease(musicPlayer.sound), problem)) return -1;
  if (!libraryAgrees(sndSystemClose(musicPlayer.system), problem)) return -1;
  if (!libraryAgrees(sndSystemRelease(musicPlayer.system), problem)) return -1;
  return 0;
}

const char* fmodErrorText(int32_t code) { return sndResultText(code); }

// ---- file hooks ----

// A null name succeeds without a file; a file that will not open is "not
// found", and so is anything but a regular file (fileOpen never waits on a
// FIFO or a device). The sizes are 32-bit: 4 GiB is too large.
int32_t musicOpenCallback(const char* name, int, uint32_t* fileSize, void** handle, void** userData) {
  if (!name) return SND_OK;
  struct stat status;
  if (stat(name, &status) == 0 && S_ISREG(status.st_mode) && (uint64_t)status.st_size > UINT32_MAX)
    return SND_ERR_FILE_TOO_LARGE;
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
