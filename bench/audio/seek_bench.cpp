// Music seek benchmark: moves a playing channel to 30, 95 and 170 s and
// prints how long the music takes to run from there and how far the
// position then stands from the target plus the wall time since.
//
//   bench_music_seek [music-file]     (default: data/music.mp3)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "soundlib/soundlib.h"

using Clock = std::chrono::steady_clock;

static double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

static uint32_t positionOf(SndChannel* channel) {
  uint32_t ms = 0;
  sndChannelGetPosition(channel, &ms, SND_TIMEUNIT_MS);
  return ms;
}

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "data/music.mp3";
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  SndSystem* system = nullptr;
  SndSound* sound = nullptr;
  SndChannel* channel = nullptr;
  if (sndSystemCreate(&system) || sndSystemInit(system, 1, SND_INIT_NORMAL, nullptr) ||
      sndSystemCreateStream(system, path, SND_LOOP_NORMAL, nullptr, &sound) ||
      sndSystemPlaySound(system, SND_CHANNEL_FREE, sound, false, &channel)) {
    fprintf(stderr, "bench_music_seek: cannot play %s\n", path);
    return 1;
  }
  printf("music seek, %s\n  target ms   runs after ms   error 200 ms later ms\n", path);
  const uint32_t targets[] = {30000, 95000, 170000, 1000};
  for (uint32_t target : targets) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Clock::time_point asked = Clock::now();
    sndChannelSetPosition(channel, target, SND_TIMEUNIT_MS);
    while (positionOf(channel) == target && msSince(asked) < 5000)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    double runsAfter = msSince(asked);
    Clock::time_point running = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double error = (double)positionOf(channel) - (double)target - msSince(running);
    printf("  %9u   %13.1f   %21.1f\n", target, runsAfter, error);
  }
  sndSystemRelease(system);
  return 0;
}
