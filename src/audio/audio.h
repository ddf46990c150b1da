// audio: music playback and the demo clock.
//
// Plays the music as a looping stream through soundlib (our audio library),
// reads the channel position in milliseconds and owns `demoTimeMs`, the clock
// that drives the whole show. A library error is handed back as a
// LoadProblem (the player's "FMOD error!" line, and for the music file the
// reason): the player says it and stops. The music is read through the file
// routines of common/files.h, which this header passes on to its users.
//
// Depends on: soundlib (the audio library), common (the file routines,
// messages).
#pragma once

#include <cstdint>

#include "common/files.h"  // the file routines the hooks read through

struct SndSystem;
struct SndSound;
struct SndChannel;

// The one music player of the program, alive from start-up to exit.
struct MusicPlayer {
  SndSystem* system;
  SndSound* sound;
  SndChannel* channel;
  bool soundCreated;        // set once the stream exists and plays
  int32_t lastResult;       // result of the latest library call (position query excepted)
  uint32_t version;         // library version as reported
  uint32_t startPositionMs; // channel position right after playback started
  uint32_t lastPositionMs;  // last good position, answered when a query fails
};

extern MusicPlayer musicPlayer;  // written by this module; startPositionMs by start-up

// Demo time of the current main-loop pass: music position minus start position.
// Written by the main loop (and the capture tool) once per pass; read by video.
extern int32_t demoTimeMs;

struct LoadProblem;

// 0; -1 when the library is too old (said here); -2 when a call fails, the
// player's line in `problem`.
int initAudio(LoadProblem* problem);
// 0; -1 when the music cannot be played, the file and why in `problem`.
int playMusic(const char* path, LoadProblem* problem);
uint32_t musicPositionMs();        // current playback position in ms
// Pauses or resumes the music, and puts it back at its start (the web page's
// end screen and its "play again"). What the library answers is not checked:
// the page goes on either way.
void pauseMusic(bool paused);
void rewindMusic();
void moveMusicTo(uint32_t positionMs);  // the page's ?from=: the music from there
// Fades the music out over soundFadeMs (no click where it stops: the show's
// end, Escape), then releases the music and the system.
int releaseAudio(LoadProblem* problem);  // 0; -1 when a call fails, said in `problem`
// The fade where the sound stops, in the player and in captures.
constexpr int32_t soundFadeMs = 30;
const char* fmodErrorText(int32_t code);
// Why the music file `path` could not be played, in a user's words, for a
// result `code` of the sound library: the system's reason where the file
// would not open ("Permission denied", "not a regular file (a device)").
// Every program that plays or checks the music says it this way.
const char* musicProblem(const char* path, int32_t code);

// File hooks handed to the audio library: they read the music through the
// file routines below and answer the library's result codes (0 success,
// 21 short read, 22 file not found or not a regular file, 26 a file of 4 GiB
// or more, 34 null handle). They hold no state and
// may run on the library's threads.
int32_t musicOpenCallback(const char* name, int unicode, uint32_t* fileSize, void** handle, void** userData);
int32_t musicCloseCallback(void* handle, void* userData);
int32_t musicReadCallback(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead, void* userData);
int32_t musicSeekCallback(void* handle, uint32_t position, void* userData);


// ---- for tests ----
// Forgets the music player's handles and results (the objects are not released).
void resetMusicPlayerForTests();
