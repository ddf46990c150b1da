// The default show content in the source tree's data/ folder, as the build's
// make-demo-data wrote it: the script loads every file through the program's
// own loaders, each picture suits its slot, the video is long enough, and the
// music plays through the audio layer, runs past the show's end, meets its
// loudness targets and follows the show's timeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/messages.h"
#include "audio/audio.h"
#include "common/timeline.h"
#include "data_support.h"
#include "runtime/framestep.h"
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

// Hue in degrees (0 red, 60 yellow, 120 green) of a colour with components 0..1.
double hueOf(double r, double g, double b) {
  const double high = std::max({r, g, b}), low = std::min({r, g, b});
  if (high - low < 1e-9) return 0;
  double h = high == r ? (g - b) / (high - low) : high == g ? 2 + (b - r) / (high - low) : 4 + (r - g) / (high - low);
  h *= 60;
  return h < 0 ? h + 360 : h;
}

// Loads data/demo.script as the player does; the table and settings stay filled.
class DefaultShow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    throwOnFatal();
    resetScriptForTests();
    resetTexturesForTests();
    resetVideoForTests();
    inSourceDir([] { scriptOutput = captureStdout([] { loadDemoScript(nullptr); }); });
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
      EXPECT_GT(meanAlpha, 0.01);
      EXPECT_LT(meanAlpha, 0.12);
    } else {
      // The wide quad overfills the screen: content stays in the middle 80 %.
      EXPECT_EQ(outsideMiddle, 0.0) << "content outside the middle 80 %";
      EXPECT_GT(meanAlpha, 0.005) << "an empty picture";
      EXPECT_LT(meanAlpha, 0.5);
    }
  }
}

TEST_F(DefaultShow, SlidesFadeToBlackBeforeTheirEdges) {
  // The square quad lies on the black screen: nothing may stop at its edge.
  for (int i = 1; i <= 3; i++) {
    const TextureSlot& s = textureTable.slots[i];
    SCOPED_TRACE(s.name);
    int edgeMost = 0;
    double middle = 0;
    for (int y = 0; y < s.height; y++)
      for (int x = 0; x < s.width; x++) {
        const uint8_t* p = &s.pixels[(size_t(y) * s.width + x) * 4];
        const int fromEdge = std::min({x, y, s.width - 1 - x, s.height - 1 - y});
        if (fromEdge < s.width / 100) edgeMost = std::max({edgeMost, int(p[0]), int(p[1]), int(p[2])});
        if (fromEdge >= s.width / 4) middle = std::max({middle, double(p[0]), double(p[1]), double(p[2])});
      }
    EXPECT_LE(edgeMost, 4) << "light at the picture's edge";
    EXPECT_GT(middle, 150) << "the slide's content";
  }
}

TEST_F(DefaultShow, GrainIsNeutralOverTheFlythroughsGround) {
  // Over the ground (0.95, 0.75, 0.5) one layer of grain moves each channel on
  // average by mean alpha x (alpha-weighted colour - ground): under half an
  // 8-bit level, so no border shows where the noise quad does not cover the
  // screen, while the 99 layers of a burst tend to a richer, warmer colour.
  const TextureSlot& s = textureTable.slots[4];
  const double ground[3] = {0.95, 0.75, 0.5};
  double weighted[3] = {0, 0, 0}, alpha = 0;
  for (int p = 0; p < s.width * s.height; p++) {
    const uint8_t* px = &s.pixels[size_t(p) * 4];
    alpha += px[3] / 255.0;
    for (int k = 0; k < 3; k++) weighted[k] += px[k] / 255.0 * px[3] / 255.0;
  }
  const double pixels = double(s.width) * s.height;
  printf("[ figures  ] grain: mean alpha %.4f, shift over the ground", alpha / pixels);
  for (int k = 0; k < 3; k++) {
    const double shift = (weighted[k] - alpha * ground[k]) / pixels * 255;  // in 8-bit levels
    printf(" %+.3f", shift);
    EXPECT_LT(std::fabs(shift), 0.45) << "channel " << k;
  }
  printf(" levels\n");
}

