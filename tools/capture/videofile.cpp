// The video file: frames from the offscreen framebuffer, converted to the
// picture codec's pixel format and encoded in the format settled from the
// options (formats.cpp), the music alongside as the sound track, muxed by the
// container that the file's name asks for.
// Flags for reproducible output are set throughout: the same show and options
// give the same file.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/crc.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "capture.h"
#include "common/regularfile.h"
#include "mediawriter.h"
#include "script/script.h"
#include "soundtrack.h"

// Encoder settings besides the format's own (formats.cpp).
constexpr int mpeg4Quantiser = 2;
constexpr int64_t soundBitRate = 192000;
constexpr int preferredSampleRate = 48000;
constexpr int gopSeconds = 2;
// The tags of a segment: "K/N FIRST END" (its frames of the capture, END
// excluded), and "FROM TO FPS" of the whole capture. The container counts
// a file's times from its own start, so the frame numbers travel as tags.
constexpr const char* segmentTag = "VANTOR_SEGMENT";
constexpr const char* captureTag = "VANTOR_CAPTURE";

struct VideoFile {
  MediaWriter writer;
  // One conversion per converter thread, each with the read-back frame as
  // its source (rows bottom up: a negative stride); one converted picture
  // per buffer of the pipeline's ring.
  std::vector<SwsContext*> toYuv;
  std::vector<AVFrame*> rgba;
  std::vector<AVFrame*> yuv;
  AVFrame* samples;
  int soundFrameSize;
  bool soundFixedFrames;  // every frame, the last included, must be full
  int64_t soundSamplesSent;
  int64_t soundTotal;  // where the capture's sound stops, faded out
  Soundtrack track;
};

