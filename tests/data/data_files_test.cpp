// The default show content in the source tree's data/ folder, as the build's
// make-demo-data wrote it: the script loads every file through the program's
// own loaders, each picture suits its slot, the video is long enough, and the
// music plays through the audio layer, runs past the show's end, meets its
// loudness targets and follows the show's timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "audio/audio.h"
#include "data_support.h"
#include "script/script.h"
#include "support.h"
#include "textures/textures.h"
#include "video/video.h"

namespace {

// What each slot holds in the default show.
enum Role { Backdrop, Slide, Noise, Caption, LateOverlay, Flicker };

Role roleOfSlot(int slot) {
  if (slot == 0) return Backdrop;
  if (slot <= 3) return Slide;
  if (slot == 4) return Noise;
  if (slot <= 11) return Caption;
  if (slot <= 15) return LateOverlay;
  return Flicker;
}

bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

double alphaAt(const TextureSlot& s, int x, int y) { return s.pixels[(size_t(y) * s.width + x) * 4 + 3] / 255.0; }

// Relative luminance of a colour with components in 0..1 (sRGB).
double luminance(double r, double g, double b) {
  auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// Loads data/demo.script as the player does; the table and settings stay filled.
class DefaultShow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    throwOnFatal();
    resetScriptForTests();
    resetTexturesForTests();
    resetVideoForTests();
    inSourceDir([] { scriptOutput = captureStdout([] { loadDemoScript(); }); });
  }
  static std::string scriptOutput;
};
std::string DefaultShow::scriptOutput;

TEST_F(DefaultShow, ScriptLoadsEveryFileSilentlyIntoTheTwentyOneSlots) {
  EXPECT_EQ(scriptOutput, "") << "the loaders complained";
  EXPECT_EQ(demoSettings.scrX, 800);
  EXPECT_EQ(demoSettings.scrY, 600);
  EXPECT_STREQ(demoSettings.music, "data/music.mp3");
  ASSERT_EQ(textureTable.lastIndex, 20);
  for (int i = 0; i <= 20; i++) {
    const TextureSlot& s = textureTable.slots[i];
    SCOPED_TRACE("slot " + std::to_string(i) + " (" + (s.name ? s.name : "?") + ")");
    EXPECT_EQ(s.kind, i == 0 ? Video : Image);
    EXPECT_NE(s.pixels, nullptr);
    EXPECT_TRUE(powerOfTwo(s.width) && powerOfTwo(s.height)) << s.width << " x " << s.height;
    if (roleOfSlot(i) == Slide || roleOfSlot(i) == Backdrop) {
      EXPECT_EQ(s.width, s.height);
    }
  }
  EXPECT_EQ(textureTable.slots[0].width, 512);
}

TEST_F(DefaultShow, PicturesAreEightBitRgbaFiles) {
  // Colour type 6 and depth 8 in the header, so the loader has nothing to convert.
  inSourceDir([] {
    for (int i = 1; i <= 20; i++) {
      const std::string path = std::string("data/") + textureTable.slots[i].name + ".png";
      FILE* f = fopen(path.c_str(), "rb");
      ASSERT_NE(f, nullptr) << path;
      unsigned char header[26] = {};
      ASSERT_EQ(fread(header, 1, sizeof header, f), sizeof header) << path;
      fclose(f);
      EXPECT_EQ(header[24], 8) << path << ": bit depth";
      EXPECT_EQ(header[25], 6) << path << ": colour type";
    }
  });
}

TEST_F(DefaultShow, PicturesSuitTheirPlaceInTheShow) {
  for (int i = 1; i <= 20; i++) {
    const TextureSlot& s = textureTable.slots[i];
    SCOPED_TRACE("slot " + std::to_string(i) + " (" + s.name + ")");
    const Role role = roleOfSlot(i);
    double alphaSum = 0, outsideMiddle = 0;
    for (int y = 0; y < s.height; y++) {
      for (int x = 0; x < s.width; x++) {
        const double a = alphaAt(s, x, y);
        alphaSum += a;
        const bool middle = x >= s.width / 10 && x < s.width * 9 / 10 && y >= s.height / 10 && y < s.height * 9 / 10;
        if (!middle) outsideMiddle = std::max(outsideMiddle, a);
      }
    }
    const double meanAlpha = alphaSum / (double(s.width) * s.height);
    if (role == Slide) {
      EXPECT_GT(meanAlpha, 0.99) << "slides are whole pictures, faded from black";
    } else if (role == Noise) {
      // Drawn over the whole show: faint, but there.
      EXPECT_GT(meanAlpha, 0.02);
      EXPECT_LT(meanAlpha, 0.12);
    } else {
      // The wide quad overfills the screen: content stays in the middle 80 %.
      EXPECT_EQ(outsideMiddle, 0.0) << "content outside the middle 80 %";
      EXPECT_GT(meanAlpha, 0.005) << "an empty picture";
      EXPECT_LT(meanAlpha, 0.5);
    }
  }
}