TEST_F(DefaultShow, GrainReadsRedBrownOverBlack) {
  // The bursts stack the grain up to 99 times, also over the black beside the
  // backdrop, where it shows its own alpha-weighted colour, darkened: that
  // must read a warm red-brown, not the khaki of a cream grain.
  const TextureSlot& s = textureTable.slots[4];
  double weighted[3] = {0, 0, 0}, alpha = 0;
  for (int p = 0; p < s.width * s.height; p++) {
    const uint8_t* px = &s.pixels[size_t(p) * 4];
    alpha += px[3];
    for (int k = 0; k < 3; k++) weighted[k] += double(px[k]) * px[3];
  }
  for (double& c : weighted) c /= alpha * 255;
  const double hue = hueOf(weighted[0], weighted[1], weighted[2]);
  printf("[ figures  ] grain's colour (%.2f, %.2f, %.2f), hue %.1f deg; over black under a burst's 99 layers about "
         "(%.0f, %.0f, %.0f)\n",
         weighted[0], weighted[1], weighted[2], hue, 160 * weighted[0], 160 * weighted[1], 160 * weighted[2]);
  EXPECT_LT(hue, 28.0) << "yellower than red-brown";
  EXPECT_LT(weighted[1] / weighted[0], 0.68) << "khaki";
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
    // Black letters reach 2.196:1, the most a third of opacity allows.
    EXPECT_GT((groundLuminance + 0.05) / (darkest + 0.05), 2.19) << "contrast of the letters against the ground";
  }
}

TEST_F(DefaultShow, VideoRunsTheWholeBackdropWarmUnderTheTint) {
  VideoStream* video = textureTable.slots[0].video;
  ASSERT_NE(video, nullptr);
  const TextureSlot& slot = textureTable.slots[0];
  EXPECT_EQ(slot.width, 512);
  EXPECT_EQ(slot.height, 512);
  // The player's steps: picture n shows from n x 40 ms. Every fifth picture
  // that the backdrop shows (28 to 84 s, 110 to 156 s) is looked at through
  // the backdrop's tint (0.95, 0.7, 0.15).
  const double tint[3] = {0.95, 0.7, 0.15};
  long sampled = 0, green = 0, coloured = 0;
  double hueSum = 0, brightestNearTheCut = 0;
  for (int32_t t = 0; t <= 156000; t += 40) {
    advanceShowTo(t);
    const bool shown = (t >= 28000 && t <= 84000) || (t >= 110000 && t < 156000);
    const bool nearTheCut = t == 84000;  // the last picture the backdrop shows before the flythrough
    if (!(shown && (t % 200 == 0 || nearTheCut))) continue;
    for (int y = 0; y < slot.height; y += 4)
      for (int x = 0; x < slot.width; x += 4) {
        const uint8_t* px = &slot.pixels[(size_t(y) * slot.width + x) * 3];
        double c[3];
        for (int k = 0; k < 3; k++) c[k] = px[k] / 255.0 * tint[k];
        if (nearTheCut) brightestNearTheCut = std::max({brightestNearTheCut, c[0], c[1], c[2]});
        sampled++;
        if (std::max({c[0], c[1], c[2]}) < 0.1 || std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 0.05)
          continue;  // dark or grey: no hue to see
        coloured++;
        const double hue = hueOf(c[0], c[1], c[2]) > 180 ? hueOf(c[0], c[1], c[2]) - 360 : hueOf(c[0], c[1], c[2]);  // red: 0
        hueSum += hue;
        green += hue > 65 && hue < 300;  // past yellow: yellow-green, green, cyan, blue
      }
  }
  printf("[ figures  ] backdrop under the tint: %.1f %% coloured, mean hue %.1f deg, %.3f %% past yellow; "
         "brightest near the cut to the flythrough %.2f\n",
         100.0 * coloured / sampled, hueSum / coloured, 100.0 * green / coloured, brightestNearTheCut);
  EXPECT_LT(double(green) / coloured, 0.001) << "green under the warm tint";
  EXPECT_LT(hueSum / coloured, 45.0) << "the backdrop's energy lies in red, orange and yellow";
  EXPECT_GT(brightestNearTheCut, 0.8) << "the cut to the flythrough lands on light";
  // The backdrop shows until 156 s at 25 pictures a second: more pictures follow.
  int pictures = 156000 / 40 + 1;
  while (decodeNextFrame(video->formatContext, video->codecContext, video->videoStreamIndex, video->decodedPicture))
    pictures++;
  EXPECT_GE(pictures, 160 * 25);
}

// The pictures the backdrop shows, each as the mean of its tinted pixels
// (every 8th in each direction) and the mean colour of its darkest third.
struct BackdropPicture {
  double luminance;
  double dark[3];
  double detail;  // share of pixels with a sharp step (over 0.03) to the next across or down: none in a blur
};

