// The capture's masters for editors: every container and codec it writes,
// the lossless frames that equal the stills, the PNG sequence and its WAV,
// files that do not depend on the machine, progress off a terminal, the fade
// where the sound stops, and sizes an encoder cannot take.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <string>

#include "capture_fixture.h"
#include "support.h"

namespace {

const std::string& showDir() { return fixtureShowDir("capture-masters"); }


// Names in `dir` that end in ".part" (the capture's temporaries), files and folders.
std::string leftoverTemporaries(const std::string& dir) {
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.find(".part") != std::string::npos || name.find(".png.") != std::string::npos) found += name + " ";
    }
    closedir(d);
  }
  return found;
}

// 28500 to 29500 ms: the video backdrop moves on every frame.
const char* range = " --size 64x48 --fps 25 --from 28500 --to 29500";

TEST(CaptureMasters, EachFormatHasItsCodecsAndPixelFormat) {
  struct Case {
    const char* args;
    const char* file;
    const char* video;
    const char* pixels;
    const char* audio;
  } cases[] = {
      {"--lossless", "lossless.mkv", "ffv1", "bgr0", "flac"},
      {"--lossless --acodec pcm_s16le", "pcm.mkv", "ffv1", "bgr0", "pcm_s16le"},
      {"", "prores.mov", "prores", "yuv422p10le", "pcm_s16le"},
      {"--profile 4444 --acodec pcm_s24le", "prores4444.mov", "prores", "yuv444p12le", "pcm_s24le"},
      {"--vcodec dnxhd --size 256x144", "dnxhr.mov", "dnxhd", "yuv422p", "pcm_s16le"},  // DNxHR's least height is 120
      {"--vcodec dnxhr --profile dnxhr_hqx --size 256x144", "dnxhr10.mov", "dnxhd", "yuv422p10le", "pcm_s16le"},
      {"", "vp9.webm", "vp9", "yuv420p", "opus"},
      {"--crf 30", "vp9crf.webm", "vp9", "yuv420p", "opus"},
      {"--crf 28 --preset ultrafast", "fast.mp4", "h264", "yuv420p", "aac"},
      {"--vcodec vp9 --acodec flac", "vp9.mkv", "vp9", "yuv420p", "flac"},
      {"--vcodec mpeg4", "mpeg4.avi", "mpeg4", "yuv420p", "mp3"},
  };
  for (const Case& c : cases) {
    CommandRun run = runCapture(showDir(), std::string(range) + " " + c.args + " -y --out " + c.file);
    ASSERT_EQ(run.status, 0) << c.file << ": " << run.err;
    MediaProbe probe = probeMedia(showDir() + "/" + c.file);
    ASSERT_TRUE(probe.opened) << c.file;
    EXPECT_EQ(probe.videoCodec, c.video) << c.file;
    EXPECT_EQ(probe.pixelFormat, c.pixels) << c.file;
    EXPECT_EQ(probe.audioCodec, c.audio) << c.file;
    EXPECT_EQ(probe.videoPackets, 26) << c.file;
    EXPECT_NEAR(probe.audioSeconds, 1.04, 0.06) << c.file;  // AVI counts the MP3 padding
  }
  // The same file from the same options: the new encoders are reproducible too.
  for (const char* file : {"prores.mov", "vp9.webm", "dnxhr.mov"}) {
    std::string first = readWholeFile(showDir() + "/" + file);
    ASSERT_EQ(runCapture(showDir(), std::string(range) + (file[0] == 'd' ? " --vcodec dnxhd --size 256x144" : "") +
                                         " -y --out again-" + file).status, 0);
    EXPECT_TRUE(first == readWholeFile(showDir() + "/again-" + file)) << file;
  }
}

