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
#include <libswscale/swscale.h>
}

#include "capture.h"
#include "common/regularfile.h"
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
// FFV1 for --lossless: sliced, so that both threads code one picture.
constexpr const char* ffv1Options = "level=3:slices=4";
// The tags of a segment: "K/N FIRST END" (its frames of the capture, END
// excluded), and "FROM TO FPS" of the whole capture. The container counts
// a file's times from its own start, so the frame numbers travel as tags.
constexpr const char* segmentTag = "VANTOR_SEGMENT";
constexpr const char* captureTag = "VANTOR_CAPTURE";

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

// Frames between keyframes: FFV1 codes every picture on its own.
static int keyframeInterval(const CaptureOptions* o) { return o->lossless ? 1 : gopSeconds * o->fps; }

static void openPictureEncoder(VideoFile* v, const CaptureOptions* o) {
  VideoTrackSpec spec = {};
  if (o->lossless) {
    spec.encoder = "ffv1";
    if (!avcodec_find_encoder_by_name(spec.encoder)) failEncoding("the FFV1 encoder is not available", o->outPath);
  } else {
    spec.encoder = avcodec_find_encoder_by_name("libx264") ? "libx264" : "mpeg4";
    if (!avcodec_find_encoder_by_name(spec.encoder))
      failEncoding("neither an H.264 nor an MPEG-4 encoder is available", o->outPath);
  }
  spec.width = o->width;
  spec.height = o->height;
  spec.fps = o->fps;
  spec.gop = keyframeInterval(o);
  spec.threads = encoderThreads;
  spec.bt709 = true;
  // A segment's pictures come in display order, so that a join can put
  // segments end to end without reordering.
  spec.noBFrames = o->segment > 0;
  if (o->lossless)
    spec.options = ffv1Options;
  else if (strcmp(spec.encoder, "libx264") == 0)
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

// The capture a segment belongs to, in the file's tags, for the join.
static void tagSegment(AVFormatContext* muxer, const CaptureOptions* o, int64_t first, int64_t end) {
  char text[64];
  snprintf(text, sizeof text, "%d/%d %lld %lld", o->segment, o->segmentCount, (long long)first, (long long)end);
  av_dict_set(&muxer->metadata, segmentTag, text, 0);
  snprintf(text, sizeof text, "%d %d %d", o->fromMs, o->toMs, o->fps);
  av_dict_set(&muxer->metadata, captureTag, text, 0);
}

// The container, both encoders (a segment has no sound) and the file's
// header; a segment's tags name its frames [first, end).
static void openVideoFile(VideoFile* v, const CaptureOptions* o, int64_t first, int64_t end) {
  const Container* container = containerOf(o->outPath);
  if (!container) failCapture(captureBadUsage, "%s: unknown video type; name the file .mp4, .mkv or .avi", o->outPath);
  // The muxer comes from the output's name; the file written (and read back
  // by the mp4 muxer's faststart pass) is the temporary one.
  if (!openMediaWriter(&v->writer, outputTempPath, container->muxer, true))
    failEncoding(v->writer.error.c_str(), o->outPath);
  openPictureEncoder(v, o);
  if (o->segment)
    tagSegment(v->writer.muxer, o, first, end);
  else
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

// The pictures' end, the sound up to `soundEnd`, then the file's end (a
// joined file has no picture encoder, a segment no sound).
static void closeVideoFile(VideoFile* v, int64_t soundEnd, const char* path) {
  if (v->writer.video && !writeVideoFrame(&v->writer, nullptr)) failEncoding(v->writer.error.c_str(), path);
  if (v->writer.sound) {
    sendSoundUntil(v, soundEnd, path);
    if (soundEnd > v->soundSamplesSent) sendSoundFrame(v, (int)(soundEnd - v->soundSamplesSent), path);
  }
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
  if (stage->video->writer.sound) sendSoundUntil(stage->video, (k + 1) * stage->soundRate / o->fps, o->outPath);
}

// A segment draws the capture's frames before its own unseen, as a one-run
// capture draws them, so that its first frame shows the same state.
static int64_t drawUnseenFrames(const CaptureOptions* o, int64_t count) {
  if (count == 0) return 0;
  setFrameKept(false);
  for (int64_t k = 0; k < count; k++) drawShowFrame(captureFrameTime(o->fromMs, k, o->fps));
  setFrameKept(true);
  return count;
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
  int64_t first = 0, frames = captureFrameCount(o->fromMs, o->toMs, o->fps);
  if (o->segment) {
    // An empty segment would make a file with no pictures, which Matroska
    // cannot describe: every segment gets at least one stretch.
    int64_t stretches = (frames + keyframeInterval(o) - 1) / keyframeInterval(o);
    if (stretches < o->segmentCount)
      failCapture(captureBadUsage, "--segment %d/%d: the capture splits at keyframes into only %lld stretches; "
                  "use at most %lld segments%s", o->segment, o->segmentCount, (long long)stretches,
                  (long long)stretches, o->lossless ? "" : " (or --lossless, which splits at every frame)");
    segmentFrameRange(frames, keyframeInterval(o), o->segment, o->segmentCount, &first, &frames);
  }
  VideoFile v{};
  openVideoFile(&v, o, first, frames);

  int rate = v.writer.sound ? v.writer.sound->sample_rate : 0;
  double start = secondsNow();
  int64_t unseen = warmUpShow(o->fromMs, o->fps);
  int64_t drawnUnseen = drawUnseenFrames(o, first);
  double captureStart = secondsNow();
  Progress progress;
  startProgress(&progress, "capturing", frames - first);
  EncoderStage stage = {&v, o, rate};
  FramePipeline pipeline;
  startPipeline(&pipeline, (size_t)o->width * o->height * 4, pipelineDepth, encodeCapturedFrame, &stage);
  for (int64_t k = first; k < frames; k++) {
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
           (long long)(frames - first), o->width, o->height, o->fps, captureFrameTime(o->fromMs, first, o->fps),
           captureFrameTime(o->fromMs, frames - 1, o->fps), v.writer.video->codec->name,
           v.writer.sound ? v.writer.sound->codec->name : "no sound (a segment)");
  if (unseen > 0 || drawnUnseen > 0) {
    size_t n = strlen(summary);
    snprintf(summary + n, sizeof summary - n, " (%lld earlier frames skipped by the seek", (long long)unseen);
    n = strlen(summary);
    if (drawnUnseen > 0)
      snprintf(summary + n, sizeof summary - n, ", %lld of the capture's drawn unseen", (long long)drawnUnseen);
    n = strlen(summary);
    snprintf(summary + n, sizeof summary - n, " in %.1f s)", captureStart - start);
  }
  printSummary(summary, frames - first, secondsNow() - captureStart);
  releaseVideoFile(&v);
}

// ---- joining segments -----------------------------------------------------

// One segment file open for reading, and the capture its tags name.
struct SegmentInput {
  AVFormatContext* input;
  int stream;  // its picture stream
  int32_t k, n;
  long long first, end;  // its frames of the capture, end excluded
  int32_t fromMs, toMs, fps;
};

// Opens a segment and reads its tags; an unusable file is fatal (status 2).
static void openSegment(const char* path, SegmentInput* s) {
  if (const char* problem = regularFileProblem(path)) failCapture(captureBadUsage, "%s: %s", path, problem);
  s->input = nullptr;
  std::string asFile = std::string("file:") + path;  // "pipe:0" is a file's name here, not stdin
  if (avformat_open_input(&s->input, asFile.c_str(), nullptr, nullptr) < 0)
    failCapture(captureBadUsage, "%s: not a video file", path);
  if (avformat_find_stream_info(s->input, nullptr) < 0) failCapture(captureBadUsage, "%s: not a video file", path);
  s->stream = av_find_best_stream(s->input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVDictionaryEntry* segment = av_dict_get(s->input->metadata, segmentTag, nullptr, 0);
  const AVDictionaryEntry* capture = av_dict_get(s->input->metadata, captureTag, nullptr, 0);
  if (s->stream < 0 || !segment || !capture || sscanf(segment->value, "%d/%d %lld %lld", &s->k, &s->n, &s->first, &s->end) != 4 ||
      sscanf(capture->value, "%d %d %d", &s->fromMs, &s->toMs, &s->fps) != 3 || s->fps < 1 ||
      s->fps > maxCaptureFps || s->fromMs < 0 || s->fromMs > s->toMs)
    failCapture(captureBadUsage, "%s: not a segment made by vantor-capture --segment", path);
}

// Segment i of the join must be part i + 1 of the same capture as the first.
static void checkSegment(const SegmentInput* s, const SegmentInput* first, int i, int count, const char* path) {
  const AVCodecParameters* a = s->input->streams[s->stream]->codecpar;
  const AVCodecParameters* b = first->input->streams[first->stream]->codecpar;
  if (s->n != count)
    failCapture(captureBadUsage, "%s: a segment of %d, but %d segments were given", path, s->n, count);
  if (s->k != i + 1) failCapture(captureBadUsage, "%s: segment %d/%d given as number %d", path, s->k, s->n, i + 1);
  if (s->fromMs != first->fromMs || s->toMs != first->toMs || s->fps != first->fps || a->codec_id != b->codec_id ||
      a->width != b->width || a->height != b->height)
    failCapture(captureBadUsage, "%s: from another capture than %s", path, first->input->url);
}

// Copies the segment's pictures into the joined file, the music alongside up
// to the end of each picture; `next` is the capture frame that must come next.
static void copySegmentPictures(VideoFile* v, AVStream* pictures, AVPacket* packet, SegmentInput* s, int64_t* next,
                                const CaptureOptions* o) {
  AVRational from = s->input->streams[s->stream]->time_base, frameTime = AVRational{1, o->fps};
  int rate = v->writer.sound->sample_rate;
  int64_t firstPts = AV_NOPTS_VALUE;
  if (s->first != *next) failCapture(captureBadUsage, "%s: starts at frame %lld where frame %lld should come",
                                     s->input->url, s->first, (long long)*next);
  while (av_read_frame(s->input, packet) >= 0) {
    if (packet->stream_index != s->stream) {
      av_packet_unref(packet);
      continue;
    }
    if (firstPts == AV_NOPTS_VALUE) firstPts = packet->pts;
    int64_t k = s->first + av_rescale_q(packet->pts - firstPts, from, frameTime);
    if (k != *next) failCapture(captureBadUsage, "%s: frame %lld where frame %lld should come", s->input->url,
                                (long long)k, (long long)*next);
    // Segments hold their pictures in display order (no B-frames), so each
    // packet takes its frame's time in the joined file.
    AVRational to = pictures->time_base;
    packet->pts = packet->dts = av_rescale_q(k, frameTime, to);
    packet->duration = av_rescale_q(k + 1, frameTime, to) - packet->pts;
    packet->stream_index = pictures->index;
    packet->pos = -1;
    if (av_interleaved_write_frame(v->writer.muxer, packet) < 0) failEncoding("write error", o->outPath);
    sendSoundUntil(v, (k + 1) * rate / o->fps, o->outPath);
    ++*next;
  }
  if (*next != s->end) failCapture(captureBadUsage, "%s: ends at frame %lld, not %lld as its tags say", s->input->url,
                                   (long long)*next, s->end);
}

void joinVideoSegments(CaptureOptions* o) {
  std::vector<SegmentInput> segments(o->joinCount);
  for (int i = 0; i < o->joinCount; i++) {
    openSegment(o->joinPaths[i], &segments[i]);
    checkSegment(&segments[i], &segments[0], i, o->joinCount, o->joinPaths[i]);
  }
  // Every segment is read through before anything is written.
  for (int i = 0; i < o->joinCount; i++) verifySegment(o->joinPaths[i], segments[i].first, segments[i].fps);
  const AVCodecParameters* pictures = segments[0].input->streams[segments[0].stream]->codecpar;
  o->fromMs = segments[0].fromMs;
  o->toMs = segments[0].toMs;
  o->fps = segments[0].fps;
  o->width = pictures->width;
  o->height = pictures->height;

  const Container* container = containerOf(o->outPath);
  if (strcmp(container->muxer, "matroska") != 0 && pictures->codec_id == AV_CODEC_ID_FFV1)
    failCapture(captureBadUsage, "%s: lossless segments join into a .mkv file", o->outPath);
  VideoFile v{};
  if (!openMediaWriter(&v.writer, outputTempPath, container->muxer, true))
    failEncoding(v.writer.error.c_str(), o->outPath);
  // The segments' pictures go in as they are: a stream without an encoder.
  AVStream* copied = avformat_new_stream(v.writer.muxer, nullptr);
  AVPacket* packet = av_packet_alloc();
  if (!copied || !packet || avcodec_parameters_copy(copied->codecpar, pictures) < 0)
    failEncoding("out of memory", o->outPath);
  copied->codecpar->codec_tag = 0;
  copied->time_base = AVRational{1, o->fps};
  copied->avg_frame_rate = AVRational{o->fps, 1};
  openSoundEncoder(&v, container, o);
  if (!startMediaWriter(&v.writer, container->muxerOptions)) {
    if (!v.writer.fileOpen) failCapture(captureBadUsage, "cannot write %s", o->outPath);
    failEncoding(v.writer.error.c_str(), o->outPath);
  }

  double start = secondsNow();
  int64_t next = 0, frames = captureFrameCount(o->fromMs, o->toMs, o->fps);
  for (SegmentInput& s : segments) copySegmentPictures(&v, copied, packet, &s, &next, o);
  if (next != frames)
    failCapture(captureBadUsage, "the segments hold %lld of the capture's %lld frames", (long long)next,
                (long long)frames);
  closeVideoFile(&v, frames * v.writer.sound->sample_rate / o->fps, o->outPath);
  keepOutputFile();

  char summary[512];
  snprintf(summary, sizeof summary, "%s: %d segments joined, %lld frames at %dx%d, %d fps, %d to %d ms, %s and %s",
           o->outPath, o->joinCount, (long long)frames, o->width, o->height, o->fps, o->fromMs,
           captureFrameTime(o->fromMs, frames - 1, o->fps), avcodec_get_name(pictures->codec_id),
           v.writer.sound->codec->name);
  printSummary(summary, frames, secondsNow() - start);
  for (SegmentInput& s : segments) avformat_close_input(&s.input);
  av_packet_free(&packet);
  releaseVideoFile(&v);
}