std::vector<BackdropPicture> readBackdrop() {
  const double tint[3] = {0.95, 0.7, 0.15};
  const TextureSlot& slot = textureTable.slots[0];
  seekVideoStream(slot.video, 0);  // from the first picture, whatever ran before
  std::vector<BackdropPicture> pictures;
  for (int32_t t = 0; t < 156000; t += 40) {
    advanceShowTo(t);
    auto luminanceAt = [&](int x, int y) {
      const uint8_t* px = &slot.pixels[(size_t(y) * slot.width + x) * 3];
      return luminance(px[0] / 255.0 * tint[0], px[1] / 255.0 * tint[1], px[2] / 255.0 * tint[2]);
    };
    std::vector<std::array<double, 4>> pixels;  // luminance, r, g, b
    double detail = 0;
    for (int y = 0; y + 1 < slot.height; y += 8)
      for (int x = 0; x + 1 < slot.width; x += 8) {
        const uint8_t* px = &slot.pixels[(size_t(y) * slot.width + x) * 3];
        double c[3];
        for (int k = 0; k < 3; k++) c[k] = px[k] / 255.0 * tint[k];
        const double l = luminance(c[0], c[1], c[2]);
        pixels.push_back({l, c[0], c[1], c[2]});
        detail += std::max(std::fabs(luminanceAt(x + 1, y) - l), std::fabs(luminanceAt(x, y + 1) - l)) > 0.03;
      }
    std::sort(pixels.begin(), pixels.end());
    BackdropPicture p{0, {0, 0, 0}, detail / pixels.size()};
    for (const auto& px : pixels) p.luminance += px[0] / pixels.size();
    const size_t third = pixels.size() / 3;
    for (size_t i = 0; i < third; i++)
      for (int k = 0; k < 3; k++) p.dark[k] += pixels[i][k + 1] / third;
    pictures.push_back(p);
  }
  return pictures;
}

// The picture whose 40 ms hold a moment: the player shows picture n from n x 40 ms.
int pictureHolding(double seconds) { return int(std::floor(seconds * 25 + 1e-6)); }

bool backdropShows(double seconds) { return (seconds > 28 && seconds < 84) || (seconds > 110 && seconds < 156); }

TEST_F(DefaultShow, BackdropPulsesOnThePictureThatHoldsEachBeatAndItsDarksStayRed) {
  const std::vector<BackdropPicture> pictures = readBackdrop();
  // Every beat, the off-beats at x.5 s (between two pictures) included,
  // brightens the picture that holds it: at x.48 s for x.5 s.
  int beats = 0, offBeats = 0, risen = 0, offRisen = 0;
  for (double beat = 28.5; beat < 156; beat += 0.5) {
    const bool inBurst = (beat > 65.3 && beat < 67.4) || (beat > 76.8 && beat < 78.9);  // white-hot under the noise
    if (!backdropShows(beat) || inBurst) continue;
    const int n = pictureHolding(beat);
    const bool rise = pictures[size_t(n)].luminance > pictures[size_t(n - 1)].luminance * 1.02;
    const bool off = std::fmod(beat, 1.0) != 0;
    beats++, risen += rise, offBeats += off, offRisen += off && rise;
    if (off && !rise) ADD_FAILURE() << "no pulse on the picture holding the off-beat at " << beat << " s";
  }
  printf("[ figures  ] backdrop: %d of %d beats brighten the picture that holds them (%d of %d off-beats)\n", risen,
         beats, offRisen, offBeats);
  EXPECT_GE(risen, beats * 95 / 100);
  // Darks: the darkest third of every picture shown, where it is coloured at
  // all, is red or deep orange; a dark amber past 30 degrees reads olive.
  int coloured = 0, olive = 0;
  double worstHue = 0, worstAt = 0;
  for (size_t n = 0; n < pictures.size(); n++) {
    const double* c = pictures[n].dark;
    const double chroma = std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
    if (!backdropShows(n / 25.0) || std::max({c[0], c[1], c[2]}) < 0.08 || chroma < 0.04) continue;
    coloured++;
    const double hue = hueOf(c[0], c[1], c[2]) > 180 ? hueOf(c[0], c[1], c[2]) - 360 : hueOf(c[0], c[1], c[2]);  // red: 0
    olive += hue > 30;
    if (hue > worstHue) worstHue = hue, worstAt = n / 25.0;
  }
  printf("[ figures  ] backdrop's darkest thirds: %d coloured, %d past 30 deg, the most yellow %.1f deg at %.2f s\n",
         coloured, olive, worstHue, worstAt);
  EXPECT_EQ(olive, 0) << "dark amber that reads olive";
}

