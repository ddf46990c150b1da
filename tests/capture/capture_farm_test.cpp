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

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture_fixture.h"
#include "mediawriter.h"
#include "sshworker.h"
#include "support.h"

namespace {

const std::string& showDir() { return fixtureShowDir("capture-farm"); }


// Both ends are captured: 1500 ms at 50 ms a frame is 30 steps, hence 31 frames. The comparisons
// with the one-run capture hold because they use this same range.
const char* captureRange = "--from 1000 --to 2500 --fps 20 --lossless";

// Appends a line for each picture the decoder has ready: its time in the
// stream's units and the MD5 of its planes, row by row.
void takeDigests(AVCodecContext* decoder, AVFrame* frame, std::vector<std::string>* lines) {
  // The loop ends when the decoder wants more input, is fully drained or fails; the caller does
  // not tell these apart.
  while (avcodec_receive_frame(decoder, frame) == 0) {
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    // The sizes fit planar pictures with chroma halved both ways, rounded up: a width of 33 gives
    // 17 chroma bytes in a row. A picture with a luma plane alone stops at the first null pointer.
    for (int plane = 0; plane < 3 && frame->data[plane]; plane++) {
      int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
      int bytes = plane == 0 ? frame->width : (frame->width + 1) / 2;
      // A row is hashed for its visible bytes, not its linesize, so padding after it cannot change
      // the digest.
      for (int y = 0; y < rows; y++) av_md5_update(md5, frame->data[plane] + y * frame->linesize[plane], bytes);
    }
    uint8_t sum[16];
    av_md5_final(md5, sum);
    av_free(md5);
    // The longest line fits: 20 characters of time, a space, 32 hex digits and the ending zero
    // make 54.
    char line[64];
    int n = snprintf(line, sizeof line, "%lld ", (long long)frame->best_effort_timestamp);
    for (int i = 0; i < 16; i++) n += snprintf(line + n, sizeof line - n, "%02x", sum[i]);
    lines->push_back(line);
  }
}

// One line per decoded picture: its time in the stream's units and the MD5 of
// its planes, row by row (what framemd5 prints for raw video).
std::vector<std::string> frameDigests(const std::string& path) {
  // A file that cannot be opened or has no decodable video gives an empty list. Callers therefore
  // need to know that the reference is not empty before they compare two lists.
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
    // Packets of other streams are skipped. Pictures are taken out after each packet sent, so the
    // decoder does not fill up and refuse the next one.
    if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0)
      takeDigests(decoder, frame, &lines);
    av_packet_unref(packet);
  }
  if (decoder) {
    // A null packet puts the decoder into draining, which brings out the pictures it was still
    // holding back. Without it the last frames could be missing from the list.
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
  // The capture runs on the first call and its digests are kept, so the tests that compare against
  // it pay for it once, whichever runs first.
  static std::vector<std::string> digests = [] {
    CommandRun run = runCapture(showDir(), std::string(captureRange) + " -y --out one.mkv");
    EXPECT_EQ(run.status, 0) << run.err;
    return frameDigests(showDir() + "/one.mkv");
  }();
  return digests;
}

TEST(CaptureFarm, SegmentsJoinedByHandEqualAOneRunCapture) {
  // The count is asserted first, because two empty lists would also compare equal and prove
  // nothing.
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
  // This asks for more than equal frames: the joined container must match the one-run file byte
  // for byte, its headers, index and sound included.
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
    // The output name is used by no successful join, so finding the file afterwards can only mean
    // that a refused join wrote it.
    CommandRun run = runCapture(showDir(), std::string("--join refused.mkv ") + c.segments);
    EXPECT_EQ(run.status, 2) << c.segments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fileExists(showDir() + "/refused.mkv"));
  }
}

// The three lossless segments of captureRange, made once.
void makeSegments() {
  // The initializer of a local static runs once, so later calls return at once. The names differ
  // from the part files of the test above, which lets the tests run alone or in any order.
  static bool made = [] {
    for (int k = 1; k <= 3; k++) {
      std::string name = "seg" + std::to_string(k) + ".mkv";
      CommandRun run = runCapture(showDir(), std::string(captureRange) + " -y --segment " + std::to_string(k) +
                                                 "/3 --out " + name);
      EXPECT_EQ(run.status, 0) << run.err;
    }
    return true;
  }();
  (void)made;
}

