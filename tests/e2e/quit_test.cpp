// Quitting within a second whatever the content: a backdrop video of large
// pictures, whose steps come due many at a time, and a screen larger than
// the GL driver draws.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "run_player.h"
#include "support.h"
#include "videofixture.h"

namespace {

// A show of a 30 s tone and, with `largeVideo`, as its backdrop five 4096 x
// 4096 pictures: at 25 pictures per second of show time, converting each
// picture due took longer than the show time it covered, and the player fell
// ever further behind.
std::string makeShow(bool largeVideo) {
  std::string dir = makeTempDir("quit-video");
  mkdir((dir + "/data").c_str(), 0755);
  writeFile(dir + "/data/demo.script", std::string("set music = 'data/music.wav';\n") +
                                           (largeVideo ? "episode 1;\ntexture v = LoadAVI('data/large.avi');\n" : ""));
  writeToneWav(dir + "/data/music.wav", 30.0);
  ClipSpec clip;
  clip.width = 4096;
  clip.height = 4096;
  clip.pictures = 5;
  clip.qscale = 31;
  if (largeVideo) {
    EXPECT_TRUE(writeClip(dir + "/data/large.avi", clip));
  }
  return dir;
}

// Runs `program` in `dir` under a shell that, 4 s after `ready` shows in its
// output, does `stop`; the run, with the milliseconds from the stop to the end.
CommandRun stopAfterFourSeconds(const std::string& dir, const std::string& program, const char* ready,
                                const char* stop, int* ms) {
  CommandRun run = runShellIn(
      dir,
      "(SDL_AUDIODRIVER=dummy timeout -s KILL 120 '" + program + "' OUTPUT & pid=$!;" +
          " for i in $(seq 1 600); do grep -q '" + ready + "' out.txt && break; sleep 0.1; done;" +
          " sleep 4; start=$(date +%s%N); " + stop +
          "; wait $pid; status=$?; echo $(( ($(date +%s%N) - start) / 1000000 )) > ms.txt; exit $status)",
      dir);
  *ms = atoi(readWholeFile(dir + "/ms.txt").c_str());
  return run;
}

const struct {
  const char* name;
  const char* stop;
} stops[] = {{"SIGTERM", "kill -TERM $pid"}, {"SIGINT", "kill -INT $pid"}, {"Escape", "xdotool key Escape"}};

// Within a second; on a machine so busy that even the show without a video
// takes longer to end, within half a second more than that show.
int allowedMs(int plainMs) { return plainMs + 500 > 1000 ? plainMs + 500 : 1000; }

TEST(PlayerQuit, LargeVideoPicturesStillLetSignalsAndEscapeEndTheShowWithinASecond) {
  std::string plainDir = makeShow(false), dir = makeShow(true);
  for (const auto& c : stops) {
    int plainMs = 0, ms = 0;
    stopAfterFourSeconds(plainDir, playerPath(), "Running", c.stop, &plainMs);
    CommandRun run = stopAfterFourSeconds(dir, playerPath(), "Running", c.stop, &ms);
    printf("[ figures  ] player, %s after 4 s of 4096 x 4096 pictures: ended after %.3f s (%.3f s without the video)\n",
           c.name, ms / 1000.0, plainMs / 1000.0);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, std::string(playerBanner) + "Running...\nDemo finished..\n\n") << c.name;
    EXPECT_LT(ms, allowedMs(plainMs)) << c.name;
  }
}

TEST(PlayerQuit, ThePreviewToo) {
  std::string plainDir = makeShow(false), dir = makeShow(true);
  std::string preview = std::string(getenv("VANTOR_BINARY_DIR")) + "/vantor-preview";
  for (const auto& c : stops) {
    int plainMs = 0, ms = 0;
    stopAfterFourSeconds(plainDir, preview, "playing from", c.stop, &plainMs);
    CommandRun run = stopAfterFourSeconds(dir, preview, "playing from", c.stop, &ms);
    printf("[ figures  ] preview, %s after 4 s of 4096 x 4096 pictures: ended after %.3f s (%.3f s without the video)\n",
           c.name, ms / 1000.0, plainMs / 1000.0);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_LT(ms, allowedMs(plainMs)) << c.name;
  }
}

}  // namespace
