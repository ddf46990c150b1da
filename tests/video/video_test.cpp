// Video texture stream: opening, 40 ms pacing on the demo time, the shared
// clock and cursor, the end of the file and damaged input. Every clip is an
// MPEG-4 AVI written by videofixture.cpp whose pictures carry their index.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "common/messages.h"
#include "audio/audio.h"
#include "common/quit.h"
#include "runtime/framestep.h"
#include "support.h"
#include "textures/textures.h"
#include "video/video.h"
#include "videofixture.h"

namespace {

std::string clipDir;

std::string clipPath(const std::string& name) { return clipDir + "/" + name; }

std::string readAll(const std::string& path) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  fclose(f);
  return bytes;
}

// Overwrites every byte of video packet `n` of `path`.
bool damagePacket(const std::string& path, int n) {
  int64_t offset;
  int size;
  if (!findVideoPacket(path, n, &offset, &size)) return false;
  std::string bytes = readAll(path);
  for (int i = 0; i < size; i++) bytes[offset + i] = (char)0xFF;
  return writeFile(path, bytes);
}

// The clips every test shares, written once for the whole run.
class ClipEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    clipDir = makeTempDir("video");
    ASSERT_FALSE(clipDir.empty());
    ClipSpec plain;
    plain.pictures = 60;
    plain.gop = 12;
    ASSERT_TRUE(writeClip(clipPath("plain.avi"), plain));
    ClipSpec thirty = plain;
    thirty.fps = 30;
    ASSERT_TRUE(writeClip(clipPath("thirty.avi"), thirty));
    ClipSpec soundFirst = plain;
    soundFirst.soundFirst = true;
    ASSERT_TRUE(writeClip(clipPath("soundfirst.avi"), soundFirst));
    ClipSpec odd = plain;
    odd.width = 70;
    odd.height = 38;
    ASSERT_TRUE(writeClip(clipPath("odd.avi"), odd));
    ClipSpec gap = plain;
    gap.gapAt = 5;
    ASSERT_TRUE(writeClip(clipPath("gap.avi"), gap));
    ClipSpec shortClip;
    shortClip.pictures = 10;
    ASSERT_TRUE(writeClip(clipPath("short.avi"), shortClip));

    // Every picture stands alone, so the one after a damaged packet is whole.
    ClipSpec intra;
    intra.pictures = 30;
    ASSERT_TRUE(writeClip(clipPath("corrupt10.avi"), intra));
    ASSERT_TRUE(damagePacket(clipPath("corrupt10.avi"), 10));
    ASSERT_TRUE(writeClip(clipPath("corrupt0.avi"), intra));
    ASSERT_TRUE(damagePacket(clipPath("corrupt0.avi"), 0));
  }
};

testing::Environment* const clips = testing::AddGlobalTestEnvironment(new ClipEnvironment);

class VideoTest : public testing::Test {
 protected:
  void SetUp() override {
    resetTexturesForTests();
    resetVideoForTests();
    resetQuitForTests();
  }
  void TearDown() override { resetQuitForTests(); }

  // Opens `path` into a new video slot at the next index, as the texture
  // definition does: placeholder pixels of width x height bytes.
  int addVideoSlot(const std::string& path) {
    paths.push_back(new std::string(path));
    VideoStream* stream = new VideoStream();
    int index = allocateTextureSlot();
    EXPECT_EQ(openVideoStream(stream, paths.back()->c_str(), nullptr), 0);
    TextureSlot& slot = textureTable.slots[index];
    slot.index = index;
    slot.kind = Video;
    slot.video = stream;
    slot.width = stream->codecContext->width;
    slot.height = stream->codecContext->height;
    slot.pixels = (uint8_t*)malloc((size_t)slot.width * slot.height);
    return index;
  }

  // Sets the demo time and runs the per-frame video step, as the frame step does.
  void advanceTo(int32_t timeMs) { advanceShowTo(timeMs); }

