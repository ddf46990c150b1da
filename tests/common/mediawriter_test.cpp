// The media writer: pictures and sound in the container a file's name asks
// for, read back with FFmpeg and the sound library's decoder; the same bytes
// twice when asked for bit-exact output; failures that say why.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "mediawriter.h"
#include "soundlib/soundlib.h"
#include "support.h"

namespace {

// Both tracks last equally long, 10 / 25 = 17640 / 44100 = 0.4 s, so these constants change
// together.
constexpr int pictures = 10, fps = 25, soundRate = 44100, soundSamples = 17640;  // 0.4 s

// The size is a whole number of 16-pixel macroblocks, and writeClip's plane heights of 48 and 24
// rows depend on it.
VideoTrackSpec smallVideo() {
  VideoTrackSpec track = {};
  track.encoder = "mpeg4";
  track.width = 64;
  track.height = 48;
  track.fps = fps;
  track.qscale = 4;
  return track;
}

// Ten grey pictures and 0.4 s of a rising ramp in `path`, in blocks of the encoder's size.
bool writeClip(const std::string& path, const char* soundEncoder, bool bitExact, std::string* error) {
  // The first failing step clears ok, which skips the remaining ones, while the error copy, the
  // frees and the close at the end run either way.
  MediaWriter w;
  bool ok = openMediaWriter(&w, path.c_str(), nullptr, bitExact) && addVideoTrack(&w, smallVideo()) &&
            addSoundTrack(&w, SoundTrackSpec{soundEncoder, soundRate, -1, 2, 0, 0, false}) &&
            startMediaWriter(&w, nullptr);
  AVFrame* picture = ok ? allocVideoFrame(&w) : nullptr;
  for (int p = 0; picture && ok && p < pictures; p++) {
    // The encoder may still hold a reference to the previous picture's buffers; without this, the
    // memset could change a picture it has yet to read.
    av_frame_make_writable(picture);
    // Luma goes from 40 in picture 0 to 130 in picture 9; chroma stays at the neutral 128 and has
    // half the rows.
    for (int plane = 0; plane < 3; plane++)
      memset(picture->data[plane], plane ? 128 : 40 + 10 * p, (size_t)picture->linesize[plane] * (plane ? 24 : 48));
    picture->pts = p;
    ok = writeVideoFrame(&w, picture);
  }
  int block = ok ? soundFrameSamples(&w) : 0;
  // The last block may run past the end: with blocks of 1024, 18 of them are written, 18432
  // samples instead of 17640.
  for (int start = 0; ok && start < soundSamples; start += block) {
    AVFrame* samples = allocSoundFrame(&w, block);
    av_samples_set_silence(samples->extended_data, 0, block, 2, (AVSampleFormat)samples->format);
    samples->pts = start;
    ok = writeSoundFrame(&w, samples);
    av_frame_free(&samples);
  }
  ok = ok && finishMediaWriter(&w);
  *error = w.error;
  // Accepts the null picture left by a failed start.
  av_frame_free(&picture);
  closeMediaWriter(&w);
  return ok;
}

// Writes one clip per container and checks it through two independent readers: FFmpeg for the
// container, codecs and picture count, the sound library for the length of the sound.
TEST(MediaWriter, WritesPicturesAndSoundInTheContainerTheNameAsksFor) {
  std::string dir = makeTempDir("mediawriter");
  // The expected format is the name of FFmpeg's demuxer, which lists a whole family of containers,
  // so "matroska,webm" is right for an .mkv.
  struct Case {
    const char* name;
    const char* format;  // as FFmpeg reads it back
    const char* sound;
  } cases[] = {{"clip.avi", "avi", "pcm_s16le"}, {"clip.mkv", "matroska,webm", "pcm_s16le"},
               {"clip.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "aac"}};
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.name, error;
    ASSERT_TRUE(writeClip(path, c.sound, false, &error)) << c.name << ": " << error;
    AVFormatContext* in = nullptr;
    ASSERT_EQ(avformat_open_input(&in, path.c_str(), nullptr, nullptr), 0) << c.name;
    ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
    EXPECT_STREQ(in->iformat->name, c.format);
    int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int sound = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0) << c.name;
    ASSERT_GE(sound, 0) << c.name;
    EXPECT_EQ(in->streams[video]->codecpar->codec_id, AV_CODEC_ID_MPEG4);
    EXPECT_EQ(in->streams[video]->codecpar->width, 64);
    EXPECT_STREQ(avcodec_get_name(in->streams[sound]->codecpar->codec_id), c.sound);
    int videoPackets = 0;
    AVPacket* packet = av_packet_alloc();
    // Packets of both tracks arrive interleaved; just the video ones are counted, one for each
    // picture written, and each packet is released before the next read.
    while (av_read_frame(in, packet) >= 0) {
      if (packet->stream_index == video) videoPackets++;
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&in);
    EXPECT_EQ(videoPackets, pictures) << c.name;

    // The sound track holds the samples written (whole encoder blocks for AAC).
    SndDecoderFormat own = {0, -1, 0};
    SndDecoder* decoder = nullptr;
    ASSERT_EQ(sndDecoderCreate(nullptr, path.c_str(), &own, &decoder), SND_OK) << c.name;
    int64_t frames = 0;
    const uint8_t* const* planes = nullptr;
    int count = 0;
    while (sndDecoderNext(decoder, &planes, &count) == SND_OK) frames += count;
    sndDecoderRelease(decoder);
    // No sample may be lost, and at most one block of 1024 added: 18 whole blocks give 18432,
    // under the limit of 18664.
    EXPECT_GE(frames, soundSamples) << c.name;
    EXPECT_LE(frames, soundSamples + 1024) << c.name;
  }
}

// Matroska normally carries a random segment identifier, so two equal clips differ unless the
// bit-exact flag reaches the muxer.
TEST(MediaWriter, BitExactOutputIsTheSameFileTwice) {
  std::string dir = makeTempDir("mediawriter-exact"), error;
  ASSERT_TRUE(writeClip(dir + "/a.mkv", "pcm_s16le", true, &error)) << error;
  ASSERT_TRUE(writeClip(dir + "/b.mkv", "pcm_s16le", true, &error)) << error;
  std::string a = readWholeFile(dir + "/a.mkv");
  // Keeps two empty or stunted files from passing as equal.
  EXPECT_GT(a.size(), 1000u);
  EXPECT_EQ(a, readWholeFile(dir + "/b.mkv"));
}

// One writer serves all the cases, so closeMediaWriter must leave it ready for another open, even
// after an open that failed.
TEST(MediaWriter, EachFailureSaysWhy) {
  std::string dir = makeTempDir("mediawriter-fail");
  MediaWriter w;
  EXPECT_FALSE(openMediaWriter(&w, (dir + "/x.mp4").c_str(), "no-such-muxer", false));
  EXPECT_EQ(w.error, "cannot make this container");
  closeMediaWriter(&w);

  ASSERT_TRUE(openMediaWriter(&w, (dir + "/x.mkv").c_str(), nullptr, false));
  VideoTrackSpec unknown = smallVideo();
  unknown.encoder = "no-such-encoder";
  EXPECT_FALSE(addVideoTrack(&w, unknown));
  EXPECT_EQ(w.error, "no such video encoder");
  // No sound track was added, so the call has to fail on the missing track and not on the null
  // frame.
  EXPECT_FALSE(writeSoundFrame(&w, nullptr));
  EXPECT_EQ(w.error, "no such track");
  closeMediaWriter(&w);

  // Opening succeeds although the folder does not exist; the file is first created in
  // startMediaWriter, which is where the system's reason appears.
  ASSERT_TRUE(openMediaWriter(&w, (dir + "/missing/x.mkv").c_str(), nullptr, false));
  ASSERT_TRUE(addVideoTrack(&w, smallVideo()));
  EXPECT_FALSE(startMediaWriter(&w, nullptr));
  EXPECT_FALSE(w.fileOpen);
  EXPECT_EQ(w.error, "cannot write the file: No such file or directory");  // the system's reason
  closeMediaWriter(&w);

  ASSERT_TRUE(openMediaWriter(&w, (dir + "/ended.mkv").c_str(), nullptr, false));
  ASSERT_TRUE(addVideoTrack(&w, smallVideo()));
  ASSERT_TRUE(startMediaWriter(&w, nullptr));
  AVFrame* picture = allocVideoFrame(&w);
  picture->pts = 0;
  // A null picture ends the track: a later picture is refused, yet the file can still be finished.
  ASSERT_TRUE(writeVideoFrame(&w, nullptr));
  EXPECT_FALSE(writeVideoFrame(&w, picture));
  EXPECT_EQ(w.error, "the track has ended");
  EXPECT_TRUE(finishMediaWriter(&w));
  av_frame_free(&picture);
  closeMediaWriter(&w);
}

}  // namespace
