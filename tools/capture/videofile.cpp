// The video file: frames from the offscreen framebuffer, encoded with H.264
// (libx264) or MPEG-4 Part 2 where libx264 is missing, the music alongside
// as the sound track, muxed by the container that the file's name asks for.
// Flags for reproducible output are set throughout: the same show and options
// give the same file.
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "capture.h"
#include "script/script.h"
#include "soundtrack.h"

// Containers by file name, each with the sound encoders it takes, best first.
// A container that cannot record the sound encoder's delay (AVI) gets the
// music moved forward by that delay instead, so that it stays in step.
struct Container {
  const char* extension;
  const char* muxer;
  bool recordsEncoderDelay;
  const char* soundEncoders[4];
};
static const Container containers[] = {
    {".mp4", "mp4", true, {"aac", nullptr}},
    {".mkv", "matroska", true, {"aac", "libmp3lame", nullptr}},
    {".avi", "avi", false, {"libmp3lame", "mp2", "pcm_s16le", nullptr}},
};

// Encoder settings. Threads are fixed so that the output never depends on
// the number of processors.
constexpr int encoderThreads = 2;
constexpr const char* h264Preset = "veryfast";  // as small as "fast" on this show, four times quicker
constexpr const char* h264Crf = "18";
constexpr int mpeg4Quantiser = 2;
constexpr int64_t soundBitRate = 192000;
constexpr int preferredSampleRate = 48000;
constexpr int gopSeconds = 2;

struct VideoFile {
  AVFormatContext* muxer;
  AVCodecContext* picture;
  AVStream* pictureStream;
  AVCodecContext* sound;
  AVStream* soundStream;
  SwsContext* toYuv;
  AVFrame* yuv;
  AVFrame* samples;
  AVPacket* packet;
  int soundFrameSize;
  bool soundFixedFrames;  // every frame, the last included, must be full
  int64_t soundSamplesSent;
  Soundtrack track;
};

[[noreturn]] static void failEncoding(const char* what, const char* path) {
  fprintf(stderr, "vantor-capture: %s: %s\n", path, what);
  exit(1);
}

static const Container* containerOf(const char* path) {
  size_t n = strlen(path);
  for (const Container& c : containers) {
    size_t e = strlen(c.extension);
    if (n >= e && strcasecmp(path + n - e, c.extension) == 0) return &c;
  }
  return nullptr;
}

// The music's own sample rate when the encoder takes it, else 48000.
static int chooseSampleRate(const AVCodec* codec, const char* musicPath) {
  int musicRate = musicSampleRate(musicPath);
  if (musicRate <= 0) return preferredSampleRate;
  if (!codec->supported_samplerates) return musicRate;
  for (const int* r = codec->supported_samplerates; *r; r++)
    if (*r == musicRate) return musicRate;
  return preferredSampleRate;
}

static void addStreamOf(VideoFile* v, AVCodecContext* c, AVStream** stream) {
  *stream = avformat_new_stream(v->muxer, nullptr);
  avcodec_parameters_from_context((*stream)->codecpar, c);
  (*stream)->time_base = c->time_base;
}

static void openPictureEncoder(VideoFile* v, const CaptureOptions* o) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) failEncoding("neither an H.264 nor an MPEG-4 encoder is available", o->outPath);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = o->width;
  c->height = o->height;
  c->time_base = AVRational{1, o->fps};
  c->framerate = AVRational{o->fps, 1};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->gop_size = gopSeconds * o->fps;
  c->thread_count = encoderThreads;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  c->color_range = AVCOL_RANGE_MPEG;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  if (v->muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* settings = nullptr;
  if (codec->id == AV_CODEC_ID_H264) {
    av_dict_set(&settings, "preset", h264Preset, 0);
    av_dict_set(&settings, "crf", h264Crf, 0);
  } else {
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * mpeg4Quantiser;
  }
  int opened = avcodec_open2(c, codec, &settings);
  av_dict_free(&settings);
  if (opened < 0) failEncoding("cannot open the picture encoder", o->outPath);
  v->picture = c;
  addStreamOf(v, c, &v->pictureStream);
  v->pictureStream->avg_frame_rate = c->framerate;

  v->yuv = av_frame_alloc();
  v->yuv->format = c->pix_fmt;
  v->yuv->width = c->width;
  v->yuv->height = c->height;
  av_frame_get_buffer(v->yuv, 0);
  v->toYuv = sws_getContext(o->width, o->height, AV_PIX_FMT_RGBA, o->width, o->height, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  sws_setColorspaceDetails(v->toYuv, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709),
                           0, 0, 1 << 16, 1 << 16);
}