  // Index of the picture slot `index` shows; -2 while it shows its placeholder.
  int shownPicture(int index) {
    const TextureSlot& slot = textureTable.slots[index];
    if (slot.pixels != slot.video->rgbBuffer) return -2;
    return readIndexBars(slot.pixels, slot.width, slot.height);
  }

  std::vector<std::string*> paths;  // streams keep their path; these live on
};

int countOf(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) n++;
  return n;
}

// ---- opening ---------------------------------------------------------------

TEST_F(VideoTest, OpenReportsFrameSizeAndAnExactRgbBuffer) {
  int slot = addVideoSlot(clipPath("plain.avi"));
  const VideoStream* stream = textureTable.slots[slot].video;
  EXPECT_EQ(stream->codecContext->width, 64);
  EXPECT_EQ(stream->codecContext->height, 48);
  EXPECT_EQ(stream->videoStreamIndex, 0);
  EXPECT_EQ(stream->rgbBufferSize, 64 * 48 * 3);
  EXPECT_EQ(stream->rgbPicture->linesize[0], 64 * 3);
  EXPECT_EQ(stream->rgbPicture->data[0], stream->rgbBuffer);
  EXPECT_EQ(videoClockMs, -400);  // opening takes no step
}

TEST_F(VideoTest, FilesThatCannotBePlayedEndTheProgramWithTheirOwnLine) {
  writeFile(clipPath("notes.txt"), "these are notes, not a video\n");
  writeToneWav(clipPath("tone.wav"), 0.5);
  std::string unknown = readAll(clipPath("plain.avi"));
  for (size_t at = unknown.find("FMP4"); at != std::string::npos; at = unknown.find("FMP4", at))
    unknown.replace(at, 4, "ZZZZ");
  writeFile(clipPath("unknown.avi"), unknown);
  writeFile(clipPath("stub.avi"), readAll(clipPath("plain.avi")).substr(0, 100));

  // A raw video that declares 20000 x 16 pixels and holds one short frame.
  writeFile(clipPath("wide.y4m"), "YUV4MPEG2 W20000 H16 F25:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(1000, '\x80'));
  unlink(clipPath("fifo.avi").c_str());
  ASSERT_EQ(mkfifo(clipPath("fifo.avi").c_str(), 0644), 0);
  unlink(clipPath("zero.avi").c_str());
  ASSERT_EQ(symlink("/dev/zero", clipPath("zero.avi").c_str()), 0);

  struct Case {
    std::string file;
    const char* message;
    const char* reason;  // what the "vantor: PATH: reason" line says
  } cases[] = {
      {"missing.avi", "Error! Couldn't open file %s\n", "No such file or directory"},
      {"notes.txt", "Error! Couldn't open file %s\n", "Invalid data found when processing input"},
      {"stub.avi", "Error! Couldn't open file %s\n", "Invalid data found when processing input"},
      {"tone.wav", "Error! No video streams found in %s\n", "no video stream"},
      {"unknown.avi", "Codec not found for file %s\n", "no decoder for its video (codec none, tag ZZZZ)"},
      {"wide.y4m", "Error! Can't play video file %s\n",
       "video too large: 20000 x 16 pixels (at most 16384 x 16384)"},
      {"fifo.avi", "Error! Couldn't open file %s\n", "not a regular file (a FIFO)"},
      {"zero.avi", "Error! Couldn't open file %s\n", "not a regular file (a device)"},
  };
  alarm(30);  // a FIFO waited on would hang here
  for (const Case& c : cases) {
    std::string path = clipPath(c.file);
    char expected[512];
    snprintf(expected, sizeof expected, c.message, path.c_str());
    int result = 0;
    LoadProblem problem{};
    VideoStream stream;
    std::string out = captureStdout([&] { result = openVideoStream(&stream, path.c_str(), &problem); });
    closeVideoStream(&stream);
    EXPECT_EQ(result, -2) << c.file;
    EXPECT_EQ(out, "") << c.file;  // the program says it
    EXPECT_EQ(problem.line + std::string("\n"), expected) << c.file;
    EXPECT_EQ(problem.path, path) << c.file;
    EXPECT_STREQ(problem.reason, c.reason) << c.file;
  }
  alarm(0);
}

TEST_F(VideoTest, RgbPictureThatCannotBeAllocatedFailsQuietly) {
  // 640x480 needs 921600 bytes of RGB; the allocator is capped just below.
  ClipSpec big;
  big.width = 640;
  big.height = 480;
  big.pictures = 2;
  ASSERT_TRUE(writeClip(clipPath("big.avi"), big));
  VideoStream stream;
  int result = 0;
  std::string path = clipPath("big.avi");
  av_max_alloc(640 * 480 * 3 - 1);
  std::string out = captureStdout([&] { result = openVideoStream(&stream, path.c_str(), nullptr); });
  av_max_alloc(INT_MAX);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(stream.rgbBuffer, nullptr);

  // Such a stream is never advanced: it takes no step and no clock.
  int index = allocateTextureSlot();
  textureTable.slots[index].kind = Video;
  textureTable.slots[index].video = &stream;
  advanceTo(1000);
  EXPECT_EQ(videoClockMs, -400);
  EXPECT_EQ(textureTable.slots[index].pixels, nullptr);
}

// ---- pacing ----------------------------------------------------------------

TEST_F(VideoTest, FirstAdvanceShowsTheFirstPictureAndSetsTheClock) {
  int slot = addVideoSlot(clipPath("plain.avi"));
  EXPECT_EQ(shownPicture(slot), -2);
  advanceTo(5000);
  EXPECT_EQ(videoClockMs, 5000);
  EXPECT_EQ(shownPicture(slot), 0);
  // The step records what the slot now holds: RGB rows of the stream's size.
  const TextureSlot& s = textureTable.slots[slot];
  EXPECT_EQ(s.layout, pixelsRgb);
  EXPECT_EQ(s.pixelBytes, 64 * 48 * 3);
  EXPECT_EQ(s.video->width, 64);
  EXPECT_EQ(s.video->height, 48);
  advanceTo(5000);  // same time again: nothing is due
  EXPECT_EQ(videoClockMs, 5000);
  EXPECT_EQ(shownPicture(slot), 0);
}

TEST_F(VideoTest, EachFortyMillisecondsOfDemoTimeIsOnePicture) {
  struct Case {
    const char* file;
    std::vector<int32_t> times;
    int32_t clock;
    int picture;
  } cases[] = {
      {"plain.avi", {1000, 1039}, 1000, 0},
      {"plain.avi", {1000, 1040}, 1040, 1},
      {"plain.avi", {1000, 1100}, 1080, 2},
      {"plain.avi", {1000, 1039, 1040, 1079, 1080}, 1080, 2},
      {"plain.avi", {1000, 2000}, 2000, 25},        // a one-second stall: 25 steps in a row
      {"plain.avi", {1000, 2000, 2010}, 2000, 25},
      {"thirty.avi", {1000, 2000}, 2000, 25},       // the file's own rate does not matter
      {"soundfirst.avi", {1000, 1400}, 1400, 10},   // sound packets pass undecoded
      {"odd.avi", {0, 40, 1000, 1900}, 1880, 47},
      {"gap.avi", {1000, 1400}, 1400, 10},          // an empty chunk costs no step
  };
  for (const Case& c : cases) {
    SetUp();
    int slot = addVideoSlot(clipPath(c.file));
    for (int32_t t : c.times) advanceTo(t);
    EXPECT_EQ(videoClockMs, c.clock) << c.file << " ends at " << c.times.back();
    EXPECT_EQ(shownPicture(slot), c.picture) << c.file << " ends at " << c.times.back();
  }
}

TEST_F(VideoTest, SoundBeforeVideoTakesTheVideoStream) {
  int slot = addVideoSlot(clipPath("soundfirst.avi"));
  EXPECT_EQ(textureTable.slots[slot].video->videoStreamIndex, 1);
  for (int step = 0; step < 30; step++) {
    advanceTo(step * 40);
    ASSERT_EQ(shownPicture(slot), step);
  }
}

TEST_F(VideoTest, PicturesOfAnyWidthConvertToTheRightEdge) {
  // 70 pixels: not a multiple of swscale's 16-pixel blocks.
  int slot = addVideoSlot(clipPath("odd.avi"));
  const TextureSlot& s = textureTable.slots[slot];
  EXPECT_EQ(s.video->rgbBufferSize, 70 * 38 * 3);
  for (int step = 0; step < 20; step++) {
    advanceTo(step * 40);
    ASSERT_EQ(shownPicture(slot), step);
    bool lastBarOn = step & 1;
    for (int y = 0; y < s.height; y++) {
      const uint8_t* px = s.pixels + ((size_t)y * s.width + s.width - 1) * 3;
      ASSERT_EQ(px[0] > 128, lastBarOn) << "row " << y << " picture " << step;
      ASSERT_NEAR(px[0], lastBarOn ? 255 : 0, 40) << "row " << y << " picture " << step;
    }
  }
}

TEST_F(VideoTest, DemoTimeFallingBackHoldsThePictureUntilItPassesTheClock) {
  int slot = addVideoSlot(clipPath("plain.avi"));
  advanceTo(1000);
  advanceTo(2000);
  ASSERT_EQ(shownPicture(slot), 25);
  advanceTo(2000 - 60000);  // the music started over
  EXPECT_EQ(videoClockMs, 2000);
  EXPECT_EQ(shownPicture(slot), 25);
  advanceTo(500);
  advanceTo(2039);
  EXPECT_EQ(videoClockMs, 2000);
  EXPECT_EQ(shownPicture(slot), 25);
  advanceTo(2040);
  EXPECT_EQ(videoClockMs, 2040);
  EXPECT_EQ(shownPicture(slot), 26);
}

// ---- converting what is shown, and quitting ----------------------------------

TEST_F(VideoTest, StepsDueTogetherConvertOnlyTheShownPictureAsStepByStepWould) {
  struct Case {
    const char* file;
    int32_t from, to;  // one jump, against 40 ms steps between the same times
  } cases[] = {{"plain.avi", 1000, 2000}, {"odd.avi", 0, 1900}, {"short.avi", 0, 3000}};
  for (const Case& c : cases) {
    SetUp();
    int slot = addVideoSlot(clipPath(c.file));
    advanceTo(c.from);
    advanceTo(c.to);
    const VideoStream* jumped = textureTable.slots[slot].video;
    std::string together((const char*)jumped->rgbBuffer, jumped->rgbBufferSize);
    EXPECT_EQ(jumped->pictureSerial, 2u) << c.file << ": the first picture and the last, nothing between";

    SetUp();
    slot = addVideoSlot(clipPath(c.file));
    for (int32_t t = c.from; t <= c.to; t += 40) advanceTo(t);
    advanceTo(c.to);
    const VideoStream* stepped = textureTable.slots[slot].video;
    EXPECT_EQ(std::string((const char*)stepped->rgbBuffer, stepped->rgbBufferSize), together) << c.file;
  }
}

TEST_F(VideoTest, APictureHeldPastTheEndIsNotConvertedAgain) {
  int slot = addVideoSlot(clipPath("short.avi"));
  advanceTo(0);
  advanceTo(400);  // the tenth and last picture
  ASSERT_EQ(shownPicture(slot), 9);
  uint32_t serial = textureTable.slots[slot].video->pictureSerial;
  for (int32_t t = 440; t <= 4000; t += 40) advanceTo(t);
  EXPECT_EQ(shownPicture(slot), 9);
  EXPECT_EQ(textureTable.slots[slot].video->pictureSerial, serial);
}

TEST_F(VideoTest, AskingToQuitEndsTheStepsAndTheSeekEarly) {
  int slot = addVideoSlot(clipPath("plain.avi"));
  advanceTo(1000);
  ASSERT_EQ(shownPicture(slot), 0);
  askToQuit();
  advanceTo(1000 + 60 * 40);
  EXPECT_EQ(videoClockMs, 1000) << "no step once the program is ending";
  EXPECT_EQ(shownPicture(slot), 0);
  VideoStream* stream = textureTable.slots[slot].video;
  EXPECT_EQ(seekVideoStream(stream, 2000), 0);

  // Not quitting after all (a test's own reset): the stream seeks and plays on exactly.
  resetQuitForTests();
  ASSERT_EQ(seekVideoStream(stream, 2000), 0);
  advanceTo(2000);
  EXPECT_EQ(shownPicture(slot), 50);
}

// ---- the end and damaged input ---------------------------------------------

TEST_F(VideoTest, TheLastPictureStaysAfterTheEndOfTheFile) {
  int slot = addVideoSlot(clipPath("short.avi"));
  testing::internal::CaptureStderr();
  advanceTo(0);
  advanceTo(1000);  // 25 steps over a file of 10 pictures
  EXPECT_EQ(shownPicture(slot), 9);
  EXPECT_EQ(videoClockMs, 1000);
  for (int32_t t = 1040; t <= 5000; t += 40) advanceTo(t);
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shownPicture(slot), 9);
  EXPECT_EQ(videoClockMs, 5000);
  EXPECT_EQ(countOf(errors, "Error while decoding frame\n"), 0);
}

