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
#include <libswscale/swscale.h>
}

#include "capture.h"
#include "mediawriter.h"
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
  const char* muxerOptions;
};
static const Container containers[] = {
    {".mp4", "mp4", true, {"aac", nullptr}, "movflags=+faststart"},
    {".mkv", "matroska", true, {"aac", "libmp3lame", nullptr}, nullptr},
    {".avi", "avi", false, {"libmp3lame", "mp2", "pcm_s16le", nullptr}, nullptr},
};

// Encoder settings. Threads are fixed so that the output never depends on
// the number of processors.
constexpr int encoderThreads = 2;
// veryfast: as small as "fast" on this show, four times quicker.
constexpr const char* h264Options = "preset=veryfast:crf=18";
constexpr int mpeg4Quantiser = 2;
constexpr int64_t soundBitRate = 192000;
constexpr int preferredSampleRate = 48000;
constexpr int gopSeconds = 2;

struct VideoFile {
  MediaWriter writer;
  SwsContext* toYuv;
  AVFrame* yuv;
  AVFrame* samples;
  int soundFrameSize;
  bool soundFixedFrames;  // every frame, the last included, must be full
  int64_t soundSamplesSent;
  Soundtrack track;
};

[[noreturn]] static void failEncoding(const char* what, const char* path) {
  failCapture(captureFailed, "%s: %s", path, what);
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

static void openPictureEncoder(VideoFile* v, const CaptureOptions* o) {
  VideoTrackSpec spec = {};
  spec.encoder = avcodec_find_encoder_by_name("libx264") ? "libx264" : "mpeg4";
  if (!avcodec_find_encoder_by_name(spec.encoder))
    failEncoding("neither an H.264 nor an MPEG-4 encoder is available", o->outPath);
  spec.width = o->width;
  spec.height = o->height;
  spec.fps = o->fps;
  spec.gop = gopSeconds * o->fps;
  spec.threads = encoderThreads;
  spec.bt709 = true;
  if (strcmp(spec.encoder, "libx264") == 0)
    spec.options = h264Options;
  else
    spec.qscale = mpeg4Quantiser;
  if (!addVideoTrack(&v->writer, spec)) failEncoding(v->writer.error.c_str(), o->outPath);

  v->yuv = allocVideoFrame(&v->writer);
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
  SoundTrackSpec spec = {};
  spec.encoder = codec->name;
  spec.sampleRate = chooseSampleRate(codec, demoSettings.music);
  spec.sampleFormat = -1;
  spec.channels = 2;
  spec.bitRate = codec->id != AV_CODEC_ID_PCM_S16LE ? soundBitRate : 0;
  spec.threads = 1;
  if (!addSoundTrack(&v->writer, spec)) failEncoding(v->writer.error.c_str(), o->outPath);
  const AVCodecContext* c = v->writer.sound;

  bool variable = codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
  v->soundFrameSize = soundFrameSamples(&v->writer);
  v->soundFixedFrames = !variable && !(codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
  v->samples = allocSoundFrame(&v->writer, v->soundFrameSize);

  int lead = container->recordsEncoderDelay ? 0 : c->initial_padding;
  openSoundtrack(&v->track, demoSettings.music, c->sample_rate, c->sample_fmt, c->ch_layout.nb_channels, o->fromMs,
                 lead);
}

// The container, both encoders and the file's header.
static void openVideoFile(VideoFile* v, const CaptureOptions* o) {
  const Container* container = containerOf(o->outPath);
  if (!container) failCapture(captureBadUsage, "%s: unknown video type; name the file .mp4, .mkv or .avi", o->outPath);
  // The muxer comes from the output's name; the file written (and read back
  // by the mp4 muxer's faststart pass) is the temporary one.
  if (!openMediaWriter(&v->writer, outputTempPath, container->muxer, true))
    failEncoding(v->writer.error.c_str(), o->outPath);
  openPictureEncoder(v, o);
  openSoundEncoder(v, container, o);
  if (!startMediaWriter(&v->writer, container->muxerOptions)) {
    if (!v->writer.fileOpen) failCapture(captureBadUsage, "cannot write %s", o->outPath);
    failEncoding(v->writer.error.c_str(), o->outPath);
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
  if (!writeVideoFrame(&v->writer, v->yuv)) failEncoding(v->writer.error.c_str(), o->outPath);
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
  if (!writeSoundFrame(&v->writer, v->samples)) failEncoding(v->writer.error.c_str(), path);
}

// Sound in whole encoder frames up to sample `end` of the capture.
static void sendSoundUntil(VideoFile* v, int64_t end, const char* path) {
  while (v->soundSamplesSent + v->soundFrameSize <= end) sendSoundFrame(v, v->soundFrameSize, path);
}

// The pictures' end, the sound up to `soundEnd`, then the file's end.
static void closeVideoFile(VideoFile* v, int64_t soundEnd, const char* path) {
  if (!writeVideoFrame(&v->writer, nullptr)) failEncoding(v->writer.error.c_str(), path);
  sendSoundUntil(v, soundEnd, path);
  if (soundEnd > v->soundSamplesSent) sendSoundFrame(v, (int)(soundEnd - v->soundSamplesSent), path);
  if (!finishMediaWriter(&v->writer)) failEncoding(v->writer.error.c_str(), path);
}

// What the encoder thread needs for one frame.
struct EncoderStage {
  VideoFile* video;
  const CaptureOptions* options;
  int soundRate;
};

// Picture k and the music up to the end of its frame time; on the encoder thread.
static void encodeCapturedFrame(void* context, const uint8_t* rgba, int64_t k) {
  const EncoderStage* stage = (const EncoderStage*)context;
  const CaptureOptions* o = stage->options;
  sendPicture(stage->video, rgba, k, o);
  sendSoundUntil(stage->video, (k + 1) * stage->soundRate / o->fps, o->outPath);
}

// Read-back buffers between drawing and encoding: one being encoded, one
// being filled, one spare that absorbs uneven frame times.
constexpr int pipelineDepth = 3;

// Releases the encoders, the muxer and the sound track once the file is written.
static void releaseVideoFile(VideoFile* v) {
  closeSoundtrack(&v->track);
  av_frame_free(&v->samples);
  av_frame_free(&v->yuv);
  sws_freeContext(v->toYuv);
  v->toYuv = nullptr;
  closeMediaWriter(&v->writer);
}

void captureVideoFile(const CaptureOptions* o) {
  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics would break the progress bar
  VideoFile v{};
  openVideoFile(&v, o);

  int64_t frames = captureFrameCount(o->fromMs, o->toMs, o->fps);
  int rate = v.writer.sound->sample_rate;
  double start = secondsNow();
  int64_t unseen = warmUpShow(o->fromMs, o->fps);
  double captureStart = secondsNow();
  Progress progress;
  startProgress(&progress, "capturing", frames);
  EncoderStage stage = {&v, o, rate};
  FramePipeline pipeline;
  startPipeline(&pipeline, (size_t)o->width * o->height * 4, pipelineDepth, encodeCapturedFrame, &stage);
  for (int64_t k = 0; k < frames; k++) {
    drawShowFrame(captureFrameTime(o->fromMs, k, o->fps));
    readOffscreenRgbaBottomUp(takeFreeFrame(&pipeline));
    handOverFrame(&pipeline);
    stepProgress(&progress);
  }
  finishPipeline(&pipeline);
  closeVideoFile(&v, frames * rate / o->fps, o->outPath);
  endProgress(&progress);
  keepOutputFile();

  char summary[512];
  snprintf(summary, sizeof summary, "%s: %lld frames at %dx%d, %d fps, %d to %d ms, %s and %s", o->outPath,
           (long long)frames, o->width, o->height, o->fps, o->fromMs, captureFrameTime(o->fromMs, frames - 1, o->fps),
           v.writer.video->codec->name, v.writer.sound->codec->name);
  if (unseen > 0) {
    size_t n = strlen(summary);
    snprintf(summary + n, sizeof summary - n, " (%lld earlier frames skipped by the seek in %.1f s)", (long long)unseen,
             captureStart - start);
  }
  printSummary(summary, frames, secondsNow() - captureStart);
  releaseVideoFile(&v);
}