TEST_F(DefaultShow, BackdropPicturesAreDarkAtTheirEdges) {
  // The player repeats the backdrop's texture and filters it linearly, so its
  // outermost texels blend with the opposite side's: every picture shown
  // fades to black at its edges, and the wrap joins black to black.
  const TextureSlot& slot = textureTable.slots[0];
  seekVideoStream(slot.video, 0);
  double outerSum = 0, wholeSum = 0, outerWorst = 0, worstAt = 0;
  int pictures = 0;
  for (int32_t t = 0; t < 156000; t += 40) {
    advanceShowTo(t);
    if (!backdropShows(t / 1000.0) || t % 200 != 0) continue;
    auto at = [&](int x, int y, int k) { return double(slot.pixels[(size_t(y) * slot.width + x) * 3 + k]); };
    double outer = 0, whole = 0;
    for (int i = 0; i < slot.width; i++)
      for (int k = 0; k < 3; k++) {
        for (int edge : {0, 1, slot.width - 2, slot.width - 1}) outer += at(edge, i, k) + at(i, edge, k);
        for (int y = 0; y < slot.height; y += 16) whole += at(i, y, k);
      }
    outer /= 4.0 * slot.width * 3 * 2;
    whole /= double(slot.width) * (slot.height / 16) * 3;
    if (whole < 30) continue;  // the lit pictures
    pictures++, outerSum += outer, wholeSum += whole;
    if (outer > outerWorst) outerWorst = outer, worstAt = t / 1000.0;
  }
  printf("[ figures  ] lit backdrop pictures (%d): outer two columns and rows %.1f of 255 on average (%.1f at most, at "
         "%.2f s), the whole picture %.1f\n",
         pictures, outerSum / pictures, outerWorst, worstAt, wholeSum / pictures);
  EXPECT_LT(outerWorst, 8.0) << "a lit edge at " << worstAt << " s";
}

TEST_F(DefaultShow, NoFourSecondsOfTheBackdropAreSoft) {
  // The music never rests under the backdrop, so the picture never goes soft
  // for long: over every 4 s of it the pictures keep edges.
  const std::vector<BackdropPicture> pictures = readBackdrop();
  const double scenes[] = {28, 36, 44, 52, 60, 65.33, 76.88, 84, 110, 118, 126, 137, 148, 156};
  printf("[ figures  ] sharp edges per scene (%% of pixels):");
  for (size_t i = 0; i + 1 < std::size(scenes); i++) {
    if (scenes[i] == 84) continue;
    double sum = 0;
    const int first = pictureHolding(scenes[i]), end = pictureHolding(scenes[i + 1]);
    for (int n = first; n < end; n++) sum += pictures[size_t(n)].detail;
    printf(" %g s %.1f", scenes[i], 100 * sum / (end - first));
  }
  printf("\n");
  double softest = 1, softestAt = 0;
  for (int first = 28 * 25; first + 100 <= 156 * 25; first++) {
    if (first + 100 > 84 * 25 && first < 110 * 25) continue;
    double sum = 0;
    for (int n = first; n < first + 100; n++) sum += pictures[size_t(n)].detail;
    if (sum / 100 < softest) softest = sum / 100, softestAt = first / 25.0;
  }
  printf("[ figures  ] softest 4 s of the backdrop: %.1f %% sharp edges from %.2f s\n", 100 * softest, softestAt);
  EXPECT_GT(softest, 0.005) << "4 s of soft pictures from " << softestAt << " s";
}

TEST(DefaultMusic, PlaysThroughTheAudioLayer) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // never the machine's real device
  inSourceDir([] {
    LoadProblem problem{};
    int started = initAudio(&problem) == 0 ? playMusic("data/music.mp3", &problem) : -1;
    ASSERT_EQ(started, 0) << "the audio layer refused the music: " << problem.line << " " << problem.reason;
    const uint32_t start = musicPositionMs();
    for (int i = 0; i < 100 && musicPositionMs() < start + 200; i++) usleep(10000);
    EXPECT_GE(musicPositionMs(), start + 200) << "the music's position does not move";
    EXPECT_EQ(releaseAudio(nullptr), 0);
  });
}

