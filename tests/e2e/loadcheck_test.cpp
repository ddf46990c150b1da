// vantor-loadcheck against the player: a show the player refuses while
// loading is refused by the check with the same lines and status, and a show
// the player loads passes, music included.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "run_player.h"
#include "support.h"

namespace {

std::string loadcheckPath() { return std::string(getenv("VANTOR_BINARY_DIR")) + "/vantor-loadcheck"; }

CommandRun runLoadcheck(const std::string& dir) {
  return runShellIn(dir, "timeout 20 '" + loadcheckPath() + "' OUTPUT", dir);
}

// A show folder: data/demo.script with `script`, a good picture and a short
// tone as music, and data/bad holding `bad`.
std::string makeShow(const std::string& script, const std::string& bad) {
  std::string dir = makeTempDir("loadcheck");
  mkdir((dir + "/data").c_str(), 0755);
  const uint8_t pixels[4 * 4 * 4] = {255, 0, 0, 255};
  EXPECT_TRUE(writePng(dir + "/data/good.png", pixels, 4, 4, 4));
  EXPECT_TRUE(writeToneWav(dir + "/data/music.wav", 0.5));
  writeFile(dir + "/data/bad", bad);
  writeFile(dir + "/data/demo.script", "set music = 'data/music.wav';\n" + script);
  return dir;
}

TEST(Loadcheck, RefusesWhatThePlayerRefusesWithItsLines) {
  const std::string picture = "episode 1;\ntexture a = LoadPNG('data/good.png');\n";
  const struct {
    const char* script;
    const char* bad;
  } cases[] = {
      {"episode 1;\ntexture a = LoadPNG('data/bad');\n", "not a picture"},
      {"episode 1;\ntexture a = LoadPNG('data/missing.png');\n", ""},
      {"episode 1;\ntexture v = LoadAVI('data/bad');\n", "notes, not a video"},
      {"set scrX;\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::string dir = makeShow(picture + c.script, c.bad);
    // SDL is made to fail after the script (x11 forced, no display).
    CommandRun player = runPlayer(dir, "env -u DISPLAY SDL_VIDEODRIVER=x11 timeout 20 PLAYER");
    CommandRun check = runLoadcheck(dir);
    ASSERT_EQ(player.status, 255) << player.err;
    EXPECT_EQ(check.status, player.status);
    EXPECT_EQ(std::string(playerBanner) + check.out, player.out);
    EXPECT_EQ(check.err, player.err);
  }
}

TEST(Loadcheck, ChecksTheMusicAndPassesAGoodShow) {
  std::string dir = makeShow("episode 1;\ntexture a = LoadPNG('data/good.png');\n", "not music at all");
  CommandRun good = runLoadcheck(dir);
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.err, "");

  writeFile(dir + "/data/demo.script", "set music = 'data/bad';\n");
  CommandRun bad = runLoadcheck(dir);
  EXPECT_EQ(bad.status, 255);
  EXPECT_NE(bad.err.find("vantor: data/bad: "), std::string::npos) << bad.err;
}

}  // namespace