static void openSoundEncoder(VideoFile* v, const Container* container, const CaptureOptions* o) {
  const AVCodec* codec = nullptr;
  for (int i = 0; !codec && container->soundEncoders[i]; i++)
    codec = avcodec_find_encoder_by_name(container->soundEncoders[i]);
  if (!codec) failEncoding("no sound encoder for this container is available", o->outPath);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->sample_rate = chooseSampleRate(codec, demoSettings.music);
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&c->ch_layout, &stereo);
  if (codec->id != AV_CODEC_ID_PCM_S16LE) c->bit_rate = soundBitRate;
  c->time_base = AVRational{1, c->sample_rate};
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  if (v->muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, codec, nullptr) < 0) failEncoding("cannot open the sound encoder", o->outPath);
  v->sound = c;
  addStreamOf(v, c, &v->soundStream);

  bool variable = codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
  v->soundFrameSize = c->frame_size > 0 ? c->frame_size : 1024;
  v->soundFixedFrames = !variable && !(codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
  v->samples = av_frame_alloc();
  v->samples->format = c->sample_fmt;
  av_channel_layout_copy(&v->samples->ch_layout, &c->ch_layout);
  v->samples->sample_rate = c->sample_rate;
  v->samples->nb_samples = v->soundFrameSize;
  av_frame_get_buffer(v->samples, 0);

  int lead = container->recordsEncoderDelay ? 0 : c->initial_padding;
  openSoundtrack(&v->track, demoSettings.music, c->sample_rate, c->sample_fmt, c->ch_layout.nb_channels, o->fromMs,
                 lead);
}

// The container, both encoders and the file's header.
static void openVideoFile(VideoFile* v, const CaptureOptions* o) {
  const Container* container = containerOf(o->outPath);
  if (!container) failUsage("%s: unknown video type; name the file .mp4, .mkv or .avi", o->outPath);
  avformat_alloc_output_context2(&v->muxer, nullptr, container->muxer, o->outPath);
  if (!v->muxer) failEncoding("cannot make this container", o->outPath);
  v->muxer->flags |= AVFMT_FLAG_BITEXACT;
  v->packet = av_packet_alloc();
  openPictureEncoder(v, o);
  openSoundEncoder(v, container, o);
  if (avio_open(&v->muxer->pb, o->outPath, AVIO_FLAG_WRITE) < 0) failUsage("cannot write %s", o->outPath);
  AVDictionary* settings = nullptr;
  if (strcmp(container->muxer, "mp4") == 0) av_dict_set(&settings, "movflags", "+faststart", 0);
  int written = avformat_write_header(v->muxer, &settings);
  av_dict_free(&settings);
  if (written < 0) failEncoding("cannot write the file's header", o->outPath);
}

static void writePackets(VideoFile* v, AVCodecContext* c, AVStream* s, const char* path) {
  while (avcodec_receive_packet(c, v->packet) == 0) {
    av_packet_rescale_ts(v->packet, c->time_base, s->time_base);
    v->packet->stream_index = s->index;
    if (av_interleaved_write_frame(v->muxer, v->packet) < 0) failEncoding("write error", path);
  }
}