class MusicFile : public testing::Test {
 protected:
  static void SetUpTestSuite() { music = measureMusic(sourceDir() + "/data/music.mp3"); }
  static MusicMeasure music;
};
MusicMeasure MusicFile::music;

TEST_F(MusicFile, RunsPastTheShowsEndAndRingsOutIntoIt) {
  ASSERT_TRUE(music.ok);
  EXPECT_GT(music.seconds, 176.0);  // the show ends by time, once the music passes 174 s
  // The closing chord is still heard as it starts to fade, dies away and is
  // still heard in the show's last half-second, so the show's end at 174 s is
  // the music's end: neither a cut nor dead air.
  const double fading = meanLoudness(music, 167.5, 168.5), halfWay = meanLoudness(music, 170.5, 171.0);
  const double ringing = meanLoudness(music, 173.0, 173.5);  // the 400 ms windows ending there
  const double after = meanLoudness(music, 174.4, 175.0);    // the windows wholly after the end
  printf("[ figures  ] loudness at 168 s %.1f LUFS, at 171 s %.1f LUFS, at 173-173.5 s %.1f LUFS, after 174 s %.1f "
         "LUFS\n",
         fading, halfWay, ringing, after);
  EXPECT_GT(fading, -32.0) << "the closing chord is heard";
  EXPECT_LT(halfWay, fading - 6) << "it fades";
  EXPECT_LT(ringing, halfWay - 6) << "it dies away";
  EXPECT_GT(ringing, -60.0) << "the chord still rings as the show ends";
  EXPECT_LT(after, -70.0) << "silence after the show's end";
}

TEST_F(MusicFile, IsMasteredToStreamingLoudness) {
  ASSERT_TRUE(music.ok);
  EXPECT_NEAR(music.integratedLufs, -14.0, 0.5);
  EXPECT_LE(music.truePeakDb, -1.0);
  EXPECT_LT(music.samplePeak, 1.0) << "clipped";
}

TEST_F(MusicFile, StaysUnderMinusOneDecibelTruePeakAsACapturesSound) {
  // vantor-capture re-encodes the music as AAC, whose peaks overshoot the MP3's.
  // (In a folder of this run's own: other runs of the tests may encode at the same time.)
  const MusicMeasure captured =
      measureMusicAsCaptured(sourceDir() + "/data/music.mp3", makeTempDir("captured-music") + "/music.aac");
  ASSERT_TRUE(captured.ok);
  printf("[ figures  ] true peak %.2f dBTP as the MP3, %.2f dBTP as a capture's AAC, %.2f LUFS\n", music.truePeakDb,
         captured.truePeakDb, captured.integratedLufs);
  EXPECT_LE(captured.truePeakDb, -1.0);
  EXPECT_NEAR(captured.integratedLufs, -14.0, 0.5);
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

// Short-term loudness (3 s) ending at t: the momentary windows (400 ms,
// every 100 ms) that tile those 3 s.
double shortTermAt(const MusicMeasure& m, double t) { return meanLoudness(m, t - 2.6, t); }

// The median short-term loudness over the 3 s windows lying inside [from, to] seconds.
double medianShortTerm(const MusicMeasure& m, double from, double to) {
  std::vector<double> values;
  for (double t = from + 3; t <= to + 1e-6; t += 0.1) values.push_back(shortTermAt(m, t));
  std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
  return values[values.size() / 2];
}

TEST_F(MusicFile, TheIntroSwellsIntoEachSlide) {
  // The black before and between the slides is never dead air, and the
  // music rises into each slide as it starts to fade in.
  ASSERT_TRUE(music.ok);
  EXPECT_GT(meanLoudness(music, 0.8, 2.5), -45.0) << "dead air before the first slide";
  for (int32_t start : slideStartsMs) {
    const double t = start / 1000.0;
    const double before = meanLoudness(music, t - 1.2, t - 0.9), into = meanLoudness(music, t - 0.1, t + 0.1);
    printf("[ figures  ] into the slide at %.1f s: %.1f LUFS a second before, %.1f as it starts\n", t, before, into);
    EXPECT_GT(into, before + 3) << "no swell into the slide at " << t << " s";
  }
}

TEST_F(MusicFile, PeaksAtTheClimax) {
  // The last run after the countdown (148 to 156 s) is the loudest stretch of
  // the show, a clear step above the groove under the backdrop before and after the flythrough.
  ASSERT_TRUE(music.ok);
  const double body = medianShortTerm(music, 46, 84), back = medianShortTerm(music, 110, 137);
  const double climax = medianShortTerm(music, 148, 156);
  double climaxLowest = 0;
  for (double t = 151; t <= 156; t += 0.1) climaxLowest = std::min(climaxLowest, shortTermAt(music, t));
  printf("[ figures  ] median short-term loudness: 46-84 s %.1f, 110-137 s %.1f, 148-156 s %.1f LUFS (lowest %.1f)\n",
         body, back, climax, climaxLowest);
  EXPECT_GT(climax, body + 1.0) << "no peak at the climax";
  EXPECT_GT(climax, back + 1.0) << "no peak at the climax";
  EXPECT_GT(climaxLowest, body + 0.5) << "the climax sags";
}

TEST_F(MusicFile, TheCountLeadsIntoTheDrop) {
  // From "1" (146 s) the music climbs for two seconds and lands on the drop
  // at 148 s (the drop's own onset is among the cues below).
  ASSERT_TRUE(music.ok);
  const double early = meanLoudness(music, 146.9, 147.2), late = meanLoudness(music, 147.5, 147.8);
  const double drop = meanLoudness(music, 148.4, 148.6);
  printf("[ figures  ] after \"1\": %.1f LUFS at 146.5-147.2 s, %.1f at 147.1-147.8 s, the drop %.1f\n", early, late,
         drop);
  EXPECT_GT(late, early + 2) << "no climb from \"1\" to the drop";
  EXPECT_GT(drop, late + 1) << "the drop lands";
}

// Pearson correlation of x[a, a + n) and x[b, b + n) (through plain pointers: the sanitizer build is unoptimised).
double correlationOf(const std::vector<float>& x, size_t a, size_t b, size_t n) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  const float *first = x.data() + a, *second = x.data() + b;
  for (size_t i = 0; i < n; i++) {
    const double u = first[i], v = second[i];
    sa += u, sb += v, saa += u * u, sbb += v * v, sab += u * v;
  }
  const double covariance = sab / n - sa / n * (sb / n), va = saa / n - sa / n * (sa / n), vb = sbb / n - sb / n * (sb / n);
  return covariance / std::sqrt(va * vb + 1e-30);
}

