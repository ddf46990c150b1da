/*
 * Writes the inputs the capture tests need (a demo script, PNG slides, a video, sound) and decodes
 * what the tool produces so tests can compare pixels, codecs and times. The writers encode known
 * values through MediaWriter in a fixed order: open, add a track, start, write frames, finish,
 * close. The readers go straight to libpng and FFmpeg, so they do not rely on that writer.
 * Decoding follows one pattern: send a packet, take every frame that is ready, and at the end send
 * a null packet to drain the decoder. The show folder is the one piece of state shared between
 * calls.
 */
#include "capture_fixture.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "mediawriter.h"
#include "support.h"

// Levels run from 40 to 215 in steps of 25, and the same grey returns every eight pictures.
// Picture 700 gives 700 % 8 = 4, so 40 + 4 * 25 = 140.
int fixtureVideoGrey(int picture) { return 40 + (picture % 8) * 25; }

static bool writeRgbaPng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
  return writePng(path, rgba.data(), w, h, 4);
}

static bool writeFlatPng(const std::string& path, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 8 * 8; i++) rgba.insert(rgba.end(), {r, g, b, 255});
  return writeRgbaPng(path, 8, 8, rgba);
}

// Half-transparent grey speckles from a fixed little generator.
static bool writeNoisePng(const std::string& path) {
  // The seed is fixed and the unsigned arithmetic wraps modulo 2^32, so every run writes the same
  // texture.
  std::vector<uint8_t> rgba;
  uint32_t state = 12345;
  for (int i = 0; i < 16 * 16; i++) {
    state = state * 1103515245u + 12345u;
    // The top byte is used because the low bits of a generator with a power-of-two modulus repeat
    // after very short cycles.
    uint8_t v = (uint8_t)(state >> 24);
    rgba.insert(rgba.end(), {v, v, v, 96});
  }
  return writeRgbaPng(path, 16, 16, rgba);
}

// Each step runs only while `ok` holds, and the release calls at the end run on every path. The
// chroma loops fill width / 2 by height / 2 samples, so the fill assumes even sizes.
bool writeFixtureVideo(const std::string& path, int width, int height, int pictures) {
  MediaWriter w;
  VideoTrackSpec video = {};
  video.encoder = "mpeg4";
  video.width = width;
  video.height = height;
  video.fps = 25;
  video.qscale = 2;
  bool ok = openMediaWriter(&w, path.c_str(), "avi", false) && addVideoTrack(&w, video) &&
            startMediaWriter(&w, nullptr);
  AVFrame* frame = ok ? allocVideoFrame(&w) : nullptr;
  ok = ok && frame;
  for (int p = 0; ok && p < pictures; p++) {
    // The encoder may still hold a reference to the buffer of the previous picture; this gives the
    // frame a buffer of its own before it is overwritten.
    av_frame_make_writable(frame);
    // Full-range grey in studio-range luma, no colour.
    int luma = 16 + fixtureVideoGrey(p) * 219 / 255;
    // Rows are filled one at a time because linesize can be larger than the width. Grey 140
    // becomes luma 16 + 140 * 219 / 255 = 136.
    for (int y = 0; y < height; y++) memset(frame->data[0] + y * frame->linesize[0], luma, width);
    for (int i = 1; i < 3; i++)
      for (int y = 0; y < height / 2; y++) memset(frame->data[i] + y * frame->linesize[i], 128, width / 2);
    // Timestamps count pictures, so at 25 a second picture 700 falls at 28 s.
    frame->pts = p;
    ok = writeVideoFrame(&w, frame);
  }
  ok = ok && finishMediaWriter(&w);
  av_frame_free(&frame);
  closeMediaWriter(&w);
  return ok;
}

