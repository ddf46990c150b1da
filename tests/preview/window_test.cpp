// The preview window on real GL under the virtual X server, driven in this
// process: its frames (read from the back buffer before the swap) against
// the capture tool's stills, seeks and frame steps by key, the loop's wrap,
// reload after a picture changes on disk, and a broken file that keeps the
// last good picture.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture_fixture.h"
#include "common/quit.h"
#include "common/timeline.h"
#include "preview.h"
#include "support.h"

namespace {

constexpr int width = 96, height = 72;

std::string showDir;
std::vector<uint8_t> lastFrame;  // the window's latest frame, top row first
uint32_t fakeTicks = 1000;

uint32_t readFakeTicks() { return fakeTicks; }
// Most tests run the show on the fake ticks alone; the music's test puts the real position back.
bool noMusic(uint32_t*) { return false; }
bool (*realMusicPosition)(uint32_t*) = nullptr;

uint32_t musicMs() {
  uint32_t ms = 0;
  EXPECT_TRUE(realMusicPosition(&ms));
  return ms;
}

struct Rgb {
  int r, g, b;
};

void grabFrame() {
  std::vector<uint8_t> bottomUp((size_t)width * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  lastFrame.resize(bottomUp.size());
  for (int y = 0; y < height; y++)
    std::copy_n(&bottomUp[(size_t)(height - 1 - y) * width * 3], width * 3, &lastFrame[(size_t)y * width * 3]);
}

Rgb centre() {
  const uint8_t* p = &lastFrame[((size_t)(height / 2) * width + width / 2) * 3];
  return Rgb{p[0], p[1], p[2]};
}

// The capture tool's still of demo time t at the window's size.
std::vector<uint8_t> captureStill(int32_t t) {
  std::string name = "still-" + std::to_string(t) + ".png";
  CommandRun run = runCapture(showDir, "--at " + std::to_string(t) + " --size 96x72 -y --out " + name);
  EXPECT_EQ(run.status, 0) << run.err;
  Picture p;
  EXPECT_TRUE(readPng(showDir + "/" + name, &p));
  return p.rgb;
}

// Presses `key` and runs one pass of the window; returns what it printed.
std::string press(SDLKey key) {
  SDL_Event event = {};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
  return captureStdout([] { runPreviewPass(); });
}

bool writeFlat(const std::string& path, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba(64 * 64 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = 255;
  std::string temporary = path + ".new";
  return writePng(temporary, rgba.data(), 64, 64, 4) && rename(temporary.c_str(), path.c_str()) == 0;
}

class PreviewWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    showDir = makeTempDir("preview-window");
    ASSERT_TRUE(makeFixtureShow(showDir, 45.0));  // music long enough for the seeks below
    ASSERT_EQ(chdir(showDir.c_str()), 0);
    previewTicks = readFakeTicks;
    realMusicPosition = previewMusicPosition;
    previewMusicPosition = noMusic;
    previewBeforeSwap = grabFrame;
    PreviewOptions o = {defaultScriptPath, 30500, true, false, false, width, height, 0, -1};
    std::string said = captureStdout([&] { ASSERT_TRUE(startPreview(&o)); });
    EXPECT_NE(said.find("paused at 00:30.500"), std::string::npos) << said;
  }
};

TEST_F(PreviewWindow, StartsPausedAtItsTimeWithTheCapturesStill) {
  EXPECT_EQ(preview.timeMs, 30500);
  EXPECT_TRUE(preview.paused);
  EXPECT_TRUE(lastFrame == captureStill(30500));
  EXPECT_NE(std::string(preview.title).find("00:30.500  backdrop  paused"), std::string::npos) << preview.title;
}

TEST_F(PreviewWindow, KeysSeekAndStepToTheCapturesStills) {
  seekPreview(30500, nullptr);
  EXPECT_NE(press(SDLK_RIGHT).find("seek to 00:31.500"), std::string::npos);
  EXPECT_TRUE(lastFrame == captureStill(31500));
  EXPECT_NE(press(SDLK_PERIOD).find("frame at 00:31.516"), std::string::npos);
  EXPECT_TRUE(lastFrame == captureStill(31516));
  press(SDLK_COMMA);
  EXPECT_EQ(preview.timeMs, 31500);
  press(SDLK_UP);
  EXPECT_EQ(preview.timeMs, 41500);
  EXPECT_TRUE(lastFrame == captureStill(41500));
  press(SDLK_DOWN);
  press(SDLK_DOWN);
  press(SDLK_DOWN);
  press(SDLK_DOWN);
  EXPECT_EQ(preview.timeMs, 1500);
  press(SDLK_HOME);
  EXPECT_EQ(preview.timeMs, 0);
  EXPECT_TRUE(lastFrame == captureStill(0));
}

TEST_F(PreviewWindow, TheMusicFollowsSeeksPauseAndPlay) {
  seekPreview(30500, nullptr);
  ASSERT_TRUE(preview.paused);
  EXPECT_EQ(musicMs(), 30500u);
  press(SDLK_RIGHT);
  EXPECT_EQ(musicMs(), 31500u);
  press(SDLK_PERIOD);
  EXPECT_EQ(musicMs(), 31516u);  // the frame's time, in whole ms
  usleep(200000);
  EXPECT_EQ(musicMs(), 31516u);  // paused: the music holds
  press(SDLK_HOME);
  EXPECT_EQ(musicMs(), 0u);
  press(SDLK_UP);
  EXPECT_EQ(musicMs(), 10000u);
  // Playing, the show's time is the music's position.
  previewMusicPosition = realMusicPosition;
  press(SDLK_SPACE);
  auto started = std::chrono::steady_clock::now();
  auto elapsedMs = [&] {
    return (int32_t)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
        .count();
  };
  while (elapsedMs() < 400) {
    usleep(10000);
    runPreviewPass();
  }
  int32_t shown = preview.timeMs;
  int32_t heard = (int32_t)musicMs(), wall = elapsedMs();
  // Behind the wall clock by no more than the start-up of the music (a
  // device buffer or two after its samples are found), never much ahead.
  EXPECT_LE(heard, 10000 + wall + 30);
  EXPECT_GE(heard, 10000 + wall - 200);
  EXPECT_LE(shown, heard);  // the picture shows the music's time of the last pass
  EXPECT_GE(shown, heard - 100);
  press(SDLK_LEFT);  // a seek while playing moves the music with the picture
  EXPECT_NEAR((int32_t)musicMs(), preview.timeMs, 30);
  press(SDLK_SPACE);
  previewMusicPosition = noMusic;
  EXPECT_TRUE(preview.paused);
  shown = preview.timeMs;
  usleep(100000);
  EXPECT_EQ((int32_t)musicMs(), shown);  // pausing brings the music back to the picture's time
}

TEST_F(PreviewWindow, AMusicThatFailsToLoadKeepsTheLastGoodOne) {
  seekPreview(5000, nullptr);
  // Saved over the old one by a rename, as editors do: the old file stays readable to the stream.
  std::string music = showDir + "/data/music.wav";
  ASSERT_TRUE(writeFile(music + ".new", "not a sound") && rename((music + ".new").c_str(), music.c_str()) == 0);
  std::string said = press(SDLK_r);
  EXPECT_NE(said.find("reload failed at 00:05.000"), std::string::npos) << said;
  EXPECT_NE(std::string(preview.problem).find("music.wav"), std::string::npos) << preview.problem;
  EXPECT_EQ(musicMs(), 5000u);  // the last good music, at the time shown
  ASSERT_TRUE(writeToneWav(music + ".new", 45.0) && rename((music + ".new").c_str(), music.c_str()) == 0);
  said = press(SDLK_r);
  EXPECT_NE(said.find("reloaded at 00:05.000"), std::string::npos) << said;
  EXPECT_STREQ(preview.problem, "");
  EXPECT_EQ(musicMs(), 5000u);
  // Rewritten in place, the playing music cannot start over: the show goes on without it.
  ASSERT_TRUE(writeFile(music, "not a sound either"));
  said = press(SDLK_r);
  EXPECT_NE(said.find("the music cannot play from 5000 ms"), std::string::npos) << said;
  uint32_t ms = 0;
  EXPECT_FALSE(realMusicPosition(&ms));
  ASSERT_TRUE(writeToneWav(music + ".new", 45.0) && rename((music + ".new").c_str(), music.c_str()) == 0);
  said = press(SDLK_r);
  EXPECT_NE(said.find("reloaded at 00:05.000"), std::string::npos) << said;
  EXPECT_EQ(musicMs(), 5000u);
}

TEST_F(PreviewWindow, TheLoopWrapsToItsStart) {
  seekPreview(30500, nullptr);
  EXPECT_NE(press(SDLK_LEFTBRACKET).find("loop 00:30.500-02:54.000"), std::string::npos);
  seekPreview(30800, nullptr);
  EXPECT_NE(press(SDLK_RIGHTBRACKET).find("loop 00:30.500-00:30.800"), std::string::npos);
  EXPECT_NE(press(SDLK_SPACE).find("playing from 00:30.800"), std::string::npos);
  fakeTicks += 400;
  std::string said = captureStdout([] { runPreviewPass(); });
  EXPECT_NE(said.find("loop to 00:30.500"), std::string::npos) << said;
  EXPECT_EQ(preview.timeMs, 30500);
  EXPECT_TRUE(lastFrame == captureStill(30500));  // the wrap lands exactly, as a seek does
  fakeTicks += 100;
  runPreviewPass();
  EXPECT_EQ(preview.timeMs, 30600);
  press(SDLK_BACKSLASH);
  EXPECT_EQ(preview.loopEndMs, -1);
  press(SDLK_SPACE);
  EXPECT_TRUE(preview.paused);
}

TEST_F(PreviewWindow, APictureChangedOnDiskIsReloaded) {
  seekPreview(6500, nullptr);  // slide 1 holds: the red picture
  EXPECT_GT(centre().r, 200);
  EXPECT_LT(centre().b, 50);
  ASSERT_TRUE(writeFlat(showDir + "/data/red.png", 0, 0, 255));
  std::string said;
  for (int i = 0; i < 300 && centre().b < 200; i++) {
    usleep(10000);
    fakeTicks += 50;
    said += captureStdout([] { runPreviewPass(); });
  }
  EXPECT_GT(centre().b, 200);
  EXPECT_NE(said.find("reloaded at 00:06.500"), std::string::npos) << said;
  EXPECT_STREQ(preview.problem, "");
}

TEST_F(PreviewWindow, ABrokenFileKeepsTheLastGoodPicture) {
  seekPreview(6500, nullptr);
  ASSERT_TRUE(writeFlat(showDir + "/data/red.png", 0, 255, 0));
  press(SDLK_r);
  EXPECT_GT(centre().g, 200);
  ASSERT_TRUE(writeFile(showDir + "/data/red.png", "not a picture"));
  std::string said = press(SDLK_r);
  EXPECT_NE(said.find("reload failed at 00:06.500"), std::string::npos) << said;
  EXPECT_NE(std::string(preview.problem).find("red.png"), std::string::npos) << preview.problem;
  EXPECT_NE(std::string(preview.title).find("PROBLEM"), std::string::npos) << preview.title;
  EXPECT_GT(centre().g, 200);  // the last good picture stays
  // Said once: the watch's own notice of the same change prints nothing more.
  std::string later;
  for (int i = 0; i < 30; i++) {
    usleep(10000);
    fakeTicks += 50;
    later += captureStdout([] { runPreviewPass(); });
  }
  EXPECT_EQ(later.find("reload failed"), std::string::npos) << later;
}

// A reload of a show beyond the memory budget is refused as the player
// refuses it, in the player's words (vantor-loadcheck's line on the same
// folder), and the last good content stays; within the budget again, it loads.
TEST_F(PreviewWindow, AShowBeyondTheMemoryBudgetKeepsTheLastGoodContent) {
  seekPreview(6500, nullptr);
  ASSERT_TRUE(writeFlat(showDir + "/data/red.png", 0, 255, 0));
  press(SDLK_r);
  ASSERT_STREQ(preview.problem, "");
  std::string before = readWholeFile(showDir + "/data/red.png");
  std::vector<uint8_t> large((size_t)1024 * 1024 * 4, 255);  // 8 MiB counted: its pixels and GL's copy
  ASSERT_TRUE(writePng(showDir + "/data/red.png", large.data(), 1024, 1024, 4));
  setenv("VANTOR_MEMORY_BUDGET", "4", 1);
  const char* bin = getenv("VANTOR_BINARY_DIR");
  CommandRun player = runShellIn(showDir, "'" + std::string(bin ? bin : ".") + "/vantor-loadcheck' OUTPUT",
                                 makeTempDir("preview-budget"));
  std::string said = press(SDLK_r);
  unsetenv("VANTOR_MEMORY_BUDGET");
  EXPECT_EQ(player.status, 255) << player.err;
  const std::string prefix = "vantor: data/demo.script: ";
  ASSERT_EQ(player.err.rfind(prefix, 0), 0u) << player.err;
  std::string refusal = player.err.substr(prefix.size(), player.err.size() - prefix.size() - 1);
  EXPECT_NE(said.find("reload failed at 00:06.500"), std::string::npos) << said;
  EXPECT_NE(std::string(preview.problem).find("the player refuses the show before loading it: \"" + refusal + "\""),
            std::string::npos)
      << preview.problem << "\n" << refusal;
  EXPECT_GT(centre().g, 200);  // the last good picture stays
  ASSERT_TRUE(writeFile(showDir + "/data/red.png", before));
  press(SDLK_r);
  EXPECT_STREQ(preview.problem, "");
  EXPECT_GT(centre().g, 200);
}

// A FIFO saved in place of a picture or of the video: the reload says so and
// keeps the last good content at once (under an alarm: a reload that waited
// for a writer would end the test here instead of hanging it); with the
// file back, it loads again.
TEST_F(PreviewWindow, AFifoInPlaceOfAPictureOrTheVideoKeepsTheLastGoodContent) {
  ASSERT_TRUE(writeFlat(showDir + "/data/red.png", 255, 0, 0));
  press(SDLK_r);
  struct Case {
    const char* name;
    int32_t at;  // a time that shows the file: slide 1, the backdrop
  } cases[] = {{"red.png", 6500}, {"video.avi", 30500}};
  for (const Case& c : cases) {
    seekPreview(c.at, nullptr);
    std::vector<uint8_t> goodFrame = lastFrame;
    std::string path = showDir + "/data/" + c.name;
    std::string bytes = readWholeFile(path);
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    alarm(60);
    std::string said = press(SDLK_r);
    for (int i = 0; i < 30; i++) {  // the watch's notice of the same change
      usleep(10000);
      fakeTicks += 50;
      said += captureStdout([] { runPreviewPass(); });
    }
    alarm(0);
    EXPECT_EQ(said.rfind("reload failed at ", 0), 0u) << c.name << ": " << said;
    EXPECT_NE(said.find(std::string(c.name) + "\" (not a regular file (a FIFO))"), std::string::npos)
        << c.name << ": " << said;
    EXPECT_NE(said.find("keeping the last good content"), std::string::npos) << said;
    EXPECT_TRUE(lastFrame == goodFrame) << c.name;
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_TRUE(writeFile(path + ".new", bytes) && rename((path + ".new").c_str(), path.c_str()) == 0);
    said = press(SDLK_r);
    EXPECT_NE(said.find("reloaded at "), std::string::npos) << c.name << ": " << said;
    EXPECT_STREQ(preview.problem, "");
    EXPECT_TRUE(lastFrame == goodFrame) << c.name;
  }
}

// Bytes that are no script at all: what a bad save or a wrong file leaves.
std::string garbageBytes(size_t count) {
  std::string bytes(count, 0);
  uint32_t x = 12345;
  for (char& c : bytes) c = (char)((x = x * 1103515245u + 12345u) >> 16);
  return bytes;
}

bool replaceFile(const std::string& path, const std::string& bytes) {
  return writeFile(path + ".new", bytes) && rename((path + ".new").c_str(), path.c_str()) == 0;
}

TEST_F(PreviewWindow, AScriptTurnedToGarbageKeepsTheLastGoodContent) {
  std::string script = showDir + "/data/demo.script";
  std::string good = readWholeFile(script);
  ASSERT_TRUE(writeFlat(showDir + "/data/red.png", 255, 0, 0));
  press(SDLK_r);
  seekPreview(6500, nullptr);  // slide 1 holds: the red picture
  ASSERT_GT(centre().r, 200);
  std::vector<uint8_t> goodFrame = lastFrame;

  // Garbage in place of the script: held back, said, shown in the title; the last good content stays.
  ASSERT_TRUE(replaceFile(script, garbageBytes(3000)));
  std::string said = press(SDLK_r);
  EXPECT_NE(said.find("reload failed at 00:06.500"), std::string::npos) << said;
  EXPECT_NE(said.find("names none of the"), std::string::npos) << said;
  EXPECT_NE(std::string(preview.title).find("PROBLEM"), std::string::npos) << preview.title;
  EXPECT_TRUE(lastFrame == goodFrame);
  // The watch's notice of the same change does not load it either.
  for (int i = 0; i < 30; i++) {
    usleep(10000);
    fakeTicks += 50;
    captureStdout([] { runPreviewPass(); });
  }
  EXPECT_TRUE(lastFrame == goodFrame);
  EXPECT_TRUE(preview.dropHeld);

  // Fixed: it loads as any good script does.
  ASSERT_TRUE(replaceFile(script, good));
  said = press(SDLK_r);
  EXPECT_NE(said.find("reloaded at 00:06.500"), std::string::npos) << said;
  EXPECT_STREQ(preview.problem, "");

  // Meant: R twice loads it as it is, and the slide's slot is empty.
  ASSERT_TRUE(replaceFile(script, garbageBytes(3000)));
  said = press(SDLK_r);
  EXPECT_NE(said.find("names none of the"), std::string::npos) << said;
  EXPECT_TRUE(lastFrame == goodFrame);
  said = press(SDLK_r);
  EXPECT_NE(said.find("reloaded at 00:06.500"), std::string::npos) << said;
  EXPECT_STREQ(preview.problem, "");
  EXPECT_FALSE(lastFrame == goodFrame);
  // From there, the good script comes back at once.
  ASSERT_TRUE(replaceFile(script, good));
  said = press(SDLK_r);
  EXPECT_NE(said.find("reloaded at 00:06.500"), std::string::npos) << said;
  EXPECT_GT(centre().r, 200);
}

// The reload tests above leave red.png spoiled: the captures need it whole.
void restorePictures() {
  ASSERT_TRUE(writeFlat(showDir + "/data/red.png", 255, 0, 0));
  press(SDLK_r);
}

TEST_F(PreviewWindow, PausingWhilePlayingShowsTheCapturesStill) {
  restorePictures();
  seekPreview(30500, nullptr);
  press(SDLK_SPACE);
  for (int i = 0; i < 9; i++) {
    fakeTicks += 37;
    runPreviewPass();
  }
  EXPECT_NE(press(SDLK_SPACE).find("paused at 00:30.833"), std::string::npos);
  EXPECT_TRUE(lastFrame == captureStill(30833));  // not the frame drawn on the way
  // ',' and '.' while playing pause first, then step.
  press(SDLK_SPACE);
  fakeTicks += 500;
  runPreviewPass();
  EXPECT_FALSE(preview.paused);
  EXPECT_NE(press(SDLK_PERIOD).find("frame at 00:31.350"), std::string::npos);
  EXPECT_TRUE(preview.paused);
  EXPECT_TRUE(lastFrame == captureStill(31350));
  press(SDLK_SPACE);
  fakeTicks += 100;
  runPreviewPass();
  EXPECT_NE(press(SDLK_COMMA).find("frame at 00:31.433"), std::string::npos);
  EXPECT_TRUE(preview.paused);
}

std::string sectionAt(int32_t t) {
  char name[48];
  nameShowSection(t, name, sizeof name);
  return name;
}

TEST_F(PreviewWindow, PageKeysGoFromSectionToSection) {
  restorePictures();
  seekPreview(30500, nullptr);
  ASSERT_EQ(sectionAt(30500), "backdrop");
  std::string said = press(SDLK_PAGEDOWN);
  int32_t next = preview.timeMs;
  EXPECT_GT(next, 30500);
  EXPECT_EQ(sectionAt(next - 1), "backdrop");
  EXPECT_NE(sectionAt(next), "backdrop");
  EXPECT_NE(said.find("seek to"), std::string::npos) << said;
  EXPECT_NE(std::string(preview.title).find(sectionAt(next)), std::string::npos) << preview.title;
  EXPECT_TRUE(lastFrame == captureStill(next));
  press(SDLK_PAGEUP);  // within the section's first second: to the one before
  int32_t start = preview.timeMs;
  EXPECT_EQ(sectionAt(start), "backdrop");
  EXPECT_NE(sectionAt(start - 1), "backdrop");
  seekPreview(start + 5000, nullptr);
  press(SDLK_PAGEUP);  // further in: to the start of the section shown
  EXPECT_EQ(preview.timeMs, start);
}

// G, a time, Enter: there, as a seek; Escape gives up without quitting.
TEST_F(PreviewWindow, TypedTimesGoThere) {
  restorePictures();
  seekPreview(30500, nullptr);
  press(SDLK_g);
  for (SDLKey key : {SDLK_4, SDLK_1, SDLK_PERIOD, SDLK_5, SDLK_s}) press(key);
  EXPECT_NE(std::string(preview.title).find("go to 41.5s_"), std::string::npos) << preview.title;
  EXPECT_EQ(preview.timeMs, 30500);  // nothing moves while typing
  std::string said = press(SDLK_RETURN);
  EXPECT_NE(said.find("go to 00:41.500"), std::string::npos) << said;
  EXPECT_EQ(preview.timeMs, 41500);
  EXPECT_TRUE(lastFrame == captureStill(41500));
  EXPECT_EQ(std::string(preview.title).find("go to"), std::string::npos) << preview.title;
  press(SDLK_g);
  for (SDLKey key : {SDLK_1, SDLK_7, SDLK_BACKSPACE, SDLK_9, SDLK_PERIOD, SDLK_9, SDLK_PERIOD, SDLK_9}) press(key);
  said = press(SDLK_RETURN);
  EXPECT_NE(said.find("'19.9.9' is not a time of the show"), std::string::npos) << said;
  EXPECT_EQ(preview.timeMs, 41500);
  press(SDLK_g);
  press(SDLK_ESCAPE);
  EXPECT_FALSE(preview.quit);
  EXPECT_TRUE(runPreviewPass());
  // An Escape that comes while a long step looks for a quit gives up the typing too.
  press(SDLK_g);
  SDL_Event escape = {};
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&escape);
  std::this_thread::sleep_for(std::chrono::milliseconds(25));  // the long steps look every 20 ms
  EXPECT_FALSE(quitAsked()) << "the typing's Escape was taken for a quit";
  EXPECT_TRUE(runPreviewPass());
  EXPECT_EQ(std::string(preview.title).find("go to"), std::string::npos) << preview.title;
}