TEST_F(VideoTest, TruncatedFilePlaysWhatItHasThenHolds) {
  int64_t offset;
  int size;
  ASSERT_TRUE(findVideoPacket(clipPath("plain.avi"), 30, &offset, &size));
  writeFile(clipPath("cut.avi"), readAll(clipPath("plain.avi")).substr(0, offset + size / 2));
  int slot = addVideoSlot(clipPath("cut.avi"));
  for (int step = 0; step < 30; step++) {
    advanceTo(step * 40);
    ASSERT_EQ(shownPicture(slot), step);
  }
  advanceTo(3000);
  int last = shownPicture(slot);
  EXPECT_TRUE(last == 29 || last == 30) << last;  // the cut picture may be given in part
  advanceTo(6000);
  EXPECT_EQ(shownPicture(slot), last);
}

TEST_F(VideoTest, RejectedPacketIsReportedOnceAndSkipped) {
  int slot = addVideoSlot(clipPath("corrupt10.avi"));
  std::vector<int> shown;
  testing::internal::CaptureStderr();
  for (int step = 0; step < 40; step++) {
    advanceTo(step * 40);
    shown.push_back(shownPicture(slot));
  }
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(countOf(errors, "Error while decoding frame\n"), 1);
  std::vector<int> expected;
  for (int step = 0; step < 40; step++)
    expected.push_back(step < 10 ? step : step == 10 ? 9 : step < 30 ? step : 29);
  EXPECT_EQ(shown, expected);
}

