// What vantor-capture and vantor-preview say about bad input, against what
// the player says: the same reason for the same file (a device, a file the
// user may not read), one line where FFmpeg would print hundreds, a screen
// size judged as the player treats it, and the system's reason when a still
// cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "capture_fixture.h"
#include "support.h"

namespace {

std::string binary(const char* name) {
  const char* dir = getenv("VANTOR_BINARY_DIR");
  return std::string("'") + (dir ? dir : ".") + "/" + name + "'";
}

// A fixture show whose script's music line names `music`.
std::string showWithMusic(const std::string& tag, const std::string& music) {
  std::string dir = makeTempDir(tag);
  EXPECT_TRUE(makeFixtureShow(dir));
  std::string script = readWholeFile(dir + "/data/demo.script");
  size_t at = script.find("data/music.wav");
  script.replace(at, 14, music);
  EXPECT_TRUE(writeFile(dir + "/data/demo.script", script));
  return dir;
}

// Runs `command` (a tool with its arguments) in `dir`.
CommandRun runIn(const std::string& dir, const std::string& command) {
  return runShellIn(dir, command + " OUTPUT", dir);
}

// Music that FFmpeg takes for MP3 and cannot decode: frame headers over noise.
std::string undecodableMp3() {
  std::string bytes;
  uint32_t x = 7;
  for (int frame = 0; frame < 900; frame++) {
    bytes += std::string("\xFF\xFB\x90\x64", 4);
    for (int i = 0; i < 413; i++) bytes += (char)((x = x * 1103515245u + 12345u) >> 16);
  }
  return bytes;
}

size_t lineCount(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(ToolsBadInput, MusicThatIsADeviceIsSaidSoAsThePlayerSaysIt) {
  std::string dir = showWithMusic("tools-zero-music", "data/zero.mp3");
  ASSERT_EQ(symlink("/dev/zero", (dir + "/data/zero.mp3").c_str()), 0);
  CommandRun run = runIn(dir, binary("vantor-capture") + " --out x.mp4 --size 32x24 --fps 10 --to 0.3s");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.err, "vantor-capture: cannot play the music file data/zero.mp3: not a regular file (a device)\n");
  run = runIn(dir, binary("vantor-preview") + " --check");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("music data/zero.mp3 cannot be played (not a regular file (a device))"), std::string::npos)
      << run.out;
}

// FFmpeg logs each bad frame ("Header missing", "big_values too big"): the
// tools stay as quiet as the player and say what they found in their own line.
TEST(ToolsBadInput, UndecodableMusicGivesOneLineNotFFmpegsLog) {
  std::string dir = showWithMusic("tools-bad-music", "data/noise.mp3");
  ASSERT_TRUE(writeFile(dir + "/data/noise.mp3", undecodableMp3()));
  CommandRun run = runIn(dir, binary("vantor-preview") + " --check");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("music data/noise.mp3"), std::string::npos) << run.out;
  run = runIn(dir, binary("vantor-capture") + " --out x.mp4 --size 32x24 --fps 10 --to 0.3s");
  EXPECT_EQ(lineCount(run.err), 1u) << run.err;
}

// As root every file is readable, so the runs drop to an ordinary user.
std::string asOrdinaryUser() { return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : ""; }

TEST(ToolsBadInput, AnUnreadableScriptOrMusicGivesTheSystemsReason) {
  std::string dir = showWithMusic("tools-unreadable", "data/locked.wav");
  ASSERT_TRUE(writeToneWav(dir + "/data/locked.wav", 1.0));
  ASSERT_EQ(chmod((dir + "/data/locked.wav").c_str(), 0), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);  // the ordinary user writes the outputs here
  CommandRun run = runIn(dir, asOrdinaryUser() + binary("vantor-capture") + " --out x.mp4 --size 32x24 --fps 10 --to 0.3s");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.err, "vantor-capture: cannot play the music file data/locked.wav: Permission denied\n");
  run = runIn(dir, asOrdinaryUser() + binary("vantor-preview") + " --check");
  EXPECT_NE(run.out.find("music data/locked.wav cannot be played (Permission denied)"), std::string::npos) << run.out;

  // The script itself: the player's loader, which the capture runs, names the reason.
  ASSERT_EQ(chmod((dir + "/data/demo.script").c_str(), 0), 0);
  run = runIn(dir, asOrdinaryUser() + binary("vantor-capture") + " --at 1000 --out x.png --size 32x24");
  EXPECT_EQ(run.out, "Can't open data/demo.script, running on the built-in settings\n");
  EXPECT_EQ(run.err.rfind("vantor-capture: data/demo.script: Permission denied\n", 0), 0u) << run.err;
}

TEST(ToolsBadInput, TheCheckJudgesTheScreenSizeAsThePlayerUsesIt) {
  struct Case {
    const char* size;
    const char* said;
  } cases[] = {
      // The player opens a window as wide as the display, but draws into 0 pixels.
      {"set scrX = 0;", "the screen size 0x120 opens a window as wide as the display, but the show is drawn 0 pixels wide"},
      // A sign is no digit: -1, which no window can have; the player stops at start-up.
      {"set scrX = -800;", "the screen size -1x120 cannot open a window: the player stops at start-up"},
  };
  for (const Case& c : cases) {
    std::string dir = makeTempDir("tools-size");
    ASSERT_TRUE(makeFixtureShow(dir));
    std::string script = readWholeFile(dir + "/data/demo.script");
    script.replace(script.find("set scrX = 160;"), 15, c.size);
    ASSERT_TRUE(writeFile(dir + "/data/demo.script", script));
    CommandRun run = runIn(dir, binary("vantor-preview") + " --check");
    EXPECT_EQ(run.status, 1) << c.size;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << c.size << "\n" << run.out;
  }
}

TEST(ToolsBadInput, AStillSaysItsTimeAndWhyItCouldNotBeWritten) {
  std::string dir = makeTempDir("tools-still");
  ASSERT_TRUE(makeFixtureShow(dir));
  // One picture has no rate: no "(0.0 frames/s)" however long it took.
  CommandRun run = runIn(dir, binary("vantor-capture") + " --at 6500 --out a.png --size 32x24");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("a.png: demo time 6500 ms at 32x24"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("frames/s"), std::string::npos) << run.err;
  // A file size limit of 8 KiB stands in for a full disk: the system's reason.
  run = runShellIn(dir, "ulimit -f 16; " + binary("vantor-capture") + " --at 30500 --out big.png --size 320x240 OUTPUT",
                   dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vantor-capture: cannot write big.png: File too large\n");
}

}  // namespace
