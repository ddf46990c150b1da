// vantor-loadcheck: the player's loading without its window. Reads
// data/demo.script in the current folder, loads every picture and video it
// names and starts the music, through the player's own code, so a show it
// accepts is one the player plays, and a show it refuses ends with the
// player's message and exit status. The music plays into SDL's dummy audio
// driver for the moment it takes.
#include <cstdio>
#include <cstdlib>

#include "audio/audio.h"
#include "script/script.h"

int main() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  loadDemoScript();
  if (initAudio() == -1) return 1;
  playMusic(demoSettings.music);
  releaseAudio();
  puts("show loads: script, pictures, videos and music");
  return 0;
}