// Full screen has no title: the time is drawn in the picture's top left
// corner, and only there; back in the window the picture is the still again.
TEST_F(PreviewWindow, FullScreenKeepsTheTimeInSight) {
  restorePictures();
  seekPreview(30500, nullptr);
  std::vector<uint8_t> still = captureStill(30500);
  press(SDLK_f);
  ASSERT_TRUE(preview.fullscreen);
  int white = 0, changedBelow = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const uint8_t* p = &lastFrame[((size_t)y * width + x) * 3];
      bool same = memcmp(p, &still[((size_t)y * width + x) * 3], 3) == 0;
      if (y < 8 && x < 48) white += p[0] == 255 && p[1] == 255 && p[2] == 255;
      else changedBelow += !same;
    }
  EXPECT_GT(white, 30);  // the digits of 00:30.500
  EXPECT_EQ(changedBelow, 0);
  press(SDLK_f);
  EXPECT_FALSE(preview.fullscreen);
  EXPECT_TRUE(lastFrame == still);
}

// Started with a picture missing, the preview names it and reloads by itself
// as soon as it is there, however it comes: copied, renamed or linked.
class PreviewMissingFile : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    previewTicks = readFakeTicks;
    previewMusicPosition = noMusic;
    previewBeforeSwap = grabFrame;
  }
};

