// Placeholder until the music player lands.
#include "audio/audio.h"

MusicPlayer musicPlayer;
int32_t demoTimeMs;

int initAudio() { return 0; }
int playMusic(const char*) { return 0; }
uint32_t musicPositionMs() { return 0; }
int releaseAudio() { return 0; }
const char* fmodErrorText(int32_t) { return "Unknown error."; }
