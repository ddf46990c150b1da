// The music player on the silent real-time output: version check, playback
// and the demo clock, looping, and the fatal library errors.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "common/messages.h"
#include "soundlib/soundlib.h"
#include "support.h"

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Each test starts from a reset player and its own folder. The driver variable is set before a
// test can call initAudio, and its last argument replaces any value already in the environment.
class PlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    resetMusicPlayerForTests();
    sndSetReportedVersionForTests(0);
    dir = makeTempDir("audio-player");
  }
  // Runs after a failed ASSERT too, so a version set by one test does not reach the next.
  void TearDown() override { sndSetReportedVersionForTests(0); }
  std::string dir;
};

TEST_F(PlayerTest, VersionCheck) {
  // The cases sit on both sides of the limit: 0x00040310 itself passes and 0x0004030F, one less,
  // fails. The message shows the version as eight lowercase hex digits, so that one reads
  // 0004030f.
  struct Case {
    uint32_t version;
    int result;
    const char* output;
  } cases[] = {
      {0x00040310, 0, ""},
      {0x00050000, 0, ""},
      {0x0004030F, -1, "Error!  You are using an old version of FMOD 0004030f.  This program requires 00040310\n"},
      {0x00000001, -1, "Error!  You are using an old version of FMOD 00000001.  This program requires 00040310\n"},
  };
  for (const Case& c : cases) {
    resetMusicPlayerForTests();
    sndSetReportedVersionForTests(c.version);
    // Neither expected result is 99, so the check cannot pass on the starting value.
    int result = 99;
    std::string out = captureStdout([&] { result = initAudio(nullptr); });
    EXPECT_EQ(result, c.result) << std::hex << c.version;
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(musicPlayer.version, c.version);
    EXPECT_EQ(musicPlayer.lastResult, 0);
    if (result == 0) {
      EXPECT_EQ(releaseAudio(nullptr), 0);
    } else {
      sndSystemRelease(musicPlayer.system);  // initAudio left it alive, as it should
    }
  }
}

TEST_F(PlayerTest, ClockFollowsTheMusicAndFallsBackWhenItLoops) {
  std::string music = dir + "/music.wav";
  // A tone of 1.5 s watched for 2.2 s wraps once, near 1500 ms; the next wrap would come near
  // 3000.
  ASSERT_TRUE(writeToneWav(music, 1.5));
  ASSERT_EQ(initAudio(nullptr), 0);
  EXPECT_EQ(musicPositionMs(), 0u);  // nothing plays yet
  ASSERT_EQ(playMusic(music.c_str(), nullptr), 0);
  EXPECT_TRUE(musicPlayer.soundCreated);
  EXPECT_EQ(musicPlayer.lastResult, 0);
  auto start = std::chrono::steady_clock::now();
  musicPlayer.startPositionMs = musicPositionMs();
  EXPECT_LT(musicPlayer.startPositionMs, 50u);

  std::vector<std::pair<double, int32_t>> seen;  // wall ms, demo time
  while (seen.empty() || seen.back().first < 2200) {
    sleepMs(10);
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The difference is taken unsigned and then read as signed, because after the wrap the
    // position can lie below the start: start 20 and position 5 give -15, not a huge number.
    seen.emplace_back(wall, (int32_t)(musicPositionMs() - musicPlayer.startPositionMs));
  }
  int fallbacks = 0;
  int32_t peak = 0;
  for (size_t i = 1; i < seen.size(); i++) {
    if (seen[i].second < seen[i - 1].second) {
      fallbacks++;
      EXPECT_LT(seen[i].second, 100) << "fell back to " << seen[i].second;
    }
    // Only samples before the wrap are held against the wall clock. Later the two differ by a
    // whole loop: at wall 1600 the demo time is about 100.
    if (!fallbacks) {
      peak = std::max(peak, seen[i].second);
      EXPECT_NEAR(seen[i].second, seen[i].first, 60) << "at wall " << seen[i].first;
    }
  }
  EXPECT_EQ(fallbacks, 1);
  // Samples come about 10 ms apart, so the last one before the wrap may miss the end by a little,
  // but not by more than 50 ms.
  EXPECT_GE(peak, 1450);
  EXPECT_LE(peak, 1500);
  EXPECT_EQ(releaseAudio(nullptr), 0);
}

TEST_F(PlayerTest, FailedQueryAnswersTheLastGoodPosition) {
  std::string music = dir + "/music.wav";
  ASSERT_TRUE(writeToneWav(music, 2.0));
  ASSERT_EQ(initAudio(nullptr), 0);
  playMusic(music.c_str(), nullptr);
  sleepMs(300);
  uint32_t good = musicPositionMs();
  EXPECT_GT(good, 150u);
  // With its sound gone the channel stops, and its queries fail.
  ASSERT_EQ(sndSoundRelease(musicPlayer.sound), SND_OK);
  // The test released the sound itself, so the flag is brought into line before releaseAudio runs.
  musicPlayer.soundCreated = false;
  sleepMs(50);
  // Another 50 ms have passed, so a position still advancing would differ; exact equality shows
  // the remembered value is returned.
  EXPECT_EQ(musicPositionMs(), good);
  EXPECT_EQ(releaseAudio(nullptr), 0);
}

// A library call that fails hands back its code and text as the player's
// line, after the file and why; nothing is said here.
TEST_F(PlayerTest, StreamFailuresAreHandedBack) {
  writeFile(dir + "/notes.mp3", "These are notes, not music.\n");
  struct Case {
    std::string path;
    const char* line;  // null: any failure code with its text
  } cases[] = {{"data/none.mp3", "FMOD error! (22) File not found. \n"}, {dir + "/notes.mp3", nullptr}};
  for (const Case& c : cases) {
    resetMusicPlayerForTests();
    ASSERT_EQ(initAudio(nullptr), 0);
    int result = 0;
    LoadProblem problem{};
    std::string out = captureStdout([&] { result = playMusic(c.path.c_str(), &problem); });
    EXPECT_EQ(result, -1) << c.path;
    EXPECT_EQ(out, "");
    int32_t code = musicPlayer.lastResult;
    EXPECT_GE(code, 1) << c.path;
    EXPECT_LE(code, 68) << c.path;
    // The handed-back line carries no newline while the expected texts end in one, so it is added
    // here. Without a fixed text, the expected line is built from the code in lastResult.
    EXPECT_EQ(problem.line + std::string("\n"),
              c.line ? c.line : "FMOD error! (" + std::to_string(code) + ") " + fmodErrorText(code) + "\n");
    EXPECT_EQ(problem.path, c.path);
    EXPECT_STRNE(problem.reason, "");
    EXPECT_TRUE(problem.reasonFirst);
    EXPECT_FALSE(musicPlayer.soundCreated);
    sndSystemRelease(musicPlayer.system);  // the program would end here; the test tidies up
  }
}

}  // namespace