// The script names its files relative to `dir`, as 'data/...', so the show loads only when the
// working directory is `dir` itself.
bool makeFixtureShow(const std::string& dir, double musicSeconds) {
  std::string data = dir + "/data";
  if (system(("mkdir -p '" + data + "'").c_str()) != 0) return false;
  std::ostringstream script;
  script << "set scrX = " << fixtureScrX << ";\nset scrY = " << fixtureScrY << ";\n"
         << "set music = 'data/music.wav';\n"
         << "episode 1;\n"
         << "texture backdrop = LoadAVI('data/video.avi');\n"
         << "texture slide1 = LoadPNG('data/red.png');\n"
         << "texture slide2 = LoadPNG('data/green.png');\n"
         << "texture slide3 = LoadPNG('data/blue.png');\n"
         << "texture noise = LoadPNG('data/noise.png');\n";
  // The chain stops at the first file that fails, so a false result can leave the folder partly
  // filled.
  return writeFile(data + "/demo.script", script.str()) && writeFlatPng(data + "/red.png", 255, 0, 0) &&
         writeFlatPng(data + "/green.png", 0, 255, 0) && writeFlatPng(data + "/blue.png", 0, 0, 255) &&
         writeNoisePng(data + "/noise.png") && writeFixtureVideo(data + "/video.avi") &&
         writeToneWav(data + "/music.wav", musicSeconds);
}

const std::string& fixtureShowDir(const std::string& tag) {
  // The initializer runs once per process, so only the first caller's tag has an effect.
  static std::string dir = [&] {
    std::string d = makeTempDir(tag);
    // ADD_FAILURE marks the test as failed without returning, which lets this non-void function
    // still hand back a path.
    if (!makeFixtureShow(d)) ADD_FAILURE() << "fixture show not written in " << d;
    return d;
  }();
  return dir;
}

// `args` is pasted in unquoted so that the shell splits it into separate options; only the tool's
// path is quoted here.
CommandRun runCapture(const std::string& dir, const std::string& args) {
  const char* bin = getenv("VANTOR_BINARY_DIR");
  std::string tool = std::string(bin ? bin : ".") + "/vantor-capture";
  return runShellIn(dir, "'" + tool + "' " + args + " OUTPUT", dir);
}

bool readPng(const std::string& path, Picture* picture) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format has to be set after the header is read and before PNG_IMAGE_SIZE, which computes
  // the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  picture->width = (int)image.width;
  picture->height = (int)image.height;
  // With no background given, libpng composes translucent pixels onto what the buffer already
  // holds, so the zero fill puts them over black.
  picture->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

// On failure the probe comes back with its defaults and `opened` false. Packets are only counted
// and timed, not decoded.
MediaProbe probeMedia(const std::string& path) {
  MediaProbe probe;
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return probe;
  if (avformat_find_stream_info(in, nullptr) < 0) {
    avformat_close_input(&in);
    return probe;
  }
  probe.opened = true;
  int videoIndex = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int audioIndex = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (videoIndex >= 0) {
    AVCodecParameters* p = in->streams[videoIndex]->codecpar;
    probe.videoCodec = avcodec_get_name(p->codec_id);
    const char* format = av_get_pix_fmt_name((AVPixelFormat)p->format);
    probe.pixelFormat = format ? format : "";
    probe.width = p->width;
    probe.height = p->height;
  }
  if (audioIndex >= 0) {
    probe.hasAudio = true;
    probe.audioCodec = avcodec_get_name(in->streams[audioIndex]->codecpar->codec_id);
  }
  // Containers may start every stream a little after 0 (room for the sound
  // encoder's priming samples); times count from the first picture.
  double firstPicture = 1e9, videoEnd = 0, audioEnd = 0;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(in, packet) >= 0) {
    AVStream* s = in->streams[packet->stream_index];
    int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // Each stream has its own time base, so both ends are converted to seconds before streams are
    // compared.
    double start = pts * av_q2d(s->time_base), end = (pts + packet->duration) * av_q2d(s->time_base);
    if (packet->stream_index == videoIndex) {
      probe.videoPackets++;
      // Packets arrive in decoding order, which can differ from display order, hence the minimum
      // and maximum instead of the first and last packet.
      firstPicture = std::min(firstPicture, start);
      videoEnd = std::max(videoEnd, end);
    } else if (packet->stream_index == audioIndex) {
      audioEnd = std::max(audioEnd, end);
    }
    av_packet_unref(packet);
  }
  // With 26 pictures of 40 ms and the first at 0.02 s, the last ends at 1.06 s and the length is
  // 1.04 s.
  probe.videoSeconds = videoEnd - firstPicture;
  probe.audioSeconds = audioEnd - firstPicture;
  av_packet_free(&packet);
  avformat_close_input(&in);
  return probe;
}

