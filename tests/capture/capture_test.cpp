// vantor-capture end to end, without any display: the tool runs on EGL in a
// fixture show folder, and its files are read back with libavformat and libpng.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "capture_fixture.h"
#include "support.h"

namespace {

// One fixture show for the whole file (its video takes a moment to encode).
const std::string& showDir() { return fixtureShowDir("capture"); }


int absDiff(int a, int b) { return a > b ? a - b : b - a; }

TEST(CaptureOptions, HelpPrintsUsageAndExitsZero) {
  CommandRun run = runCapture(showDir(), "--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Usage: vantor-capture --out FILE.mp4"), std::string::npos);
  EXPECT_NE(run.out.find("--sheet FILE"), std::string::npos);
}

TEST(CaptureOptions, BadOptionsExitTwoWithAMessage) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"", "nothing to make"},
      {"--bogus --out a.mp4", "unknown option '--bogus'"},
      {"--out", "--out needs a value"},
      {"--out a.mp4 --fps 0", "--fps needs a whole number"},
      {"--out a.mp4 --fps 1001", "--fps needs a whole number"},
      {"--out a.mp4 --fps 2x", "--fps needs a whole number"},
      {"--out a.mp4 --size 64", "--size needs WIDTHxHEIGHT"},
      {"--out a.mp4 --size 0x48", "--size needs WIDTHxHEIGHT"},
      {"--out a.mp4 --size 65x48", "even width and height"},
      {"--out a.mp4 --from 2000 --to 1000", "--from 2000 lies after --to 1000"},
      {"--out a.mp4 --to 174001", "--to needs a demo time"},
      {"--out a.flv", "unknown video type"},
      {"--out a.png", "unknown video type"},
      {"--at 100 --out a.jpg", "name the file .png"},
      {"--at 100", "nothing to make"},
      {"--at 100 --from 0 --out a.png", "--at makes one still"},
      {"--sheet s.png --out a.mp4", "--sheet takes only --size, --fps, --title and -y"},
      {"--out no/such/dir/a.mp4", "cannot write no/such/dir/a.mp4"},
      {"--out a.mp4 stray", "unexpected argument 'stray'"},
      {"-q --out a.mp4", "unknown option '-q'"},
      {"--out a.mp4 --fps", "--fps needs a value"},
  };
  for (const Case& c : cases) {
    CommandRun run = runCapture(showDir(), c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << " said: " << run.err;
  }
  // A refused size leaves no empty file behind.
  EXPECT_FALSE(fileExists(showDir() + "/a.mp4"));
}

TEST(CaptureVideo, ShortRangeHasItsFramesDurationAndSound) {
  struct Case {
    const char* file;
    const char* videoCodec;
    const char* audioCodec;
  } cases[] = {{"range.mp4", "h264", "aac"}, {"range.mkv", "h264", "aac"}, {"range.avi", "h264", "mp3"}};
  for (const Case& c : cases) {
    // 27000, 27040, ... 29000: 51 frames, 2.04 s.
    CommandRun run = runCapture(showDir(), std::string("--out ") + c.file + " --size 64x48 --fps 25 --from 27000 --to 29000");
    ASSERT_EQ(run.status, 0) << c.file << ": " << run.err;
    EXPECT_NE(run.err.find("51 frames at 64x48, 25 fps, 27000 to 29000 ms"), std::string::npos) << run.err;
    MediaProbe probe = probeMedia(showDir() + "/" + c.file);
    ASSERT_TRUE(probe.opened) << c.file;
    EXPECT_EQ(probe.videoCodec, c.videoCodec) << c.file;
    EXPECT_EQ(probe.width, 64);
    EXPECT_EQ(probe.height, 48);
    EXPECT_EQ(probe.videoPackets, 51) << c.file;
    EXPECT_NEAR(probe.videoSeconds, 2.04, 0.01) << c.file;
    EXPECT_TRUE(probe.hasAudio) << c.file;
    EXPECT_EQ(probe.audioCodec, c.audioCodec) << c.file;
    EXPECT_NEAR(probe.audioSeconds, 2.04, 0.06) << c.file;
  }
}

TEST(CaptureVideo, MusicShorterThanTheRangeStartsOver) {
  // The fixture music lasts 4 s; a capture of 3..9 s still has sound to its end.
  CommandRun run = runCapture(showDir(), "--out loop.mkv --size 32x24 --fps 10 --from 3000 --to 9000");
  ASSERT_EQ(run.status, 0) << run.err;
  MediaProbe probe = probeMedia(showDir() + "/loop.mkv");
  EXPECT_EQ(probe.videoPackets, 61);
  EXPECT_NEAR(probe.audioSeconds, 6.1, 0.06);
}