TEST(CaptureMasters, CodecOptionsThatDoNotFitAreRefused) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--out a.mov --crf 20", "--crf is for H.264 and VP9; prores has none"},
      {"--out a.mp4 --crf 52", "--crf for h264 is 0 to 51 (got 52)"},
      {"--out a.mp4 --crf x", "--crf needs a whole number"},
      {"--out a.webm --preset fast", "--preset is x264's, for H.264; vp9 has none"},
      {"--out a.mp4 --preset quick", "--preset needs one of ultrafast"},
      {"--out a.mp4 --profile hq", "--profile is for ProRes and DNxHR; h264 has none here"},
      {"--out a.mov --profile dnxhr_hq", "--profile for prores needs one of hq, proxy"},
      {"--out a.mp4 --vcodec vp9", "a .mp4 file takes the picture codecs h264, mpeg4, not vp9"},
      {"--out a.mp4 --vcodec theora", "--vcodec theora: unknown picture codec"},
      {"--out a.mp4 --acodec flac", "a .mp4 file takes the sound codecs aac, mp3, not flac"},
      {"--out a.webm --acodec aac", "a .webm file takes the sound codecs opus, not aac"},
      {"--out a.mkv --lossless --vcodec h264", "--lossless is FFV1; it takes no --vcodec h264"},
      {"--out a.mkv --segment 1/2 --vcodec vp9", "--segment takes H.264 (the default) or --lossless pictures"},
      {"--out a.mkv --threads 0", "--threads needs a whole number from 1 to 64"},
      {"--out a.mkv --stats-period 0", "--stats-period needs seconds"},
      {"--out f%05d.png --lossless", "a PNG sequence is lossless RGB already"},
      {"--out f%05d.png --crf 3", "a PNG sequence is lossless RGB already"},
      {"--out f%05d.png --wav s.mp3", "s.mp3: the sound beside a sequence is a WAV file"},
      {"--out a.mp4 --wav s.wav", "--wav is the sound beside a PNG sequence"},
      {"--out f%s.png", "unknown video type"},
      {"--out f%05d%d.png", "unknown video type"},
      {"--at 0 --out f%03d.png", "a still or sheet is one file"},
      {"--at 0 --out s.png --title x", "--title is for sheets and videos"},
      {"--at 0 --out s.png --crf 3", "--segment and --lossless are for videos, and so are the codec options"},
  };
  for (const Case& c : cases) {
    CommandRun run = runCapture(showDir(), c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << " said: " << run.err;
  }
}

// The lossless master and the sequence hold the drawn frames themselves:
// frame k equals the still of its time, byte for byte.
TEST(CaptureMasters, LosslessFramesAndSequenceFramesEqualTheStills) {
  std::string dir = showDir();
  ASSERT_EQ(runCapture(dir, std::string(range) + " -y --lossless --out exact.mkv").status, 0);
  ASSERT_EQ(system(("mkdir -p '" + dir + "/seq'").c_str()), 0);
  CommandRun run = runCapture(dir, std::string(range) + " -y --out seq/frame%04d.png --wav seq/sound.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("26 PNG frames (seq/frame0000.png to seq/frame0025.png)"), std::string::npos) << run.err;
  for (int k : {0, 1, 13, 25}) {
    int32_t t = 28500 + k * 40;
    std::string still = "still-" + std::to_string(t) + ".png";
    ASSERT_EQ(runCapture(dir, "--at " + std::to_string(t) + " --size 64x48 --fps 25 -y --out " + still).status, 0);
    Picture expected, decoded;
    ASSERT_TRUE(readPng(dir + "/" + still, &expected));
    ASSERT_TRUE(decodePictureRgb(dir + "/exact.mkv", k, &decoded)) << k;
    EXPECT_EQ(decoded.width, 64);
    EXPECT_TRUE(decoded.rgb == expected.rgb) << "lossless frame " << k << " differs from the still at " << t;
    char name[32];
    snprintf(name, sizeof name, "/seq/frame%04d.png", k);
    EXPECT_TRUE(readWholeFile(dir + name) == readWholeFile(dir + "/" + still)) << name;
  }
  EXPECT_FALSE(fileExists(dir + "/seq/frame0026.png"));
  int rate = 0;
  std::vector<float> sound = decodeSound(dir + "/seq/sound.wav", &rate);
  EXPECT_EQ(rate, 44100);
  EXPECT_NEAR(sound.size() / (double)rate, 1.04, 0.001);
  EXPECT_EQ(leftoverTemporaries(dir + "/seq"), "");
}

// Without -y every frame name is checked before anything is drawn; with -y
// only the frames written are replaced, and files of the pattern past them
// stay (a note says so). A stopped sequence leaves nothing behind.
TEST(CaptureMasters, ASequenceReplacesOnlyItsOwnFrames) {
  std::string dir = makeTempDir("capture-sequence");
  ASSERT_TRUE(makeFixtureShow(dir));
  const char* args = " --size 32x24 --fps 10 --from 6000 --to 6400 --out f%03d.png";  // 5 frames
  ASSERT_TRUE(writeFile(dir + "/f002.png", "mine"));
  CommandRun run = runCapture(dir, args);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("f002.png: already exists; pass -y (--overwrite) to replace it"), std::string::npos) << run.err;
  EXPECT_FALSE(fileExists(dir + "/f000.png"));
  EXPECT_EQ(readWholeFile(dir + "/f002.png"), "mine");

  ASSERT_TRUE(writeFile(dir + "/f007.png", "older"));
  ASSERT_TRUE(writeFile(dir + "/f0009.png", "not of the pattern"));
  run = runCapture(dir, std::string(args) + " -y");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("note: 1 more file of this sequence (from f007.png) are left as they are"), std::string::npos)
      << run.err;
  Picture p;
  for (int k = 0; k < 5; k++) EXPECT_TRUE(readPng(dir + "/f00" + std::to_string(k) + ".png", &p)) << k;
  EXPECT_EQ(readWholeFile(dir + "/f007.png"), "older");
  EXPECT_EQ(readWholeFile(dir + "/f0009.png"), "not of the pattern");
  EXPECT_EQ(leftoverTemporaries(dir), "");

  // A long sequence stopped part-way: no frame placed, no temporary folder left.
  std::string bin = getenv("VANTOR_BINARY_DIR") ? getenv("VANTOR_BINARY_DIR") : ".";
  std::string line = "bash -c \"set -m; '" + bin + "/vantor-capture' --out s%05d.png --size 32x24 --fps 1000 "
                     "--from 0 --to 60000 OUTPUT & p=\\$!; "
                     "for i in \\$(seq 100); do ls -a | grep -q '^\\.s.*png' && break; sleep 0.1; done; "
                     "sleep 0.5; kill -TERM \\$p; wait \\$p\"";
  run = runShellIn(dir, line, dir);
  EXPECT_EQ(run.status, 143) << run.err;
  EXPECT_FALSE(fileExists(dir + "/s00000.png"));
  EXPECT_EQ(leftoverTemporaries(dir), "");
}