bool writeOnsetMp3(const std::string& path, double onsetSeconds, double seconds) {
  MediaWriter w;
  // Planar float: one of the formats libmp3lame takes.
  bool ok = openMediaWriter(&w, path.c_str(), "mp3", false) &&
            addSoundTrack(&w, SoundTrackSpec{"libmp3lame", 44100, AV_SAMPLE_FMT_FLTP, 2, 192000, 0, false}) &&
            startMediaWriter(&w, nullptr);
  int frameSize = ok ? soundFrameSamples(&w) : 0;
  AVFrame* frame = ok ? allocSoundFrame(&w, frameSize) : nullptr;
  ok = ok && frame;
  int64_t total = (int64_t)(seconds * 44100), onset = (int64_t)(onsetSeconds * 44100);
  // Only whole frames are written. One second with 1152-sample frames takes 39 frames, or 44928
  // samples, and the 828 past `total` are silent.
  for (int64_t start = 0; ok && start < total; start += frameSize) {
    av_frame_make_writable(frame);
    for (int i = 0; i < frameSize; i++) {
      int64_t n = start + i;
      // The phase comes from the absolute sample number, so the tone runs on without a click at
      // frame borders.
      float v = n >= onset && n < total ? 0.8f * (float)sin(2 * M_PI * 1000.0 * n / 44100) : 0.0f;
      for (int ch = 0; ch < 2; ch++) ((float*)frame->extended_data[ch])[i] = v;
    }
    frame->pts = start;
    ok = writeSoundFrame(&w, frame);
  }
  ok = ok && finishMediaWriter(&w);
  av_frame_free(&frame);
  closeMediaWriter(&w);
  return ok;
}

double loudOnsetSeconds(const std::string& path) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(in, nullptr);
  const AVCodec* codec = nullptr;
  int audio = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (audio < 0 || !codec) return -1;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(c, in->streams[audio]->codecpar);
  c->pkt_timebase = in->streams[audio]->time_base;  // lets the decoder drop the encoder delay
  avcodec_open2(c, codec, nullptr);
  // Every decoded sample's time and its level (the first channel).
  std::vector<std::pair<double, float>> samples;
  double firstPicture = 1e9;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // One packet can yield no frame or several, so this loops until the decoder has nothing ready.
  auto receive = [&] {
    while (avcodec_receive_frame(c, frame) == 0) {
      double t0 = frame->best_effort_timestamp * av_q2d(in->streams[audio]->time_base);
      for (int i = 0; i < frame->nb_samples; i++) {
        // Only planar float and planar 16-bit are read; other formats count as silence and end in
        // -1.
        float v = c->sample_fmt == AV_SAMPLE_FMT_FLTP ? ((float*)frame->extended_data[0])[i]
                  : c->sample_fmt == AV_SAMPLE_FMT_S16P ? ((int16_t*)frame->extended_data[0])[i] / 32768.0f
                                                         : 0.0f;
        // Sample 441 of a 44.1 kHz frame that starts at 2.0 s is stamped 2.01 s.
        samples.push_back({t0 + (double)i / frame->sample_rate, std::fabs(v)});
      }
    }
  };
  while (av_read_frame(in, packet) >= 0) {
    AVStream* s = in->streams[packet->stream_index];
    int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (packet->stream_index == video && pts != AV_NOPTS_VALUE)
      firstPicture = std::min(firstPicture, pts * av_q2d(s->time_base));
    if (packet->stream_index == audio && avcodec_send_packet(c, packet) >= 0) receive();
    av_packet_unref(packet);
  }
  avcodec_send_packet(c, nullptr);
  receive();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  avformat_close_input(&in);
  float peak = 0;
  // The threshold depends on the peak of the whole sound, which is why all samples are kept before
  // the search.
  for (auto& s : samples) peak = std::max(peak, s.second);
  // Without a video stream the time counts from 0 instead.
  if (video < 0) firstPicture = 0;
  // For a tone peaking at 0.8 the threshold is 0.4, so faint coding noise ahead of the onset is
  // passed over.
  for (auto& s : samples)
    if (peak > 0 && s.second >= peak / 2) return s.first - firstPicture;
  return -1;
}