TEST(MusicShape, AfterTheFlythroughComesNewMaterial) {
  // The return, the countdown and the climax replay nothing: no 8 s of
  // 110 to 156 s (from any bar) has the waveform of any 8 s before it (from
  // any beat). A replayed stretch correlates above 0.95, one with the same
  // drums under new chords still about 0.8.
  const MonoMusic mono = decodeMono(sourceDir() + "/data/music.mp3");
  ASSERT_GT(mono.samples.size(), size_t(mono.rate) * 174);
  std::vector<float> x(mono.samples.size() / 4);  // a quarter of the rate keeps the waveform's shape
  for (size_t i = 0; i < x.size(); i++)
    x[i] = (mono.samples[4 * i] + mono.samples[4 * i + 1] + mono.samples[4 * i + 2] + mono.samples[4 * i + 3]) / 4;
  const double rate = mono.rate / 4.0;
  const size_t block = size_t(8 * rate);
  double worst = 0, worstAt = 0, worstAgainst = 0;
  for (double at = 110; at + 8 <= 156 + 1e-6; at += 2)
    for (double against = 0; against + 8 <= 110 + 1e-6; against += 0.5) {
      const double c = correlationOf(x, size_t(at * rate), size_t(against * rate), block);
      if (c > worst) worst = c, worstAt = at, worstAgainst = against;
    }
  printf("[ figures  ] largest waveform correlation of 8 s after the flythrough with 8 s before: %.3f (%.0f s against "
         "%.1f s)\n",
         worst, worstAt, worstAgainst);
  EXPECT_LT(worst, 0.6) << worstAt << " s replays " << worstAgainst << " s";
}

// Four second-order high-passes in a row (48 dB an octave) at `hz`.
std::vector<float> highPassed(const std::vector<float>& x, int rate, double hz) {
  const double w = 2 * M_PI * hz / rate, alpha = std::sin(w) / (2 * M_SQRT1_2), c = std::cos(w);
  const double a0 = 1 + alpha, b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = b0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  std::vector<float> y = x;
  for (int pass = 0; pass < 4; pass++) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float& v : y) {
      const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = v, y2 = y1, y1 = out;
      v = float(out);
    }
  }
  return y;
}

