// vantor-loadcheck: the player's loading without its window. Reads
// data/demo.script in the current folder, loads every picture and video it
// names and starts the music, through the player's own code, so a show it
// accepts is one the player plays, and a show it refuses ends with the
// player's message and exit status. The music plays into SDL's dummy audio
// driver for the moment it takes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "script/script.h"
#include "vantor_version.h"

// The player's words and status for a show it cannot load.
[[noreturn]] static void stopAsThePlayer(const LoadProblem& problem) {
  sayLoadProblem(problem);
  exitFatal(-1);
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("vantor-loadcheck %s\n", vantorVersion);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    puts("Usage: vantor-loadcheck\n"
         "Loads the show in the current folder (data/demo.script, its pictures, videos and music)\n"
         "as the player does, without a window. Exit status 0 when the player would play it,\n"
         "else the player's status, after the player's message.");
    return 0;
  }
  if (argc > 1) {
    fprintf(stderr, "vantor-loadcheck: unknown option '%s' (see --help)\n", argv[1]);
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  LoadProblem problem;
  if (loadDemoScript(&problem) != 0) stopAsThePlayer(problem);
  int audio = initAudio(&problem);
  if (audio == -1) return 1;
  if (audio != 0 || playMusic(demoSettings.music, &problem) != 0 || releaseAudio(&problem) != 0)
    stopAsThePlayer(problem);
  puts("show loads: script, pictures, videos and music");
  return 0;
}