TEST(CaptureFarm, AJoinNeverWritesOverOneOfItsSegments) {
  makeSegments();
  std::string dir = showDir();
  // The forced links replace any left from before. The symbolic link resolves to seg1.mkv, while
  // the hard link is a second name for seg3.mkv with no path leading back to it, so comparing
  // names would not be enough to catch it.
  ASSERT_EQ(system(("cd '" + dir + "' && ln -sf seg1.mkv seglink.mkv && ln -f seg3.mkv seghard.mkv").c_str()), 0);
  // Slot 0 stays empty so that the index equals the segment's number.
  std::string before[4];
  for (int k = 1; k <= 3; k++) before[k] = readWholeFile(dir + "/seg" + std::to_string(k) + ".mkv");
  // By its name, a longer way round, a link and a second name (hard link) of a segment.
  std::string outputs[] = {"seg2.mkv", "../" + dir.substr(dir.rfind('/') + 1) + "/./seg1.mkv", "seglink.mkv",
                           "seghard.mkv"};
  for (const std::string& name : outputs) {
    // The refusal must hold with -y too: leave to overwrite an output does not extend to a file
    // the join is reading.
    for (const char* yes : {"", "-y "}) {
      CommandRun run = runCapture(dir, std::string(yes) + "--join " + name + " seg1.mkv seg2.mkv seg3.mkv");
      EXPECT_EQ(run.status, 2) << name << " " << yes;
      EXPECT_NE(run.err.find("is one of the segments being joined"), std::string::npos) << name << ": " << run.err;
    }
  }
  for (int k = 1; k <= 3; k++) EXPECT_EQ(readWholeFile(dir + "/seg" + std::to_string(k) + ".mkv"), before[k]) << k;
}