TEST(MusicCues, TheClosingStrikesSoftlyWithNoHighClick) {
  // The closing's bells and kicks strike softly and its highs roll off:
  // above 12 kHz no 10 ms of it peaks within 40 dB of full scale.
  const MonoMusic mono = decodeMono(sourceDir() + "/data/music.mp3");
  ASSERT_GT(mono.samples.size(), size_t(mono.rate) * 174);
  const size_t from = size_t(158 * mono.rate), to = size_t(174 * mono.rate);  // from 158 s: the filter settles
  const std::vector<float> high =
      highPassed(std::vector<float>(mono.samples.begin() + long(from), mono.samples.begin() + long(to)), mono.rate, 12000);
  const size_t frame = size_t(mono.rate / 100);
  double loudest = -200, loudestAt = 0;
  for (size_t start = size_t(3.5 * mono.rate); start + frame <= high.size(); start += frame) {  // from 161.5 s
    float peak = 0;
    for (size_t i = start; i < start + frame; i++) peak = std::max(peak, std::fabs(high[i]));
    const double db = 20 * std::log10(peak + 1e-12);
    if (db > loudest) loudest = db, loudestAt = 158 + double(start) / mono.rate;
  }
  printf("[ figures  ] closing above 12 kHz: highest 10 ms peak %.1f dBFS at %.2f s\n", loudest, loudestAt);
  EXPECT_LT(loudest, -40.0) << "a click at " << loudestAt << " s";
}

// Every change of the picture that the music marks: from the show's
// timeline the drop, the noise bursts, the flythrough and each of its camera
// cuts, its fade to black, the return, the countdown, the backdrop's end and
// the closing pictures; and the scenes of the default video backdrop.
std::vector<double> pictureCues() {
  std::vector<double> cues = {36.0, 44.0, 52.0, 60.0, 118.0, 126.0, 148.0};  // the video's own scene changes
  cues.push_back((backdropSpans[0].firstMs - 1) / 1000.0);
  for (const TimeSpan& burst : noiseBurstSpans) cues.push_back(burst.firstMs / 1000.0);
  cues.push_back(flythroughFadeInMs / 1000.0);
  for (int32_t last : flythroughShotLastMs) cues.push_back((last + 1) / 1000.0);
  cues.push_back((flythroughBlackMs - 1) / 1000.0);
  cues.push_back((backdropSpans[1].firstMs - 1) / 1000.0);
  for (const TimeSpan& overlay : lateOverlaySpans) cues.push_back((overlay.firstMs - 1) / 1000.0);
  cues.push_back((backdropSpans[1].lastMs + 1) / 1000.0);
  // A closing picture is first seen on the first frame inside its window: the
  // first frame of a 30 frames/s show, also one at 60 frames/s.
  for (const TimeSpan& flicker : flickerSpans) cues.push_back(std::ceil(flicker.firstMs * 0.03) / 30);
  return cues;
}

TEST(MusicCues, EveryPictureChangeHasItsOnsetWithinTwentyMilliseconds) {
  const MonoMusic mono = decodeMono(sourceDir() + "/data/music.mp3");
  ASSERT_GT(mono.samples.size(), size_t(mono.rate) * 174);
  const std::vector<double> cues = pictureCues();
  double worst = 0;
  for (double cue : cues) {
    // The strongest onset within a tenth of a second lies on the cue and stands out.
    const Onset onset = strongestOnsetNear(mono, cue, 0.1);
    EXPECT_NEAR(onset.seconds, cue, 0.02) << "cue " << cue << " s";
    EXPECT_GT(onset.riseDb, 3.0) << "cue " << cue << " s: a soft onset";
    worst = std::max(worst, std::fabs(onset.seconds - cue));
  }
  printf("[ figures  ] %zu cues, largest distance to their onsets %.0f ms\n", cues.size(), worst * 1000);
}

// Energy of each pitch class (0 = C) over [from, to) seconds: Goertzel
// filters on every note from A2 to C7, in quarter-second windows.
std::array<double, 12> pitchClassEnergy(const MonoMusic& music, double from, double to) {
  std::array<double, 12> energy{};
  const size_t window = size_t(music.rate / 4);
  for (size_t start = size_t(from * music.rate); start + window <= size_t(to * music.rate); start += window)
    for (int midi = 45; midi <= 96; midi++) {
      const double w = 2 * M_PI * 440 * std::pow(2, (midi - 69) / 12.0) / music.rate;
      const double coefficient = 2 * std::cos(w);
      double s1 = 0, s2 = 0;
      for (size_t i = 0; i < window; i++) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / window);
        const double s0 = music.samples[start + i] * hann + coefficient * s1 - s2;
        s2 = s1, s1 = s0;
      }
      energy[size_t(midi % 12)] += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }
  return energy;
}