TEST(CaptureVideo, SoundStartsWithTheMusicAtDemoTimeZero) {
  // An MP3 that gets loud at 2.000 s: the sound of a capture from 1.5 s gets
  // loud 0.5 s after its first picture (the MP3 and AAC encoder delays trimmed).
  std::string dir = makeTempDir("capture-onset");
  ASSERT_EQ(system(("mkdir -p '" + dir + "/data'").c_str()), 0);
  ASSERT_TRUE(writeOnsetMp3(dir + "/data/music.mp3", 2.0, 4.0));
  ASSERT_TRUE(writeFile(dir + "/data/demo.script", "set music = 'data/music.mp3';\n"));
  struct Case {
    const char* args;
    double onset;
  } cases[] = {{"--out a.mp4 --from 1500 --to 2500", 0.5}, {"--out b.mkv --from 0 --to 2500", 2.0},
               {"--out c.avi --from 1000 --to 3000", 1.0}};
  for (const Case& c : cases) {
    CommandRun run = runCapture(dir, std::string(c.args) + " --size 32x24 --fps 50");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string file = dir + "/" + std::string(c.args).substr(6, 5);
    EXPECT_NEAR(loudOnsetSeconds(file), c.onset, 0.006) << c.args;
  }
}

TEST(CaptureVideo, TwoCapturesAreIdentical) {
  // Through the noise burst: random numbers on every frame.
  const char* args = " --size 64x48 --fps 30 --from 65000 --to 66000";
  ASSERT_EQ(runCapture(showDir(), std::string("--out twice1.mp4") + args).status, 0);
  ASSERT_EQ(runCapture(showDir(), std::string("--out twice2.mp4") + args).status, 0);
  std::string a = readWholeFile(showDir() + "/twice1.mp4"), b = readWholeFile(showDir() + "/twice2.mp4");
  EXPECT_GT(a.size(), 1000u);
  EXPECT_TRUE(a == b);
}

// Pixel at the centre of a still of the fixture show.
struct StillCase {
  int32_t atMs;
  int r, g, b;  // expected centre colour, within 4
};

TEST(CaptureStill, StillsShowTheShowAtTheirTime) {
  // The backdrop is the video picture of that moment, tinted (0.95, 0.7, 0.15).
  auto backdrop = [](int32_t t) {
    int grey = fixtureVideoGrey(t / 40);
    return StillCase{t, (int)(grey * 0.95 + 0.5), (int)(grey * 0.7 + 0.5), (int)(grey * 0.15 + 0.5)};
  };
  const StillCase cases[] = {
      {0, 0, 0, 0},
      {2999, 0, 0, 0},       // before the first slide
      {6500, 255, 0, 0},     // slide 1 at full brightness
      {15000, 0, 255, 0},    // slide 2
      {28000, 0, 0, 0},      // between the slides and the backdrop
      backdrop(28001),
      backdrop(29000),
      backdrop(30000),       // the last frame without noise
  };
  for (const StillCase& c : cases) {
    std::string name = "still" + std::to_string(c.atMs) + ".png";
    CommandRun run = runCapture(showDir(), "--at " + std::to_string(c.atMs) + " --out " + name + " --fps 20");
    ASSERT_EQ(run.status, 0) << run.err;
    Picture p;
    ASSERT_TRUE(readPng(showDir() + "/" + name, &p));
    ASSERT_EQ(p.width, fixtureScrX);  // the script's size by default
    ASSERT_EQ(p.height, fixtureScrY);
    const uint8_t* px = p.at(p.width / 2, p.height / 2);
    EXPECT_LE(absDiff(px[0], c.r), 4) << c.atMs;
    EXPECT_LE(absDiff(px[1], c.g), 4) << c.atMs;
    EXPECT_LE(absDiff(px[2], c.b), 4) << c.atMs;
  }
}

// --script names the script as in the preview: the same show from another
// file, whose size and files it sets; that file is never an output either.
TEST(CaptureStill, TheScriptCanBeNamed) {
  std::string script = readWholeFile(showDir() + "/data/demo.script");
  ASSERT_TRUE(writeFile(showDir() + "/other.png",
                        "set scrX = 64;\nset scrY = 48;\n" + script.substr(script.find("set music"))));
  CommandRun run = runCapture(showDir(), "--script other.png --at 6500 -y --out still-other.png");
  ASSERT_EQ(run.status, 0) << run.err;
  Picture p;
  ASSERT_TRUE(readPng(showDir() + "/still-other.png", &p));
  EXPECT_EQ(p.width, 64);  // the size the named script sets
  EXPECT_EQ(p.height, 48);
  EXPECT_GT(p.at(32, 24)[0], 200);  // slide 1, red
  run = runCapture(showDir(), "--script other.png -y --at 6500 --out other.png");  // a script, whatever its name
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("other.png: is the show's script"), std::string::npos) << run.err;
}