bool decodePictureRgb(const std::string& path, int k, Picture* picture) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return false;
  avformat_find_stream_info(in, nullptr);
  const AVCodec* codec = nullptr;
  int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  AVCodecContext* c = video >= 0 && codec ? avcodec_alloc_context3(codec) : nullptr;
  bool ok = c && avcodec_parameters_to_context(c, in->streams[video]->codecpar) >= 0 && avcodec_open2(c, codec, nullptr) >= 0;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Starting at -1 makes the first decoded picture number 0. Pictures are counted as the decoder
  // returns them, in display order.
  int seen = -1;
  bool found = false;
  // `found` is tested first because another avcodec_receive_frame call would release the picture
  // just found.
  auto receive = [&] {
    while (!found && avcodec_receive_frame(c, frame) == 0)
      if (++seen == k) found = true;
  };
  while (ok && !found && av_read_frame(in, packet) >= 0) {
    if (packet->stream_index == video && avcodec_send_packet(c, packet) >= 0) receive();
    av_packet_unref(packet);
  }
  // The decoder can hold back its last pictures until it is drained, so a `k` near the end may
  // turn up only here.
  if (ok && !found) {
    avcodec_send_packet(c, nullptr);
    receive();
  }
  if (found) {
    picture->width = frame->width;
    picture->height = frame->height;
    picture->rgb.assign((size_t)frame->width * frame->height * 3, 0);
    // Source and target sizes are equal, so only the pixel format changes. From bgr0 that merely
    // reorders bytes, which lets tests compare lossless frames exactly.
    SwsContext* toRgb = sws_getContext(frame->width, frame->height, (AVPixelFormat)frame->format, frame->width,
                                       frame->height, AV_PIX_FMT_RGB24, SWS_POINT | SWS_BITEXACT, nullptr, nullptr, nullptr);
    uint8_t* planes[1] = {picture->rgb.data()};
    int strides[1] = {frame->width * 3};
    // sws_scale returns the number of rows written; anything short of the full height counts as
    // failure.
    found = toRgb && sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, planes, strides) == frame->height;
    sws_freeContext(toRgb);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  avformat_close_input(&in);
  return found;
}

std::vector<float> decodeSound(const std::string& path, int* sampleRate) {
  std::vector<float> samples;
  *sampleRate = 0;
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return samples;
  avformat_find_stream_info(in, nullptr);
  const AVCodec* codec = nullptr;
  int audio = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  AVCodecContext* c = audio >= 0 && codec ? avcodec_alloc_context3(codec) : nullptr;
  bool ok = c && avcodec_parameters_to_context(c, in->streams[audio]->codecpar) >= 0;
  // This must be set before packets are decoded, so the decoder can trim the encoder's priming
  // samples and sample counts stay exact.
  if (ok) c->pkt_timebase = in->streams[audio]->time_base;
  ok = ok && avcodec_open2(c, codec, nullptr) >= 0;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto receive = [&] {
    while (avcodec_receive_frame(c, frame) == 0) {
      *sampleRate = frame->sample_rate;
      int channels = frame->ch_layout.nb_channels;
      for (int i = 0; i < frame->nb_samples; i++) {
        float v = 0;
        // Planar formats keep the first channel in a plane of its own, while interleaved ones need
        // a step of `channels`: in stereo, sample 10 is at index 20.
        switch (frame->format) {
          case AV_SAMPLE_FMT_FLTP: v = ((float*)frame->extended_data[0])[i]; break;
          case AV_SAMPLE_FMT_FLT: v = ((float*)frame->extended_data[0])[i * channels]; break;
          // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
          case AV_SAMPLE_FMT_S16P: v = ((int16_t*)frame->extended_data[0])[i] / 32768.0f; break;
          case AV_SAMPLE_FMT_S16: v = ((int16_t*)frame->extended_data[0])[i * channels] / 32768.0f; break;
          case AV_SAMPLE_FMT_S32: v = ((int32_t*)frame->extended_data[0])[i * channels] / 2147483648.0f; break;
          case AV_SAMPLE_FMT_S32P: v = ((int32_t*)frame->extended_data[0])[i] / 2147483648.0f; break;
          // An unlisted format still adds a zero per sample, so the length stays right even though
          // the levels are lost.
          default: break;
        }
        samples.push_back(v);
      }
    }
  };
  while (ok && av_read_frame(in, packet) >= 0) {
    if (packet->stream_index == audio && avcodec_send_packet(c, packet) >= 0) receive();
    av_packet_unref(packet);
  }
  if (ok) {
    avcodec_send_packet(c, nullptr);
    receive();
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  avformat_close_input(&in);
  return samples;
}