// Encoder threads are a fixed number, never the machine's: one core or
// all of them give the same file (the converter threads take the frames in
// another order on one core); intra codecs give it for any thread count.
TEST(CaptureMasters, TheFileDoesNotDependOnTheMachine) {
  struct Case {
    const char* prefix;  // how the tool is started
    const char* args;
    const char* file;
  } cases[] = {
      {"taskset -c 0 ", "", "cores.mp4"},
      {"", "", "cores.mp4"},
      {"taskset -c 0 ", "--threads 3", "threads.mp4"},
      {"", "--threads 3", "threads.mp4"},
      {"taskset -c 0 ", "", "cores.webm"},
      {"", "", "cores.webm"},
      {"taskset -c 0 ", "--lossless --threads 1", "intra.mkv"},
      {"", "--lossless --threads 16", "intra.mkv"},
      {"taskset -c 0 ", "--threads 1", "intra.mov"},
      {"", "--threads 16", "intra.mov"},
  };
  if (system("taskset -c 0 true 2>/dev/null") != 0) GTEST_SKIP() << "no taskset";
  std::string bin = getenv("VANTOR_BINARY_DIR") ? getenv("VANTOR_BINARY_DIR") : ".";
  std::string first[2];
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const Case& c = cases[i];
    std::string out = std::to_string(i) + "-" + c.file;
    CommandRun run = runShellIn(showDir(), std::string(c.prefix) + "'" + bin + "/vantor-capture' --size 320x240 --fps 30 "
                                "--from 65000 --to 66000 " + c.args + " -y --out " + out + " OUTPUT", showDir());
    ASSERT_EQ(run.status, 0) << c.prefix << c.args << ": " << run.err;
    first[i % 2] = readWholeFile(showDir() + "/" + out);
    if (i % 2 == 1) {
      EXPECT_TRUE(first[0] == first[1]) << c.file << " differs: " << cases[i - 1].prefix << cases[i - 1].args
                                        << " against " << c.prefix << c.args;
    }
  }
}

TEST(CaptureMasters, ProgressLinesWhenStandardErrorIsNoTerminal) {
  CommandRun run = runCapture(showDir(), "--size 64x48 --fps 1000 --from 0 --to 20000 --stats-period 0.2 -y --out progress.mkv");
  ASSERT_EQ(run.status, 0) << run.err;
  size_t lines = 0;
  for (size_t at = run.err.find("vantor-capture: capturing frame "); at != std::string::npos;
       at = run.err.find("vantor-capture: capturing frame ", at + 1)) {
    std::string line = run.err.substr(at, run.err.find('\n', at) - at);
    EXPECT_NE(line.find("/20001, demo time 00:"), std::string::npos) << line;
    EXPECT_NE(line.find(" frames/s, speed "), std::string::npos) << line;
    EXPECT_NE(line.find(" left, done at "), std::string::npos) << line;
    lines++;
  }
  EXPECT_GE(lines, 1u) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos);  // no bar off a terminal
}

