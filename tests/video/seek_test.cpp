// Seeking a video stream: after seekVideoStream(t) and the advance to t, the
// stream shows, byte for byte, the picture that advancing over every frame
// from 0 shows at t, with the same clock; forwards, backwards, across
// keyframes, past the end and over a gap in the file.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "runtime/framestep.h"
#include "support.h"
#include "textures/textures.h"
#include "video/video.h"
#include "videofixture.h"

namespace {

std::string clipDir;

struct ReorderedClip {
  const char* name;
  ClipSpec spec;
};
std::vector<ReorderedClip> reorderedClips() {
  ClipSpec base;
  base.pictures = 150;
  base.gop = 50;
  base.qscale = 0;
  ClipSpec h264 = base, vp9 = base, mpeg4 = base;
  h264.encoder = "libx264";
  h264.container = "mp4";
  h264.bFrames = 2;
  h264.options = "crf=12";
  vp9.encoder = "libvpx-vp9";
  vp9.container = "webm";
  vp9.options = "crf=20:b=0:cpu-used=8:lag-in-frames=16:auto-alt-ref=1";  // hidden reference pictures
  mpeg4.bFrames = 2;
  mpeg4.qscale = 2;
  return {{"h264.mp4", h264}, {"vp9.webm", vp9}, {"bframes.avi", mpeg4}};
}

class SeekClips : public testing::Environment {
 public:
  void SetUp() override {
    clipDir = makeTempDir("video-seek");
    ClipSpec keyed;
    keyed.pictures = 60;
    keyed.gop = 12;
    ASSERT_TRUE(writeClip(clipDir + "/keyed.avi", keyed));
    ClipSpec gap = keyed;
    gap.gapAt = 20;
    ASSERT_TRUE(writeClip(clipDir + "/gap.avi", gap));
    ClipSpec intra;
    intra.pictures = 10;
    ASSERT_TRUE(writeClip(clipDir + "/intra.avi", intra));
    // Long keyframe intervals with pictures decoded out of display order: in
    // an MP4 the first packets then have decoding times before 0.
    for (const ReorderedClip& clip : reorderedClips()) ASSERT_TRUE(writeClip(clipDir + "/" + clip.name, clip.spec));
  }
};
testing::Environment* const clips = testing::AddGlobalTestEnvironment(new SeekClips);

// One video slot at slot 0 on a freshly opened stream.
VideoStream* openSlot(const std::string& path) {
  static std::vector<std::string*> paths;  // streams keep their path
  paths.push_back(new std::string(path));
  resetTexturesForTests();
  resetVideoForTests();
  VideoStream* stream = new VideoStream();
  int index = allocateTextureSlot();
  EXPECT_EQ(openVideoStream(stream, paths.back()->c_str(), nullptr), 0);
  TextureSlot& slot = textureTable.slots[index];
  slot.kind = Video;
  slot.video = stream;
  slot.width = stream->codecContext->width;
  slot.height = stream->codecContext->height;
  slot.pixels = (uint8_t*)malloc((size_t)slot.width * slot.height);  // the video step frees it
  return stream;
}

void advanceTo(int32_t t) { advanceShowTo(t); }

// What the stream shows at t after frames every `stepMs` from 0: its RGB
// bytes and the clock.
struct Shown {
  std::string rgb;
  int32_t clock;
};
Shown shownNow(VideoStream* stream) {
  return {std::string((const char*)stream->rgbBuffer, (size_t)stream->rgbBufferSize), videoClockMs};
}

Shown replay(const std::string& path, int32_t t, int32_t stepMs) {
  VideoStream* stream = openSlot(path);
  for (int32_t u = 0; u < t; u += stepMs) advanceTo(u);
  advanceTo(t);
  return shownNow(stream);
}

TEST(VideoSeek, ASeekShowsWhatAFullReplayShows) {
  const int32_t times[] = {0, 39, 40, 479, 480, 520, 1000, 1999, 2400, 2399, 100, 2360, 2440, 5000, 40, 0};
  for (const char* clip : {"keyed.avi", "gap.avi", "intra.avi"}) {
    std::string path = clipDir + "/" + clip;
    std::vector<Shown> expected;
    for (int32_t t : times) expected.push_back(replay(path, t, 16));
    // One stream seeks to every time in turn, backwards too.
    VideoStream* stream = openSlot(path);
    for (size_t i = 0; i < sizeof times / sizeof times[0]; i++) {
      ASSERT_EQ(seekVideoStream(stream, times[i]), 0);
      advanceTo(times[i]);
      Shown got = shownNow(stream);
      EXPECT_EQ(got.clock, expected[i].clock) << clip << " at " << times[i];
      EXPECT_EQ(readIndexBars((const uint8_t*)got.rgb.data(), stream->codecContext->width,
                              stream->codecContext->height),
                readIndexBars((const uint8_t*)expected[i].rgb.data(), stream->codecContext->width,
                              stream->codecContext->height))
          << clip << " at " << times[i];
      EXPECT_TRUE(got.rgb == expected[i].rgb) << clip << " at " << times[i];
      // And it plays on from there as the replay does.
      advanceTo(times[i] + 40);
      Shown next = shownNow(stream);
      Shown nextExpected = replay(path, times[i] + 40, 16);
      EXPECT_TRUE(next.rgb == nextExpected.rgb) << clip << " after " << times[i];
      stream = openSlot(path);  // the replay above took the program's one clock
    }
  }
}

// A full run shows picture k at step k (demo time 40 k), from the player's
// opening or from the capture's start over (a seek before 0), and a seek to
// any time shows the very bytes the full run shows there; for pictures that
// are decoded out of display order, long keyframe intervals, and the MP4,
// WebM and AVI containers.
TEST(VideoSeek, EveryContainerPlaysOnItsOwnTimeAndSeeksAgree) {
  const int32_t times[] = {0, 40, 1960, 1999, 2000, 2040, 3960, 4000, 4040, 5000, 5960, 6400, 120};
  for (const ReorderedClip& clip : reorderedClips()) {
    std::string path = clipDir + "/" + clip.name;
    const int pictures = clip.spec.pictures;
    for (bool startedOver : {false, true}) {
      VideoStream* stream = openSlot(path);
      if (startedOver) {
        ASSERT_EQ(seekVideoStream(stream, -1), 0);
      }
      std::vector<std::string> full;
      for (int k = 0; k < pictures + 20; k++) {
        advanceTo(40 * k);
        full.push_back(shownNow(stream).rgb);
        int expected = k < pictures ? k : pictures - 1;
        ASSERT_EQ(readIndexBars(stream->rgbBuffer, stream->width, stream->height), expected)
            << clip.name << (startedOver ? " started over" : " as opened") << ", step " << k;
      }
    }
    std::vector<std::string> full;
    VideoStream* stream = openSlot(path);
    for (int k = 0; k < pictures + 20; k++) {
      advanceTo(40 * k);
      full.push_back(shownNow(stream).rgb);
    }
    stream = openSlot(path);
    for (int32_t t : times) {  // one stream, seeking forwards and back
      ASSERT_EQ(seekVideoStream(stream, t), 0);
      advanceTo(t);
      EXPECT_EQ(videoClockMs, t / 40 * 40) << clip.name << " at " << t;
      EXPECT_EQ(readIndexBars(stream->rgbBuffer, stream->width, stream->height),
                std::min(t / 40, pictures - 1)) << clip.name << " at " << t;
      EXPECT_TRUE(shownNow(stream).rgb == full[t / 40]) << clip.name << " at " << t;
      advanceTo(t + 40);
      EXPECT_TRUE(shownNow(stream).rgb == full[t / 40 + 1]) << clip.name << " after " << t;
    }
  }
}

TEST(VideoSeek, ABackwardSeekOnTheSameStreamStartsOver) {
  std::string path = clipDir + "/keyed.avi";
  Shown early = replay(path, 200, 40);
  VideoStream* stream = openSlot(path);
  for (int32_t u = 0; u <= 1500; u += 40) advanceTo(u);
  ASSERT_EQ(seekVideoStream(stream, 200), 0);
  advanceTo(200);
  EXPECT_TRUE(shownNow(stream).rgb == early.rgb);
  EXPECT_EQ(videoClockMs, early.clock);
}

}  // namespace
