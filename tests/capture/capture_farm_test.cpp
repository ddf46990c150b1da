// A capture split into segments and joined: by hand (--segment, --join) and
// through scripts/capture-farm with two workers on this machine. The joined
// lossless file's decoded frames (their times and pixel digests, as FFmpeg's
// framemd5 lists them) equal those of a one-run capture.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/md5.h>
}

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture_fixture.h"
#include "support.h"

namespace {

const std::string& showDir() {
  static std::string dir = [] {
    std::string d = makeTempDir("capture-farm");
    if (!makeFixtureShow(d)) ADD_FAILURE() << "fixture show not written in " << d;
    return d;
  }();
  return dir;
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

const char* captureRange = "--from 1000 --to 2500 --fps 20 --lossless";

// Appends a line for each picture the decoder has ready: its time in the
// stream's units and the MD5 of its planes, row by row.
void takeDigests(AVCodecContext* decoder, AVFrame* frame, std::vector<std::string>* lines) {
  while (avcodec_receive_frame(decoder, frame) == 0) {
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    for (int plane = 0; plane < 3 && frame->data[plane]; plane++) {
      int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
      int bytes = plane == 0 ? frame->width : (frame->width + 1) / 2;
      for (int y = 0; y < rows; y++) av_md5_update(md5, frame->data[plane] + y * frame->linesize[plane], bytes);
    }
    uint8_t sum[16];
    av_md5_final(md5, sum);
    av_free(md5);
    char line[64];
    int n = snprintf(line, sizeof line, "%lld ", (long long)frame->best_effort_timestamp);
    for (int i = 0; i < 16; i++) n += snprintf(line + n, sizeof line - n, "%02x", sum[i]);
    lines->push_back(line);
  }
}

// One line per decoded picture: its time in the stream's units and the MD5 of
// its planes, row by row (what framemd5 prints for raw video).
std::vector<std::string> frameDigests(const std::string& path) {
  std::vector<std::string> lines;
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return lines;
  avformat_find_stream_info(input, nullptr);
  const AVCodec* codec = nullptr;
  int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  AVCodecContext* decoder = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  if (decoder) {
    avcodec_parameters_to_context(decoder, input->streams[stream]->codecpar);
    avcodec_open2(decoder, codec, nullptr);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (decoder && av_read_frame(input, packet) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0)
      takeDigests(decoder, frame, &lines);
    av_packet_unref(packet);
  }
  if (decoder) {
    avcodec_send_packet(decoder, nullptr);
    takeDigests(decoder, frame, &lines);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&input);
  return lines;
}

// The reference: the same range captured in one run.
const std::vector<std::string>& oneRunDigests() {
  static std::vector<std::string> digests = [] {
    CommandRun run = runCapture(showDir(), std::string(captureRange) + " -y --out one.mkv");
    EXPECT_EQ(run.status, 0) << run.err;
    return frameDigests(showDir() + "/one.mkv");
  }();
  return digests;
}

TEST(CaptureFarm, SegmentsJoinedByHandEqualAOneRunCapture) {
  ASSERT_EQ(oneRunDigests().size(), 31u);
  for (int k = 1; k <= 3; k++) {
    CommandRun run = runCapture(showDir(), std::string(captureRange) + " -y --segment " + std::to_string(k) +
                                               "/3 --out part" + std::to_string(k) + ".mkv");
    ASSERT_EQ(run.status, 0) << run.err;
  }
  CommandRun join = runCapture(showDir(), "-y --join joined.mkv part1.mkv part2.mkv part3.mkv");
  ASSERT_EQ(join.status, 0) << join.err;
  EXPECT_EQ(frameDigests(showDir() + "/joined.mkv"), oneRunDigests());
  MediaProbe probe = probeMedia(showDir() + "/joined.mkv");
  EXPECT_TRUE(probe.hasAudio);
  EXPECT_NEAR(probe.audioSeconds, probe.videoSeconds, 0.05);
  EXPECT_EQ(readWholeFile(showDir() + "/joined.mkv"), readWholeFile(showDir() + "/one.mkv"));

  // Segments out of order, missing or foreign are refused, and nothing is written.
  struct Case {
    const char* segments;
    const char* message;
  } cases[] = {
      {"part2.mkv part1.mkv part3.mkv", "segment 2/3 given as number 1"},
      {"part1.mkv part2.mkv", "a segment of 3, but 2 segments were given"},
      {"part1.mkv one.mkv part3.mkv", "not a segment made by vantor-capture --segment"},
      {"part1.mkv part2.mkv nothing.mkv", "nothing.mkv"},
  };
  for (const Case& c : cases) {
    CommandRun run = runCapture(showDir(), std::string("--join refused.mkv ") + c.segments);
    EXPECT_EQ(run.status, 2) << c.segments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fileExists(showDir() + "/refused.mkv"));
  }
}

TEST(CaptureFarm, TwoLocalWorkersGiveTheFramesOfAOneRunCapture) {
  const char* source = getenv("VANTOR_SOURCE_DIR");
  const char* binary = getenv("VANTOR_BINARY_DIR");
  ASSERT_TRUE(source && binary);
  std::string hosts = showDir() + "/hosts";
  FILE* f = fopen(hosts.c_str(), "w");
  ASSERT_TRUE(f);
  fputs(":\n:\n", f);
  fclose(f);
  std::string line = std::string("'") + source + "/scripts/capture-farm' --hosts hosts --segments 2 --capture '" +
                     binary + "/vantor-capture' -- " + captureRange + " --out farm.mkv -y OUTPUT";
  CommandRun run = runShellIn(showDir(), line, showDir());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(frameDigests(showDir() + "/farm.mkv"), oneRunDigests());
}

TEST(CaptureFarm, SegmentOptionsAreChecked) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--segment 3/2 --out s.mkv", "--segment needs K/N"},
      {"--segment 0/2 --out s.mkv", "--segment needs K/N"},
      {"--segment 1/2 --out s.mp4", "segments and lossless videos are Matroska files"},
      {"--lossless --out s.avi", "segments and lossless videos are Matroska files"},
      {"--segment 1/2 --at 1000 --out s.png", "--segment and --lossless are for videos"},
      {"--from 0 --to 3000 --segment 1/3 --out s.mkv", "splits at keyframes into only 2 stretches"},
      {"--join j.mkv", "--join needs the segment files"},
      {"--join j.avi a.mkv", "a joined video is written as .mkv or .mp4"},
      {"--join j.mkv --from 10 a.mkv", "--join takes only its output"},
  };
  for (const Case& c : cases) {
    CommandRun run = runCapture(showDir(), c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }
}

}  // namespace