TEST_F(PreviewMissingFile, AFileThatAppearsIsLoadedWithinTwoSeconds) {
  std::string dir = makeTempDir("preview-missing");
  ASSERT_TRUE(makeFixtureShow(dir, 45.0));
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::string red = dir + "/data/red.png", spare = dir + "/spare.png";
  ASSERT_EQ(rename(red.c_str(), spare.c_str()), 0);
  PreviewOptions o = {defaultScriptPath, 6500, true, false, false, width, height, 0, -1};
  captureStdout([&] { ASSERT_TRUE(startPreview(&o)); });
  EXPECT_NE(std::string(preview.problem).find("data/red.png"), std::string::npos) << preview.problem;
  EXPECT_NE(std::string(preview.title).find("data/red.png"), std::string::npos) << preview.title;

  struct Way {
    const char* name;
    std::string command;
  } ways[] = {
      {"copy", "cp '" + spare + "' '" + red + "'"},
      {"rename", "cp '" + spare + "' '" + red + ".tmp' && mv '" + red + ".tmp' '" + red + "'"},
      {"link", "ln -s '" + spare + "' '" + red + "'"},
  };
  for (const Way& way : ways) {
    if (access(red.c_str(), F_OK) == 0) {
      ASSERT_EQ(unlink(red.c_str()), 0);
      press(SDLK_r);
      EXPECT_NE(std::string(preview.title).find("data/red.png"), std::string::npos) << way.name;
    }
    ASSERT_EQ(system(way.command.c_str()), 0) << way.name;
    auto made = std::chrono::steady_clock::now();
    std::string said;
    while (preview.problem[0] && std::chrono::steady_clock::now() - made < std::chrono::seconds(2)) {
      usleep(10000);
      fakeTicks += 10;
      said += captureStdout([] { runPreviewPass(); });
    }
    EXPECT_STREQ(preview.problem, "") << way.name;
    EXPECT_NE(said.find("reloaded at 00:06.500"), std::string::npos) << way.name << ": " << said;
    EXPECT_GT(centre().r, 200) << way.name;
  }
}