// One frame of the framebuffer (RGBA, bottom row first) as picture k.
static void sendPicture(VideoFile* v, const uint8_t* rgba, int64_t k, const CaptureOptions* o) {
  av_frame_make_writable(v->yuv);
  int rowBytes = o->width * 4;
  const uint8_t* top[1] = {rgba + (size_t)(o->height - 1) * rowBytes};
  const int upwards[1] = {-rowBytes};
  sws_scale(v->toYuv, top, upwards, 0, o->height, v->yuv->data, v->yuv->linesize);
  v->yuv->pts = k;
  if (avcodec_send_frame(v->picture, v->yuv) < 0) failEncoding("picture encoding failed", o->outPath);
  writePackets(v, v->picture, v->pictureStream, o->outPath);
}

static void sendSoundFrame(VideoFile* v, int count, const char* path) {
  av_frame_make_writable(v->samples);
  int size = v->soundFixedFrames ? v->soundFrameSize : count;
  v->samples->nb_samples = size;
  takeSoundtrackSamples(&v->track, v->samples->extended_data, count);
  if (count < size)
    av_samples_set_silence(v->samples->extended_data, count, size - count, v->samples->ch_layout.nb_channels,
                           (AVSampleFormat)v->samples->format);
  v->samples->pts = v->soundSamplesSent;
  v->soundSamplesSent += count;
  if (avcodec_send_frame(v->sound, v->samples) < 0) failEncoding("sound encoding failed", path);
  writePackets(v, v->sound, v->soundStream, path);
}

// Sound in whole encoder frames up to sample `end` of the capture.
static void sendSoundUntil(VideoFile* v, int64_t end, const char* path) {
  while (v->soundSamplesSent + v->soundFrameSize <= end) sendSoundFrame(v, v->soundFrameSize, path);
}

static void closeVideoFile(VideoFile* v, int64_t soundEnd, const char* path) {
  avcodec_send_frame(v->picture, nullptr);
  writePackets(v, v->picture, v->pictureStream, path);
  sendSoundUntil(v, soundEnd, path);
  if (soundEnd > v->soundSamplesSent) sendSoundFrame(v, (int)(soundEnd - v->soundSamplesSent), path);
  avcodec_send_frame(v->sound, nullptr);
  writePackets(v, v->sound, v->soundStream, path);
  if (av_write_trailer(v->muxer) < 0) failEncoding("cannot finish the file", path);
  if (avio_closep(&v->muxer->pb) < 0) failEncoding("write error", path);
  closeSoundtrack(&v->track);
}

void captureVideoFile(const CaptureOptions* o) {
  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics would break the progress bar
  VideoFile v{};
  openVideoFile(&v, o);

  int64_t frames = captureFrameCount(o->fromMs, o->toMs, o->fps);
  int rate = v.sound->sample_rate;
  double start = secondsNow();
  int64_t unseen = warmUpShow(o->fromMs, o->fps);
  double captureStart = secondsNow();
  Progress progress;
  startProgress(&progress, "capturing", frames);
  std::vector<uint8_t> rgba((size_t)o->width * o->height * 4);
  for (int64_t k = 0; k < frames; k++) {
    drawShowFrame(captureFrameTime(o->fromMs, k, o->fps));
    readOffscreenRgbaBottomUp(rgba.data());
    sendPicture(&v, rgba.data(), k, o);
    sendSoundUntil(&v, (k + 1) * rate / o->fps, o->outPath);
    stepProgress(&progress);
  }
  closeVideoFile(&v, frames * rate / o->fps, o->outPath);
  endProgress(&progress);
  keepOutputFile();

  char summary[512];
  snprintf(summary, sizeof summary, "%s: %lld frames at %dx%d, %d fps, %d to %d ms, %s and %s", o->outPath,
           (long long)frames, o->width, o->height, o->fps, o->fromMs, captureFrameTime(o->fromMs, frames - 1, o->fps),
           v.picture->codec->name, v.sound->codec->name);
  if (unseen > 0) {
    size_t n = strlen(summary);
    snprintf(summary + n, sizeof summary - n, " (%lld earlier frames drawn unseen in %.1f s)", (long long)unseen,
             captureStart - start);
  }
  printSummary(summary, frames, secondsNow() - captureStart);
}