[[noreturn]] static void failEncoding(const char* what, const char* path) {
  failCapture(captureFailed, "%s: %s", path, what);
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

// Frames between keyframes: intra codecs (FFV1, ProRes, DNxHR) code every picture on its own.
static int keyframeInterval(const CaptureOptions* o) { return o->format.picture->intraOnly ? 1 : gopSeconds * o->fps; }

static bool isRgb(AVPixelFormat format) { return av_pix_fmt_desc_get(format)->flags & AV_PIX_FMT_FLAG_RGB; }

static void openPictureEncoder(VideoFile* v, const CaptureOptions* o) {
  const CaptureFormat* f = &o->format;
  VideoTrackSpec spec = {};
  spec.encoder = f->encoder;
  spec.pixelFormat = f->pixelFormat;
  spec.width = o->width;
  spec.height = o->height;
  spec.fps = o->fps;
  spec.gop = keyframeInterval(o);
  spec.threads = o->threads;
  spec.bt709 = !isRgb(f->pixelFormat);
  // A segment's pictures come in display order, so that a join can put
  // segments end to end without reordering.
  spec.noBFrames = o->segment > 0;
  spec.options = f->options.c_str();
  if (strcmp(f->encoder, "mpeg4") == 0) spec.qscale = mpeg4Quantiser;
  if (!addVideoTrack(&v->writer, spec)) failEncoding(v->writer.error.c_str(), o->outPath);
}

// RGB to RGB is a plain reordering of bytes; to YUV, BT.709 studio range.
// Bit-exact and single-threaded, each conversion makes a picture that
// depends only on the frame, whichever converter makes it.
static SwsContext* openConversion(const CaptureOptions* o) {
  AVPixelFormat to = o->format.pixelFormat;
  SwsContext* c = sws_alloc_context();
  if (!c) failEncoding("out of memory", o->outPath);
  av_opt_set_int(c, "srcw", o->width, 0);
  av_opt_set_int(c, "srch", o->height, 0);
  av_opt_set_int(c, "src_format", AV_PIX_FMT_RGBA, 0);
  av_opt_set_int(c, "dstw", o->width, 0);
  av_opt_set_int(c, "dsth", o->height, 0);
  av_opt_set_int(c, "dst_format", to, 0);
  av_opt_set_int(c, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, 0);
  av_opt_set_int(c, "threads", 1, 0);
  if (sws_init_context(c, nullptr, nullptr) < 0) failEncoding("cannot convert the pictures", o->outPath);
  if (!isRgb(to))
    sws_setColorspaceDetails(c, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);
  return c;
}

static void openConverters(VideoFile* v, const CaptureOptions* o, int converters, int depth) {
  for (int i = 0; i < converters; i++) {
    v->toYuv.push_back(openConversion(o));
    AVFrame* source = av_frame_alloc();
    if (!source) failEncoding("out of memory", o->outPath);
    source->format = AV_PIX_FMT_RGBA;
    source->width = o->width;
    source->height = o->height;
    v->rgba.push_back(source);
  }
  for (int i = 0; i < depth; i++) {
    v->yuv.push_back(allocVideoFrame(&v->writer));
    if (!v->yuv.back()) failEncoding("out of memory", o->outPath);
  }
}

static void openSoundEncoder(VideoFile* v, const CaptureContainer* container, const CaptureOptions* o) {
  const AVCodec* codec = avcodec_find_encoder_by_name(o->format.soundEncoder);
  if (!codec) failEncoding("no sound encoder for this container is available", o->outPath);
  SoundTrackSpec spec = {};
  spec.encoder = codec->name;
  spec.sampleRate = chooseSampleRate(codec, demoSettings.music);
  spec.sampleFormat = -1;
  spec.channels = 2;
  // Lossless codecs take no bit rate.
  bool lossless = codec->id == AV_CODEC_ID_FLAC || codec->id == AV_CODEC_ID_PCM_S16LE || codec->id == AV_CODEC_ID_PCM_S24LE;
  spec.bitRate = lossless ? 0 : soundBitRate;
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
  const CaptureContainer* container = o->format.container;
  // The muxer comes from the output's name; the file written (and read back
  // by the mp4 muxer's faststart pass) is the temporary one.
  if (!openMediaWriter(&v->writer, outputTempPath, container->muxer, true))
    failEncoding(v->writer.error.c_str(), o->outPath);
  openPictureEncoder(v, o);
  if (o->title) av_dict_set(&v->writer.muxer->metadata, "title", o->title, 0);
  if (o->segment)
    tagSegment(v->writer.muxer, o, first, end);
  else
    openSoundEncoder(v, container, o);
  if (!startMediaWriter(&v->writer, container->muxerOptions)) {
    if (!v->writer.fileOpen) failCapture(captureBadUsage, "cannot write %s", o->outPath);
    failEncoding(v->writer.error.c_str(), o->outPath);
  }
}

// One frame of the framebuffer (RGBA, bottom row first) in the picture
// encoder's format, into the picture of ring buffer `slot`.
static void convertPicture(VideoFile* v, int converter, const uint8_t* rgba, int slot, const CaptureOptions* o) {
  AVFrame* to = v->yuv[slot];
  AVFrame* from = v->rgba[converter];
  if (av_frame_make_writable(to) < 0) failEncoding("out of memory", o->outPath);
  int rowBytes = o->width * 4;
  from->data[0] = (uint8_t*)rgba + (size_t)(o->height - 1) * rowBytes;  // the top row
  from->linesize[0] = -rowBytes;
  if (sws_scale_frame(v->toYuv[converter], to, from) < 0) failEncoding("cannot convert the pictures", o->outPath);
}

static void sendSoundFrame(VideoFile* v, int count, const char* path) {
  av_frame_make_writable(v->samples);
  int size = v->soundFixedFrames ? v->soundFrameSize : count;
  v->samples->nb_samples = size;
  takeSoundtrackSamples(&v->track, v->samples->extended_data, count);
  fadeSoundEnd(v->samples->extended_data, (AVSampleFormat)v->samples->format, v->samples->ch_layout.nb_channels,
               v->soundSamplesSent, count, v->soundTotal, v->samples->sample_rate);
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

// What the converter and encoder threads need for one frame.
struct EncoderStage {
  VideoFile* video;
  const CaptureOptions* options;
  int soundRate;
};

static void convertCapturedFrame(void* context, int converter, const uint8_t* rgba, int slot) {
  const EncoderStage* stage = (const EncoderStage*)context;
  convertPicture(stage->video, converter, rgba, slot, stage->options);
}

// Picture k, converted into buffer `slot`, and the music up to the end of
// its frame time; on the encoder thread.
static void encodeCapturedFrame(void* context, int slot, int64_t k) {
  const EncoderStage* stage = (const EncoderStage*)context;
  const CaptureOptions* o = stage->options;
  AVFrame* picture = stage->video->yuv[slot];
  picture->pts = k;
  if (!writeVideoFrame(&stage->video->writer, picture)) failEncoding(stage->video->writer.error.c_str(), o->outPath);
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

// Converter threads: each takes whole frames, so their number shapes only
// the speed, never the file. Two keep up with the drawing at any size.
constexpr int frameConverters = 2;
// Read-back buffers between drawing and encoding: one being drawn, one per
// converter, one being encoded and spares that absorb uneven frame times,
// as long as the ring stays within ringBytes; at least one buffer per stage.
constexpr int pipelineDepth = frameConverters + 4;
constexpr size_t ringBytes = (size_t)512 << 20;

static int ringDepth(const CaptureOptions* o) {
  size_t frameBytes = (size_t)o->width * o->height * 4;
  size_t pictureBytes = (size_t)av_image_get_buffer_size(o->format.pixelFormat, o->width, o->height, 32);
  size_t fits = ringBytes / (frameBytes + pictureBytes);
  return (int)std::max((size_t)3, std::min((size_t)pipelineDepth, fits));
}

// Releases the encoders, the muxer and the sound track once the file is written.
static void releaseVideoFile(VideoFile* v) {
  closeSoundtrack(&v->track);
  av_frame_free(&v->samples);
  for (AVFrame*& picture : v->yuv) av_frame_free(&picture);
  for (AVFrame*& source : v->rgba) {
    source->data[0] = nullptr;  // the pipeline's buffer, not the frame's
    av_frame_free(&source);
  }
  for (SwsContext* c : v->toYuv) sws_freeContext(c);
  v->yuv.clear();
  v->rgba.clear();
  v->toYuv.clear();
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
  v.soundTotal = frames * rate / o->fps;
  double start = secondsNow();
  int64_t unseen = warmUpShow(o->fromMs, o->fps);
  int64_t drawnUnseen = drawUnseenFrames(o, first);
  double captureStart = secondsNow();
  Progress progress;
  startProgress(&progress, "capturing", frames - first, o->statsPeriod);
  showProgressTimes(&progress, captureFrameTime(o->fromMs, first, o->fps), o->fps);
  EncoderStage stage = {&v, o, rate};
  int depth = ringDepth(o);
  openConverters(&v, o, frameConverters, depth);
  FramePipeline pipeline;
  startPipeline(&pipeline, (size_t)o->width * o->height * 4, depth, frameConverters, convertCapturedFrame,
                encodeCapturedFrame, &stage);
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
    int written = av_interleaved_write_frame(v->writer.muxer, packet);
    if (written < 0) {
      char reason[AV_ERROR_MAX_STRING_SIZE];
      av_strerror(v->writer.muxer->pb->error < 0 ? v->writer.muxer->pb->error : written, reason, sizeof reason);
      failCapture(captureFailed, "%s: write error: %s", o->outPath, reason);
    }
    sendSoundUntil(v, (k + 1) * rate / o->fps, o->outPath);
    ++*next;
  }
  if (*next != s->end) failCapture(captureBadUsage, "%s: ends at frame %lld, not %lld as its tags say", s->input->url,
                                   (long long)*next, s->end);
}

// Matroska keeps FFV1's header in a BITMAPINFOHEADER padded to an even
// length, and the demuxer hands the pad back as part of the header. The
// header ends in its own CRC, which a zero byte after it leaves zero, so an
// even header whose last byte is zero and whose CRC is already whole
// without it lost its pad here: trimmed, the joined file carries the very
// header of a one-run capture. (A decoder reads the missing byte as zero either way.)
static void trimFfv1Header(AVCodecParameters* p) {
  if (p->codec_id != AV_CODEC_ID_FFV1 || p->extradata_size < 6 || p->extradata_size % 2) return;
  const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE);
  if (p->extradata[p->extradata_size - 1] == 0 && av_crc(table, 0, p->extradata, p->extradata_size - 1) == 0)
    p->extradata_size--;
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

  const CaptureContainer* container = containerOf(o->outPath);
  if (strcmp(container->muxer, "matroska") != 0 && pictures->codec_id == AV_CODEC_ID_FFV1)
    failCapture(captureBadUsage, "%s: lossless segments join into a .mkv file", o->outPath);
  // Lossless pictures get lossless sound, as in a one-run capture.
  o->format.container = container;
  o->format.soundEncoder = pictures->codec_id == AV_CODEC_ID_FFV1 ? "flac" : nullptr;
  for (int i = 0; !o->format.soundEncoder && container->sounds[i]; i++) {
    const char* name = strcmp(container->sounds[i], "mp3") == 0 ? "libmp3lame" : container->sounds[i];
    if (avcodec_find_encoder_by_name(name)) o->format.soundEncoder = name;
  }
  VideoFile v{};
  if (!openMediaWriter(&v.writer, outputTempPath, container->muxer, true))
    failEncoding(v.writer.error.c_str(), o->outPath);
  // The segments' pictures go in as they are: a stream without an encoder.
  AVStream* copied = avformat_new_stream(v.writer.muxer, nullptr);
  AVPacket* packet = av_packet_alloc();
  if (!copied || !packet || avcodec_parameters_copy(copied->codecpar, pictures) < 0)
    failEncoding("out of memory", o->outPath);
  copied->codecpar->codec_tag = 0;
  trimFfv1Header(copied->codecpar);
  copied->time_base = AVRational{1, o->fps};
  copied->avg_frame_rate = AVRational{o->fps, 1};
  openSoundEncoder(&v, container, o);
  if (!startMediaWriter(&v.writer, container->muxerOptions)) {
    if (!v.writer.fileOpen) failCapture(captureBadUsage, "cannot write %s", o->outPath);
    failEncoding(v.writer.error.c_str(), o->outPath);
  }

  double start = secondsNow();
  int64_t next = 0, frames = captureFrameCount(o->fromMs, o->toMs, o->fps);
  v.soundTotal = frames * v.writer.sound->sample_rate / o->fps;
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