TEST(CaptureStill, NoiseStillsAreRepeatableAndDependOnTheRate) {
  auto still = [](const std::string& name, const std::string& args) {
    EXPECT_EQ(runCapture(showDir(), "--at 30500 --size 64x48 --out " + name + args).status, 0);
    return readWholeFile(showDir() + "/" + name);
  };
  std::string a = still("noise1.png", " --fps 25"), b = still("noise2.png", " --fps 25");
  std::string c = still("noise3.png", " --fps 24");
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  // Another rate draws another number of noise frames before 30500.
  EXPECT_NE(a, c);
}

TEST(CaptureSheet, OneLabelledPicturePerSection) {
  CommandRun run = runCapture(showDir(), "--sheet sheet.png --size 64x48 --fps 10");
  ASSERT_EQ(run.status, 0) << run.err;
  Picture sheet;
  ASSERT_TRUE(readPng(showDir() + "/sheet.png", &sheet));
  // Four columns of 320 x 240 pictures, seven rows, labels and margins.
  EXPECT_EQ(sheet.width, 2 * 16 + 4 * 320 + 3 * 12);
  EXPECT_EQ(sheet.height, 2 * 16 + 34 + 7 * (240 + 22) + 6 * 12);
  // The second cell is slide 1 (red), the third slide 2 (green).
  const uint8_t* slide1 = sheet.at(16 + 320 + 12 + 160, 16 + 34 + 120);
  const uint8_t* slide2 = sheet.at(16 + 2 * (320 + 12) + 160, 16 + 34 + 120);
  EXPECT_GT(slide1[0], 200);
  EXPECT_LT(slide1[1], 30);
  EXPECT_GT(slide2[1], 200);
  EXPECT_LT(slide2[0], 30);
  // The first label has text on the dark ground.
  int bright = 0;
  for (int x = 16; x < 16 + 200; x++)
    for (int y = 16 + 34 + 240 + 2; y < 16 + 34 + 240 + 20; y++) bright += sheet.at(x, y)[0] > 128;
  EXPECT_GT(bright, 20);
}

TEST(CaptureErrors, TheShowsOwnFatalErrorsEndAsInThePlayer) {
  std::string dir = makeTempDir("capture-broken");
  ASSERT_TRUE(writeFile(dir + "/placeholder", ""));
  ASSERT_EQ(system(("mkdir -p '" + dir + "/data'").c_str()), 0);
  ASSERT_TRUE(writeFile(dir + "/data/demo.script", "episode 1;\ntexture a = LoadPNG('data/missing.png');\n"));
  CommandRun run = runCapture(dir, "--at 0 --out s.png");
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.out.find("Can't open PNG file: data/missing.png\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("vantor-capture: data/missing.png: "), std::string::npos) << run.err;
  EXPECT_FALSE(fileExists(dir + "/s.png"));

  // A show without its music still makes stills, but no video.
  ASSERT_TRUE(writeFile(dir + "/data/demo.script", "set music = 'data/none.mp3';\n"));
  EXPECT_EQ(runCapture(dir, "--at 0 --out s.png --size 32x24").status, 0);
  run = runCapture(dir, "--out v.mp4 --size 32x24 --to 100");
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.err.find("cannot play the music file data/none.mp3"), std::string::npos) << run.err;
  EXPECT_FALSE(fileExists(dir + "/v.mp4"));
}

// The reason line names this program, and FFmpeg's own complaints stay unsaid.
TEST(CaptureErrors, AVideoThatIsNotOneGetsOneLineNamingTheTool) {
  std::string dir = makeTempDir("capture-notvideo");
  ASSERT_EQ(system(("mkdir -p '" + dir + "/data'").c_str()), 0);
  ASSERT_TRUE(writeFile(dir + "/data/demo.script", "episode 1;\ntexture v = LoadAVI('data/x');\n"));
  ASSERT_TRUE(writeFile(dir + "/data/x", "notes, not a video"));
  CommandRun run = runCapture(dir, "--at 0 --out s.png --size 32x24");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "Error! Couldn't open file data/x\n");
  EXPECT_EQ(run.err, "vantor-capture: data/x: Invalid data found when processing input\n");
  EXPECT_FALSE(fileExists(dir + "/s.png"));
}

}  // namespace
