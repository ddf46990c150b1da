// The player binary end to end under the virtual X server: output, keys, exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "run_player.h"
#include "support.h"

namespace {

const char* banner =
    "Loading Vantor Demo System 0.5\n"
    "Code, music and pictures: the Vantor project\n"
    "\n"
    "Loading...\n";

// A data folder with a script naming `musicFile` and a 5 s tone as data/music.wav.
std::string makeShowDir(const std::string& tag, const std::string& musicFile) {
  std::string dir = makeTempDir(tag);
  mkdir((dir + "/data").c_str(), 0755);
  writeFile(dir + "/data/demo.script", "set music = '" + musicFile + "';\n");
  writeToneWav(dir + "/data/music.wav", 5.0);
  return dir;
}

TEST(Player, EscapeEndsTheShowWithTheExactOutputAndStatusZero) {
  std::string dir = makeShowDir("escape", "data/music.wav");
  PlayerRun run = runPlayer(dir,
                            "(SDL_AUDIODRIVER=dummy timeout 60 PLAYER & pid=$!;"
                            " for i in $(seq 1 200); do grep -q Running out.txt && break; sleep 0.1; done;"
                            " sleep 0.5; xdotool key Escape; wait $pid)");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(banner) + "Running...\nDemo finished..\n\n");
}

TEST(Player, MissingMusicIsFatal) {
  std::string dir = makeShowDir("nomusic", "data/none.mp3");
  PlayerRun run = runPlayer(dir, "SDL_AUDIODRIVER=dummy timeout 20 PLAYER");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, std::string(banner) + "FMOD error! (22) File not found. \n");
}

TEST(Player, SdlStartUpFailureExitsOne) {
  // With the x11 driver forced and no display, SDL cannot start (left alone,
  // SDL would fall back to an offscreen driver).
  std::string dir = makeShowDir("nosdl", "data/music.wav");
  PlayerRun run = runPlayer(dir, "env -u DISPLAY SDL_VIDEODRIVER=x11 timeout 60 PLAYER");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner);
  EXPECT_EQ(run.err.rfind("Could not initialize SDL: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.back(), '\n');
}

}  // namespace