TEST(MusicCues, TheClosingChordHoldsNoNoteOutsideDMajor) {
  const MonoMusic mono = decodeMono(sourceDir() + "/data/music.mp3");
  ASSERT_GT(mono.samples.size(), size_t(mono.rate) * 174);
  static const char* const names[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
  // Under the closing pictures, and in the stretch where a bell once rang an F natural.
  for (const auto& span : {std::array<double, 2>{161.5, 168.0}, std::array<double, 2>{163.0, 164.4}}) {
    const std::array<double, 12> energy = pitchClassEnergy(mono, span[0], span[1]);
    double total = 0, outside = 0;
    for (int k = 0; k < 12; k++) total += energy[size_t(k)];
    printf("[ figures  ] chroma %.1f-%.1f s:", span[0], span[1]);
    for (int k = 0; k < 12; k++) {
      printf(" %s %.1f%%", names[k], 100 * energy[size_t(k)] / total);
      if (k != 2 && k != 6 && k != 9) outside += energy[size_t(k)];
    }
    printf("\n");
    EXPECT_LT(outside / total, 0.08) << "notes outside D, F sharp and A from " << span[0] << " s";
    for (int k = 0; k < 12; k++) {
      if (k == 2 || k == 6 || k == 9) continue;
      EXPECT_LT(energy[size_t(k)], energy[6] / 4) << names[k] << " against F sharp";
    }
  }
}

TEST(MusicCues, EveryBeatUnderTheBackdropFallsInThePictureThatFlashesForIt) {
  // The backdrop flashes on the picture whose 40 ms hold the beat; the kick
  // starts inside those 40 ms, off-beats at x.5 s included.
  const MonoMusic mono = decodeMono(sourceDir() + "/data/music.mp3");
  ASSERT_GT(mono.samples.size(), size_t(mono.rate) * 174);
  int beats = 0;
  double latest = 0;
  for (double beat = 28.5; beat < 156; beat += 0.5) {
    const bool inBurst = (beat > 65.3 && beat < 67.4) || (beat > 76.8 && beat < 78.9);  // the noise sweeps' own onsets
    if (!backdropShows(beat) || inBurst) continue;
    const double picture = pictureHolding(beat) / 25.0;
    const Onset onset = strongestOnsetNear(mono, beat, 0.015);
    EXPECT_GE(onset.seconds, picture - 0.006) << "beat " << beat << " s";  // the onsets are found in 5 ms steps
    EXPECT_LT(onset.seconds, picture + 0.04) << "beat " << beat << " s";
    latest = std::max(latest, onset.seconds - picture);
    beats++;
  }
  printf("[ figures  ] %d beats: each kick starts in its picture's 40 ms, at most %.0f ms after the picture\n", beats,
         latest * 1000);
}

TEST_F(MusicFile, TheBreakdownStartsWithTheFlythroughAndTheBlackStretchesAreCarried) {
  ASSERT_TRUE(music.ok);
  const double beforeCut = meanLoudness(music, 82.5, 83.9), breakdown = meanLoudness(music, 85.5, 86.9);
  EXPECT_GT(beforeCut, breakdown + 4) << "the groove runs until the flythrough starts at 84 s";
  // Black from 107 to 110 s and from 156 to 161.5 s: the music builds through both.
  const double gap1Start = meanLoudness(music, 107.5, 108.2), gap1End = meanLoudness(music, 109.3, 109.9);
  const double gap2Start = meanLoudness(music, 157.0, 158.0), gap2End = meanLoudness(music, 160.8, 161.4);
  printf("[ figures  ] 107-110 s: %.1f to %.1f LUFS; 156-161.5 s: %.1f to %.1f LUFS\n", gap1Start, gap1End,
         gap2Start, gap2End);
  for (double level : {gap1Start, gap2Start}) EXPECT_GT(level, -30.0) << "dead air over the black";
  EXPECT_GT(gap1End, gap1Start + 3) << "a build into the return at 110 s";
  EXPECT_GT(gap2End, gap2Start + 3) << "a build into the closing pictures";
}

}  // namespace