// Bytes overwritten inside a segment (a bad disk, a botched copy) are found
// before the join writes anything, and the damaged frame is named.
TEST(CaptureFarm, ADamagedSegmentIsNamedAndNothingIsJoined) {
  makeSegments();
  std::string dir = showDir();
  std::string bytes = readWholeFile(dir + "/seg2.mkv");
  // The middle case starts 1000 bytes before the half and runs for 2000, so the file must be
  // longer than that. At 3001 bytes it covers 500 up to 2500.
  ASSERT_GT(bytes.size(), 3000u);
  struct Case {
    const char* what;
    size_t at, count;
    char fill;
  } cases[] = {
      {"2000 bytes in the middle", bytes.size() / 2 - 1000, 2000, 'U'},
      {"one byte in the middle", bytes.size() / 2, 1, 0},
      {"its last third cut off", bytes.size() * 2 / 3, 0, 0},
  };
  for (const Case& c : cases) {
    std::string damaged = bytes;
    // A row with count 0 and fill 0 means cutting the file at `at`; one with count 1 flips bits of
    // a single byte; any other overwrites a stretch. The exclusive or with a nonzero value is sure
    // to change the byte, which a fixed fill would not be.
    if (c.count == 0 && c.fill == 0) damaged.resize(c.at);
    else if (c.count == 1) damaged[c.at] = (char)(damaged[c.at] ^ 0x5a);
    else damaged.replace(c.at, c.count, std::string(c.count, c.fill));
    ASSERT_TRUE(writeFile(dir + "/damaged2.mkv", damaged));
    // A file left by an earlier run would look like one written by this join.
    unlink((dir + "/damagedjoin.mkv").c_str());
    CommandRun run = runCapture(dir, "--join damagedjoin.mkv seg1.mkv damaged2.mkv seg3.mkv");
    EXPECT_EQ(run.status, 2) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find("damaged2.mkv: damaged "), std::string::npos) << c.what << ": " << run.err;
    // The message goes into the test log, so a reader can judge its wording as well as the part
    // matched above.
    printf("[ message  ] %s: %s", c.what, run.err.c_str());
    EXPECT_FALSE(fileExists(dir + "/damagedjoin.mkv")) << c.what;
  }
  // The whole segments still join.
  CommandRun run = runCapture(dir, "-y --join goodjoin.mkv seg1.mkv seg2.mkv seg3.mkv");
  EXPECT_EQ(run.status, 0) << run.err;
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
  // The build's copy runs the vantor-capture beside it, and says how far it is.
  line = std::string("PATH=/usr/bin:/bin '") + binary + "/capture-farm' --hosts hosts --segments 2 -- " +
         captureRange + " --out farm2.mkv OUTPUT";
  run = runShellIn(showDir(), line, showDir());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(frameDigests(showDir() + "/farm2.mkv"), oneRunDigests());
  EXPECT_NE(run.err.find("capture-farm: 31 frames in 2 segments on the hosts of hosts"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("capture-farm: 1 of 2 segments done, "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("capture-farm: 2 of 2 segments done, "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" frames/s, 0:00 left"), std::string::npos) << run.err;
}

// A stand-in for vantor-capture that runs the real one, except for the
// segments it is told to spoil.
std::string writeCaptureStandIn(const std::string& name, const std::string& onSegment) {
  // The script matches its whole argument list against --segment and runs `onSegment` on a match.
  // Unless that exits or replaces the process, control goes on to the real tool with the arguments
  // unchanged, so calls without --segment behave as usual.
  std::string path = showDir() + "/" + name;
  writeFile(path, "#!/bin/sh\ncase \"$*\" in *--segment*) " + onSegment + " ;; esac\nexec '" +
                      std::string(getenv("VANTOR_BINARY_DIR")) + "/vantor-capture' \"$@\"\n");
  // The farm starts the script by its path, so it needs the execute permission.
  chmod(path.c_str(), 0755);
  return path;
}

// The hosts file is rewritten for each line built. TMPDIR sends the farm's job folders into `tmp`,
// which is where farmFolders looks for them afterwards.
std::string farmLine(const std::string& tmp, const std::string& capture, const std::string& options) {
  writeFile(showDir() + "/hosts", ":\n:\n");  // two workers on this machine
  return "TMPDIR='" + tmp + "' '" + std::string(getenv("VANTOR_BINARY_DIR")) +
         "/capture-farm' --hosts hosts --segments 2 --capture '" + capture + "' -- " + options;
}

// With no folder left the pattern matches nothing, ls complains on its error output and the text
// returned is empty, which is what the tests compare with.
std::string farmFolders(const std::string& tmp) {
  CommandRun run = runShellIn(tmp, "ls -d vantor-farm.* OUTPUT", makeTempDir("farm-ls"));
  return run.out;
}

TEST(CaptureFarm, WhatTheJoinRefusesIsRefusedBeforeAnythingRenders) {
  struct Case {
    const char* options;
    const char* message;
  } cases[] = {
      {"--out f.avi", "capture-farm: f.avi: the segments join into a .mkv or .mp4 file; name the file so"},
      {"--lossless --out f.mp4", "capture-farm: f.mp4: lossless segments join into a .mkv file"},
      {"--out f.mkv --fps 0", "vantor-capture: --fps needs a whole number from 1 to 1000 (got '0')"},
      {"--out no/such/f.mkv", "capture-farm: cannot write no/such/f.mkv"},
  };
  std::string tmp = makeTempDir("farm-tmp");
  std::string spoiled = writeCaptureStandIn("never.sh", "echo rendered >> '" + tmp + "/rendered'");
  for (const Case& c : cases) {
    CommandRun run = runShellIn(showDir(), farmLine(tmp, spoiled, c.options) + " OUTPUT", tmp);
    EXPECT_EQ(run.status, 2) << c.options;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.options << ": " << run.err;
    EXPECT_FALSE(fileExists(tmp + "/rendered")) << c.options;
    EXPECT_EQ(farmFolders(tmp), "") << c.options;
  }
}

TEST(CaptureFarm, AFailedSegmentIsNamedWithItsHost) {
  std::string tmp = makeTempDir("farm-tmp");
  // The inner case fails just segment 2, with status 3. Segment 1 falls through to the real tool
  // and renders, so the message has to pick out the right one of two.
  std::string spoiled = writeCaptureStandIn(
      "fails.sh", "case \"$*\" in *\"--segment 2/\"*) echo 'no GL context here' >&2; exit 3 ;; esac");
  CommandRun run =
      runShellIn(showDir(), farmLine(tmp, spoiled, std::string(captureRange) + " -y --out failed.mkv") + " OUTPUT", tmp);
  // A segment that fails while running gives 1; options refused beforehand give 2.
  EXPECT_EQ(run.status, 1);
  char host[256] = "";
  gethostname(host, sizeof host);
  EXPECT_NE(run.err.find(std::string("capture-farm: segment 2/2 failed on ") + host + " (status 3):\n"),
            std::string::npos)
      << run.err;
  // The worker's own error output is passed on, indented by two spaces under the line that names
  // the segment.
  EXPECT_NE(run.err.find("  no GL context here\n"), std::string::npos) << run.err;
  EXPECT_FALSE(fileExists(showDir() + "/failed.mkv"));
  EXPECT_EQ(farmFolders(tmp), "");
}

// Ctrl-C: status 130, the workers stopped and every job folder gone.
TEST(CaptureFarm, CtrlCStopsTheWorkersAndRemovesTheJobFolders) {
  std::string tmp = makeTempDir("farm-tmp");
  // A sleep of this test's own length, so that the count below sees no other run's.
  const std::string sleepLine = "sleep 47." + std::to_string(getpid());
  std::string slow = writeCaptureStandIn("slow.sh", "exec " + sleepLine);
  // A background job of a script starts with SIGINT ignored; a terminal's Ctrl-C reaches a foreground one.
  std::string line = "env --default-signal=INT " +
                     farmLine(tmp, slow, std::string(captureRange) + " -y --out stopped.mkv") + " OUTPUT & farm=$!; for i in $(seq 1 300); do ls '" + tmp +
                     "'/vantor-farm.*/job-*/pid >/dev/null 2>&1 && break; sleep 0.1; done; sleep 0.5;"
                     " kill -INT $farm; wait $farm";
  CommandRun run = runShellIn(showDir(), line, tmp);
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_NE(run.err.find("capture-farm: interrupted"), std::string::npos) << run.err;
  EXPECT_EQ(farmFolders(tmp), "");
  CommandRun left = runShellIn(tmp, "ps -eo args | grep -c '^" + sleepLine + "$' OUTPUT", makeTempDir("farm-ps"));
  EXPECT_EQ(left.out, "0\n");
  EXPECT_FALSE(fileExists(showDir() + "/stopped.mkv"));
}

// The farm's temporary folder may have a space in its name.
TEST(CaptureFarm, ATemporaryFolderWithASpaceInItsNameWorks) {
  std::string tmp = makeTempDir("farm tmp with spaces");
  CommandRun run = runShellIn(
      showDir(), farmLine(tmp, std::string(getenv("VANTOR_BINARY_DIR")) + "/vantor-capture",
                          std::string(captureRange) + " -y --out spaced.mkv") + " OUTPUT", tmp);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(frameDigests(showDir() + "/spaced.mkv"), oneRunDigests());
  EXPECT_EQ(farmFolders(tmp), "");
}

// The ssh worker's side: the farm's temporary folder (with spaces in its
// name) and the show's folder are empty there, so the show and the segments
// travel only by ssh and rsync.
std::string sshFarmTmp() {
  static std::string tmp = makeTempDir("farm ssh tmp");
  return tmp;
}
const SshWorker& sshWorker() { return startSshWorker({sshFarmTmp(), showDir()}); }

std::string sshFarmLine(const std::string& hostsText, const std::string& options) {
  writeFile(showDir() + "/sshhosts", hostsText);
  return "TMPDIR='" + sshFarmTmp() + "' '" + std::string(getenv("VANTOR_BINARY_DIR")) +
         "/capture-farm' --hosts sshhosts --segments 3 " + options;
}

TEST(CaptureFarm, AWorkerOverSshWithFilesOfItsOwnGivesTheFramesOfAOneRunCapture) {
  const SshWorker& worker = sshWorker();
  if (!worker.skipReason.empty()) GTEST_SKIP() << worker.skipReason;
  CommandRun run = runShellIn(
      showDir(), sshFarmLine("2/" + worker.login + "\n", std::string("-- ") + captureRange + " -y --out ssh.mkv") +
                     " OUTPUT", sshFarmTmp());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(frameDigests(showDir() + "/ssh.mkv"), oneRunDigests());
  EXPECT_NE(run.err.find("capture-farm: 31 frames in 3 segments on the hosts of sshhosts"), std::string::npos)
      << run.err;
  EXPECT_EQ(farmFolders(sshFarmTmp()), "");
}

// Before anything renders, each host is asked once for what a worker needs;
// every host that lacks something is named with what it lacks.
TEST(CaptureFarm, HostsWithoutWhatAWorkerNeedsAreNamedBeforeAnythingRenders) {
  const SshWorker& worker = sshWorker();
  if (!worker.skipReason.empty()) GTEST_SKIP() << worker.skipReason;
  // A vantor-capture that exists here (in the show's folder) but not on the worker.
  std::string standIn = writeCaptureStandIn("here-only.sh", "echo rendered >> '" + showDir() + "/rendered'");
  std::string hosts = ":\n" + worker.login + "\n4/" + worker.bareLogin + "\n" + worker.deadLogin + "\n" +
                      worker.login + "\n";
  CommandRun run = runShellIn(
      showDir(),
      sshFarmLine(hosts, "--capture '" + standIn + "' -- " + captureRange + " -y --out lacking.mkv") + " OUTPUT",
      sshFarmTmp());
  EXPECT_EQ(run.status, 2) << run.err;
  std::string expected[] = {
      "capture-farm: " + worker.login + ": missing " + standIn + "\n",
      "capture-farm: " + worker.bareLogin + ": missing rsync, perl, " + standIn + "\n",
      "capture-farm: " + worker.deadLogin + ": cannot log in by ssh without a password: ssh: connect to host",
      "capture-farm: a worker needs ssh without a password, rsync and vantor-capture (installed or built);"
      " nothing was rendered\n",
  };
  for (const std::string& line : expected) EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
  size_t first = run.err.find(worker.login + ":");
  EXPECT_EQ(run.err.find(worker.login + ":", first + 1), std::string::npos) << "asked twice:\n" << run.err;
  EXPECT_FALSE(fileExists(showDir() + "/rendered"));
  EXPECT_FALSE(fileExists(showDir() + "/lacking.mkv"));
  EXPECT_EQ(farmFolders(sshFarmTmp()), "");
}

// An H.264 backdrop in MP4 with B-frames and the encoder's long keyframe
// interval (250 pictures), each picture its own grey.
bool writeH264Backdrop(const std::string& path, int pictures) {
  MediaWriter w;
  VideoTrackSpec video = {};
  video.encoder = "libx264";
  video.width = 64;
  video.height = 48;
  video.fps = 25;
  video.options = "bf=2:crf=18";
  bool ok = openMediaWriter(&w, path.c_str(), "mp4", false) && addVideoTrack(&w, video) &&
            startMediaWriter(&w, nullptr);
  AVFrame* frame = ok ? allocVideoFrame(&w) : nullptr;
  ok = ok && frame;
  for (int p = 0; ok && p < pictures; p++) {
    ok = av_frame_make_writable(frame) >= 0;
    for (int plane = 0; ok && plane < 3; plane++)
      for (int y = 0; y < (plane ? 24 : 48); y++)
        memset(frame->data[plane] + y * frame->linesize[plane], plane ? 128 : 20 + p % 200, plane ? 32 : 64);
    frame->pts = p;
    ok = ok && writeVideoFrame(&w, frame);
  }
  ok = ok && finishMediaWriter(&w);
  av_frame_free(&frame);
  closeMediaWriter(&w);
  return ok;
}

// The digests' pictures without their times, from picture `from` on.
std::vector<std::string> picturesFrom(const std::vector<std::string>& digests, size_t from) {
  std::vector<std::string> pictures;
  for (size_t i = from; i < digests.size(); i++) pictures.push_back(digests[i].substr(digests[i].find(' ') + 1));
  return pictures;
}

// The backdrop (from 28 s) of an H.264 MP4 is the same picture at the same
// time in a capture from 0, in one that seeks (--from) and in a segment.
TEST(CaptureFarm, AnH264BackdropShowsTheSamePicturesWhereverTheCaptureStarts) {
  std::string dir = makeTempDir("capture-h264");
  ASSERT_TRUE(makeFixtureShow(dir, 40.0));
  ASSERT_TRUE(writeH264Backdrop(dir + "/data/backdrop.mp4", 850));
  std::string script = readWholeFile(dir + "/data/demo.script");
  size_t at = script.find("data/video.avi");
  ASSERT_NE(at, std::string::npos);
  ASSERT_TRUE(writeFile(dir + "/data/demo.script", script.replace(at, 14, "data/backdrop.mp4")));
  const char* range = " --fps 10 --lossless -y --segment 1/1";
  CommandRun run = runCapture(dir, std::string("--to 31000") + range + " --out full.mkv");
  ASSERT_EQ(run.status, 0) << run.err;
  run = runCapture(dir, std::string("--from 28500 --to 31000") + range + " --out from.mkv");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> full = frameDigests(dir + "/full.mkv");
  ASSERT_EQ(full.size(), 311u);
  EXPECT_EQ(picturesFrom(frameDigests(dir + "/from.mkv"), 0), picturesFrom(full, 285));
  // The second of two segments seeks to its first keyframe's time.
  run = runCapture(dir, "--to 31000 --fps 10 --lossless -y --segment 2/2 --out second.mkv");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> second = frameDigests(dir + "/second.mkv");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(picturesFrom(second, 0), picturesFrom(full, full.size() - second.size()));
}

TEST(CaptureFarm, SegmentOptionsAreChecked) {
  // K runs from 1 to N, so 0/2 and 3/2 fail just outside either end. The three-way split of 3000
  // ms fails for another reason: the range offers only two stretches that begin at a keyframe.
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