TEST_F(DefaultShow, CaptionsDarkenTheWarmGroundAtAThirdOfTheirOpacity) {
  // The flythrough draws a caption at no more than 1/3 opacity over the ground
  // colour (0.95, 0.75, 0.5): the letters must stand out from it. White
  // letters would lighten the ground by barely a tenth.
  const double ground[3] = {0.95, 0.75, 0.5};
  const double groundLuminance = luminance(ground[0], ground[1], ground[2]);
  for (int i = 5; i <= 11; i++) {
    const TextureSlot& s = textureTable.slots[i];
    SCOPED_TRACE(s.name);
    double darkest = 1;
    for (int p = 0; p < s.width * s.height; p++) {
      const uint8_t* px = &s.pixels[size_t(p) * 4];
      const double a = px[3] / 255.0 / 3;
      double c[3];
      for (int k = 0; k < 3; k++) c[k] = px[k] / 255.0 * a + ground[k] * (1 - a);
      darkest = std::min(darkest, luminance(c[0], c[1], c[2]));
    }
    EXPECT_GT((groundLuminance + 0.05) / (darkest + 0.05), 1.8) << "contrast of the letters against the ground";
  }
}

TEST_F(DefaultShow, VideoRunsTheWholeBackdropAt512Square) {
  VideoStream* video = textureTable.slots[0].video;
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(textureTable.slots[0].width, 512);
  EXPECT_EQ(textureTable.slots[0].height, 512);
  // The backdrop shows until 156 s at 25 pictures a second.
  int pictures = 0;
  while (decodeNextFrame(video->formatContext, video->codecContext, video->videoStreamIndex, video->decodedPicture))
    pictures++;
  EXPECT_GE(pictures, 160 * 25);
}

TEST(DefaultMusic, PlaysThroughTheAudioLayer) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // never the machine's real device
  inSourceDir([] {
    int started = -1;
    EXPECT_EQ(fatalStatusOf([&] { started = initAudio() == 0 ? playMusic("data/music.mp3") : -1; }), 1000)
        << "the audio layer refused the music";
    ASSERT_EQ(started, 0);
    const uint32_t start = musicPositionMs();
    for (int i = 0; i < 100 && musicPositionMs() < start + 200; i++) usleep(10000);
    EXPECT_GE(musicPositionMs(), start + 200) << "the music's position does not move";
    EXPECT_EQ(releaseAudio(), 0);
  });
}

class MusicFile : public testing::Test {
 protected:
  static void SetUpTestSuite() { music = measureMusic(sourceDir() + "/data/music.mp3"); }
  static MusicMeasure music;
};
MusicMeasure MusicFile::music;

TEST_F(MusicFile, RunsPastTheShowsEnd) {
  ASSERT_TRUE(music.ok);
  EXPECT_GT(music.seconds, 176.0);  // the show ends once the music passes 174 s
  EXPECT_GT(meanLoudness(music, 172, 174), -40.0) << "silent before the show ends";
}

TEST_F(MusicFile, IsMasteredToStreamingLoudness) {
  ASSERT_TRUE(music.ok);
  EXPECT_NEAR(music.integratedLufs, -14.0, 0.5);
  EXPECT_LE(music.truePeakDb, -1.0);
  EXPECT_LT(music.samplePeak, 1.0) << "clipped";
}

TEST_F(MusicFile, FollowsTheShowsTimeline) {
  ASSERT_TRUE(music.ok);
  const double intro = meanLoudness(music, 4, 20);     // under the slides
  const double drop = meanLoudness(music, 29, 43);     // the backdrop's first minute
  const double groove = meanLoudness(music, 46, 64);
  const double breakdown = meanLoudness(music, 86, 104);  // under the flythrough
  const double back = meanLoudness(music, 112, 135);      // the return
  const double outro = meanLoudness(music, 162, 172);     // the closing pictures
  EXPECT_LT(intro, drop - 4) << "a quiet intro before the drop";
  EXPECT_LT(breakdown, groove - 3) << "a breakdown under the flythrough";
  EXPECT_LT(breakdown, back - 3) << "the return at 110 s";
  EXPECT_LT(outro, back - 3) << "a closing after the backdrop ends";
  // The drop lands as the backdrop appears: a hush on the black frames just
  // before 28 s, the full groove just after.
  EXPECT_GT(meanLoudness(music, 28.4, 28.6), meanLoudness(music, 27.8, 27.9) + 6);
}

}  // namespace