// --loop A-B plays from A, unless --start lies within the loop.
TEST_F(PreviewMissingFile, ALoopStartsAtItsStart) {
  PreviewOptions o = {defaultScriptPath, 0, true, false, false, width, height, 30500, 31500};
  captureStdout([&] { ASSERT_TRUE(startPreview(&o)); });
  EXPECT_EQ(preview.timeMs, 30500);
  o.startMs = 31000;
  captureStdout([&] { ASSERT_TRUE(startPreview(&o)); });
  EXPECT_EQ(preview.timeMs, 31000);
}

}  // namespace

namespace {

// Every reload runs the content check on what it loaded: the title shows the
// first problem, standard output lists them all, once, each on a line of its
// own (the player's lines, one without a line end among them, stay out).
TEST_F(PreviewWindow, EachReloadSaysTheChecksProblemsOnce) {
  seekPreview(6500, nullptr);
  std::string script = showDir + "/data/demo.script";
  std::string good = readWholeFile(script);
  std::string broken = good;
  size_t slide2 = broken.find("texture slide2 = LoadPNG('data/green.png');");
  ASSERT_NE(slide2, std::string::npos);
  broken.erase(broken.find(';', slide2), 1);  // line 7 runs on into line 8
  ASSERT_TRUE(writeFile(script, broken));
  std::vector<uint8_t> rgb(64 * 64 * 3, 200);
  ASSERT_TRUE(writePng(showDir + "/data/red.png", rgb.data(), 64, 64, 3));  // "...(is 2)" without a line end
  std::string said = press(SDLK_r);
  EXPECT_EQ(said.rfind("reloaded at 00:06.500, with ", 0), 0u) << said;
  const std::string runOn =
      "data/demo.script:7: the statement runs on into line 8 (missing `;`?); from line 8 on each file fills the role of "
      "the line above\n";
  EXPECT_NE(said.find("\n" + runOn), std::string::npos) << said;
  EXPECT_NE(said.find("\ndata/demo.script:6: slot 1 (slide 1 (0:03)): data/red.png is 8-bit RGB, not 8-bit RGBA"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("(is 2)"), std::string::npos) << said;
  EXPECT_EQ(said.find("Error"), std::string::npos) << said;
  // The first problem in the title, the others counted.
  std::string title = preview.title;
  EXPECT_NE(title.find("PROBLEM: data/demo.script:3: music data/music.wav lasts 45.0 s"), std::string::npos) << title;
  EXPECT_NE(title.find(" more) - vantor-preview"), std::string::npos) << title;
  EXPECT_EQ(preview.problemCount, (uint32_t)std::count(said.begin(), said.end(), '\n') - 1) << said;
  // The same problems again are counted, not listed again.
  said = press(SDLK_r);
  EXPECT_NE(said.find("reloaded at 00:06.500, with the same "), std::string::npos) << said;
  EXPECT_EQ(said.find(runOn), std::string::npos) << said;
  ASSERT_TRUE(writeFile(script, good));
  ASSERT_TRUE(writeFlat(showDir + "/data/red.png", 255, 0, 0));
  said = press(SDLK_r);
  EXPECT_EQ(said.find(runOn), std::string::npos) << said;
  EXPECT_EQ(said.find("data/red.png is 8-bit RGB"), std::string::npos) << said;
}

}  // namespace