// The sound fades out over its last 30 ms, wherever the capture ends:
// full level before, nothing at the last sample, in a video and a WAV.
TEST(CaptureMasters, TheSoundFadesOutAtTheEnd) {
  std::string dir = showDir();
  ASSERT_EQ(system(("mkdir -p '" + dir + "/fade'").c_str()), 0);
  struct Case {
    const char* args;
    const char* file;
  } cases[] = {
      {"--acodec pcm_s16le --out fade/end.mkv", "fade/end.mkv"},
      {"--out fade/f%02d.png --wav fade/end.wav", "fade/end.wav"},
      {"--lossless --out fade/end-flac.mkv", "fade/end-flac.mkv"},
  };
  for (const Case& c : cases) {
    CommandRun run = runCapture(dir, std::string("--size 32x24 --fps 25 --from 1000 --to 1960 -y ") + c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    int rate = 0;
    std::vector<float> sound = decodeSound(dir + "/" + c.file, &rate);
    ASSERT_EQ(rate, 44100) << c.file;
    ASSERT_EQ(sound.size(), 44100u) << c.file;  // 25 frames of 40 ms
    auto peak = [&](double fromMs, double toMs) {  // ms before the end
      float p = 0;
      for (size_t i = sound.size() - (size_t)(fromMs * 44.1); i < sound.size() - (size_t)(toMs * 44.1); i++)
        p = std::max(p, std::fabs(sound[i]));
      return p;
    };
    float full = 3000 / 32768.0f;
    EXPECT_NEAR(peak(60, 31), full, 0.002) << c.file;  // untouched before the fade
    EXPECT_LT(peak(20, 10), full * 0.8) << c.file;
    EXPECT_LT(peak(10, 0), full * 0.3) << c.file;
    EXPECT_LT(peak(1, 0), full * 0.01) << c.file;
  }
}

TEST(CaptureMasters, TheTitleNamesTheShowOnTheSheet) {
  ASSERT_EQ(runCapture(showDir(), "--sheet plain.png --size 32x24 --fps 2 -y").status, 0);
  ASSERT_EQ(runCapture(showDir(), "--sheet named.png --size 32x24 --fps 2 -y --title 'Night Drive'").status, 0);
  Picture plain, named;
  ASSERT_TRUE(readPng(showDir() + "/plain.png", &plain));
  ASSERT_TRUE(readPng(showDir() + "/named.png", &named));
  ASSERT_EQ(plain.width, named.width);
  ASSERT_EQ(plain.height, named.height);
  // The header differs; the pictures below it do not.
  int header = 0, below = 0;
  for (int y = 0; y < plain.height; y++)
    for (int x = 0; x < plain.width; x++)
      if (memcmp(plain.at(x, y), named.at(x, y), 3) != 0) (y < 16 + 34 ? header : below)++;
  EXPECT_GT(header, 50);
  EXPECT_EQ(below, 0);
}

// A size the encoder cannot take is refused at once, before the show is
// drawn, with the reason and the largest size of that shape.
TEST(CaptureMasters, ASizeTheEncoderCannotTakeIsRefusedBeforeDrawing) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--size 16384x16384 --out a.mp4",
       "16384x16384 is too large for a video: FFmpeg takes no picture whose (width + 128) x (height + 128) reaches 2^28 "
       "pixels; the largest of this shape is 16254x16254; give --size 16254x16254, or write a PNG sequence"},
      {"--size 8192x4320 --out a.avi --vcodec mpeg4",
       "MPEG-4 Part 2 pictures are below 8192 pixels a side; the largest of this shape is 8190x4318"},
      {"--size 8192x8192 --out a.mov --vcodec dnxhd", "DNxHR pictures are at most 8192 x 4320 pixels"},
      {"--size 64x48 --out a.mov --vcodec dnxhd",
       "64x48: FFmpeg's dnxhd encoder refuses this picture size or its settings (Input dimensions too small"},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    CommandRun run = runCapture(showDir(), std::string(c.args) + " --to 100");
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << " said: " << run.err;
    EXPECT_EQ(run.err.find("frames at"), std::string::npos) << c.args;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0)
        << c.args << ": refused only after drawing";
  }
}

}  // namespace