TEST_F(VideoTest, NothingIsConvertedBeforeTheFirstPicture) {
  int slot = addVideoSlot(clipPath("corrupt0.avi"));
  testing::internal::CaptureStderr();
  advanceTo(100);
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(countOf(errors, "Error while decoding frame\n"), 1);
  EXPECT_EQ(videoClockMs, 100);
  EXPECT_EQ(shownPicture(slot), -2);  // still the placeholder
  advanceTo(140);
  EXPECT_EQ(shownPicture(slot), 1);
}

// ---- one clock for the program ---------------------------------------------

TEST_F(VideoTest, OnlyTheFirstVideoSlotInTableOrderPlays) {
  advanceTo(1000);  // an empty table: nothing to do
  EXPECT_EQ(videoClockMs, -400);

  int picture = allocateTextureSlot();  // slot 0 is a picture, passed over
  textureTable.slots[picture].kind = Image;
  int first = addVideoSlot(clipPath("plain.avi"));
  int second = addVideoSlot(clipPath("thirty.avi"));
  uint8_t* placeholder = textureTable.slots[second].pixels;
  for (int step = 0; step < 20; step++) advanceTo(1000 + step * 40);
  advanceTo(2000);
  EXPECT_EQ(shownPicture(first), 25);
  EXPECT_EQ(textureTable.slots[second].pixels, placeholder);
  EXPECT_EQ(textureTable.slots[second].video->decodedPicture->data[0], nullptr);
}

}  // namespace
