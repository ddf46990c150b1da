// video: opening a video file, decoding it packet by packet and converting
// each picture to packed RGB24, paced by the demo time it is given.
#include "video/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/messages.h"
#include "common/quit.h"
#include "common/regularfile.h"

enum {
  videoFrameMs = 40,       // demo time per picture: 25 pictures per second
  clockNotStarted = -400,  // videoClockMs before the first step
  maxVideoSide = 16384,    // pixels either way, as for pictures
};

int32_t videoClockMs = clockNotStarted;  // written by advanceVideoStream; read by it and tests
PacketCursor packetCursor = {true, nullptr, nullptr, false};  // decodeNextFrame's own

// ---- opening -------------------------------------------------------------

// Index of the first video stream of the file, or -1.
static int32_t findFirstVideoStream(const AVFormatContext* formatContext) {
  for (unsigned i = 0; i < formatContext->nb_streams; i++)
    if (formatContext->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return (int32_t)i;
  return -1;
}

// Makes the RGB buffer at the decoder's frame size and the picture records;
// 0, or -1 when any of them cannot be had.
static int allocatePictures(VideoStream* stream) {
  int width = stream->width;
  int height = stream->height;
  stream->rgbPicture = av_frame_alloc();
  if (!stream->rgbPicture) return -1;
  int size = av_image_get_buffer_size(AV_PIX_FMT_RGB24, width, height, 1);
  if (size <= 0) return -1;
  stream->rgbBuffer = (uint8_t*)av_malloc(size);
  if (!stream->rgbBuffer) return -1;
  stream->rgbBufferSize = size;
  av_image_fill_arrays(stream->rgbPicture->data, stream->rgbPicture->linesize, stream->rgbBuffer,
                       AV_PIX_FMT_RGB24, width, height, 1);
  stream->rgbPicture->width = width;
  stream->rgbPicture->height = height;
  stream->rgbPicture->format = AV_PIX_FMT_RGB24;
  stream->decodedPicture = av_frame_alloc();
  return stream->decodedPicture ? 0 : -1;
}

// FFmpeg's text for an error code, for the reason line.
static const char* ffmpegErrorText(int code, char* text, size_t size) {
  if (av_strerror(code, text, size) < 0) snprintf(text, size, "FFmpeg error %d", code);
  return text;
}

// Notes why a file cannot be played: the fixed line (`format` takes the
// path) and the reason beside it. Returns -2 for the caller to pass on.
static int refuseVideo(LoadProblem* problem, const char* format, const char* path, const char* why) {
  char line[sizeof problem->line];
  snprintf(line, sizeof line, format, path);
  noteLoadProblem(problem, path, line, why);
  return -2;
}

// Opens the file as a container and probes its streams; 0, or -2 with the
// reason in `refused`. Only a regular file is opened (a FIFO or device is
// refused like a missing file), and always as a file, so that a name like
// "pipe:0" or "http://..." is never taken for another of FFmpeg's protocols.
static int openContainer(const char* path, AVFormatContext** formatContext, LoadProblem* refused) {
  char why[160];
  const char* problem = regularFileProblem(path);
  if (problem) return refuseVideo(refused, "Error! Couldn't open file %s", path, problem);
  std::string asFile = std::string("file:") + path;
  int opened = avformat_open_input(formatContext, asFile.c_str(), nullptr, nullptr);
  if (opened != 0)
    return refuseVideo(refused, "Error! Couldn't open file %s", path, ffmpegErrorText(opened, why, sizeof why));
  int probed = avformat_find_stream_info(*formatContext, nullptr);
  if (probed < 0)
    return refuseVideo(refused, "Error! Can't play video file %s", path, ffmpegErrorText(probed, why, sizeof why));
  return 0;
}

bool readVideoDeclaredSize(const char* path, int32_t* width, int32_t* height) {
  AVFormatContext* formatContext = nullptr;
  LoadProblem ignored;
  bool declared = false;
  if (openContainer(path, &formatContext, &ignored) == 0) {
    int32_t index = findFirstVideoStream(formatContext);
    if (index >= 0) {
      *width = formatContext->streams[index]->codecpar->width;
      *height = formatContext->streams[index]->codecpar->height;
      declared = *width > 0 && *height > 0;
    }
  }
  avformat_close_input(&formatContext);
  return declared;
}

// A decoder opened on `params` into *opened: 0, or FFmpeg's error (and
// *opened null). A picture that later claims a larger size than the most
// the show takes is refused by the decoder itself.
static int openDecoder(const AVCodec* codec, const AVCodecParameters* params, AVCodecContext** opened) {
  AVCodecContext* c = avcodec_alloc_context3(codec);
  int ready = c ? avcodec_parameters_to_context(c, params) : AVERROR(ENOMEM);
  if (ready >= 0) {
    c->max_pixels = (int64_t)maxVideoSide * maxVideoSide;
    ready = avcodec_open2(c, codec, nullptr);
  }
  if (ready < 0) avcodec_free_context(&c);
  *opened = c;
  return ready;
}

// Opens and probes the file, takes its first video stream and opens a decoder
// for it.
int openVideoStream(VideoStream* stream, const char* path, LoadProblem* refused) {
  *stream = VideoStream{};
  stream->path = path;
  stream->videoStreamIndex = -1;
  char why[160];

  int opened = openContainer(path, &stream->formatContext, refused);
  if (opened != 0) return opened;
  stream->videoStreamIndex = findFirstVideoStream(stream->formatContext);
  if (stream->videoStreamIndex == -1)
    return refuseVideo(refused, "Error! No video streams found in %s", path, "no video stream");
  const AVCodecParameters* params = stream->formatContext->streams[stream->videoStreamIndex]->codecpar;
  stream->decoder = avcodec_find_decoder(params->codec_id);
  if (!stream->decoder) {
    char tag[AV_FOURCC_MAX_STRING_SIZE];
    av_fourcc_make_string(tag, params->codec_tag);
    snprintf(why, sizeof why, "no decoder for its video (codec %s, tag %s)",
             avcodec_get_name(params->codec_id), tag);
    return refuseVideo(refused, "Codec not found for file %s", path, why);
  }
  if (params->width > maxVideoSide || params->height > maxVideoSide) {
    snprintf(why, sizeof why, "video too large: %d x %d pixels (at most %d x %d)", params->width,
             params->height, (int)maxVideoSide, (int)maxVideoSide);
    return refuseVideo(refused, "Error! Can't play video file %s", path, why);
  }
  // Decoders no longer take a truncated-packet flag: the demuxer hands over
  // whole packets, so neither that flag nor a parser is needed.
  int ready = openDecoder(stream->decoder, params, &stream->codecContext);
  if (ready < 0) {
    char reason[200];
    snprintf(reason, sizeof reason, "the %s decoder will not open: %s",
             stream->decoder->name, ffmpegErrorText(ready, why, sizeof why));
    return refuseVideo(refused, "Couldn't open codec for file %s", path, reason);
  }
  stream->width = stream->codecContext->width;
  stream->height = stream->codecContext->height;
  return allocatePictures(stream);
}

static bool sameDecoderSettings(const AVCodecParameters* a, const AVCodecParameters* b) {
  return a->extradata_size == b->extradata_size &&
         (a->extradata_size == 0 || memcmp(a->extradata, b->extradata, (size_t)a->extradata_size) == 0);
}

// Starts the file over as the opening left it: the container opened and
// probed afresh, so that the packets come in the order a run from the
// opening reads them. A seek to the earliest time does not promise that: in
// an MP4 whose pictures are decoded before their display times (B-frames),
// such a seek lands a few packets in, past the first keyframe, and the
// decoder then gives nothing until the next keyframe, a whole keyframe
// interval late. False, with the stream as it was, when the file cannot be
// opened again or no longer holds the same video.
bool rewindVideoFile(VideoStream* stream) {
  AVFormatContext* fresh = nullptr;
  LoadProblem ignored;
  if (!stream->path || openContainer(stream->path, &fresh, &ignored) != 0) {
    avformat_close_input(&fresh);
    return false;
  }
  const AVCodecParameters* was = stream->formatContext->streams[stream->videoStreamIndex]->codecpar;
  bool same = findFirstVideoStream(fresh) == stream->videoStreamIndex;
  if (same) {
    const AVCodecParameters* now = fresh->streams[stream->videoStreamIndex]->codecpar;
    same = now->codec_id == was->codec_id && now->width == was->width && now->height == was->height;
  }
  if (!same) {
    avformat_close_input(&fresh);
    return false;
  }
  // A file written over the one opened (the page's late files) may carry
  // other decoder settings in its header (H.264's parameter sets in
  // Matroska): then the decoder starts afresh on them.
  const AVCodecParameters* now = fresh->streams[stream->videoStreamIndex]->codecpar;
  if (!sameDecoderSettings(was, now)) {
    AVCodecContext* decoder;
    if (openDecoder(stream->decoder, now, &decoder) < 0) {
      avformat_close_input(&fresh);
      return false;
    }
    avcodec_free_context(&stream->codecContext);
    stream->codecContext = decoder;
  }
  avformat_close_input(&stream->formatContext);
  stream->formatContext = fresh;
  return true;
}

// ---- decoding ------------------------------------------------------------

// Reads packets until one of the video stream goes to the decoder; packets of
// other streams, and empty ones, are released unread. A packet the decoder
// rejects is reported once and dropped: false. At the end of the input the
// decoder is told to give out what it still holds.
static bool sendNextPacket(AVFormatContext* formatContext, AVCodecContext* codecContext,
                           int32_t videoStreamIndex) {
  AVPacket* packet = packetCursor.packet;
  for (;;) {
    if (av_read_frame(formatContext, packet) < 0) {
      packetCursor.inputEnded = true;
      avcodec_send_packet(codecContext, nullptr);
      return true;
    }
    // An empty packet holds no picture, and the decoder would take it for the end.
    if (packet->stream_index == videoStreamIndex && packet->size > 0) break;
    av_packet_unref(packet);
  }
  int sent = avcodec_send_packet(codecContext, packet);
  av_packet_unref(packet);
  if (sent < 0) {
    fputs("Error while decoding frame\n", stderr);
    return false;
  }
  return true;
}

// Feeds the decoder until it completes a picture, which then replaces
// `decodedPicture`; false when the step ends without one (a rejected packet,
// or the end of the file once the decoder is drained). `decodedPicture` keeps
// the previous picture in that case.
bool decodeNextFrame(AVFormatContext* formatContext, AVCodecContext* codecContext,
                     int32_t videoStreamIndex, AVFrame* decodedPicture) {
  if (packetCursor.firstCall) {
    packetCursor.firstCall = false;
    packetCursor.packet = av_packet_alloc();
    packetCursor.incoming = av_frame_alloc();
  }
  if (!packetCursor.packet || !packetCursor.incoming) return false;

  for (;;) {
    int received = avcodec_receive_frame(codecContext, packetCursor.incoming);
    if (received == 0) {
      av_frame_unref(decodedPicture);
      av_frame_move_ref(decodedPicture, packetCursor.incoming);
      return true;
    }
    if (received != AVERROR(EAGAIN)) {
      if (received != AVERROR_EOF) fputs("Error while decoding frame\n", stderr);
      return false;
    }
    if (packetCursor.inputEnded) return false;
    if (!sendNextPacket(formatContext, codecContext, videoStreamIndex)) return false;
  }
}

// ---- advancing -----------------------------------------------------------

// Conversion flags for RGB rows of `width` pixels packed without padding.
// swscale's fast YUV-to-RGB path works in blocks of 16 pixels: on such rows it
// leaves the right edge unconverted and writes past the end of the buffer
// unless the width is a multiple of 16, so other widths take the exact path.
static int conversionFlags(int width) {
  return width % 16 == 0 ? SWS_BILINEAR : SWS_BILINEAR | SWS_ACCURATE_RND;
}

// Converts the newest decoded picture into the RGB buffer. The conversion is
// set up from the picture itself, so a picture whose size differs from the
// opened size is scaled into the buffer rather than overrunning it.
static void convertPicture(VideoStream* stream) {
  const AVFrame* from = stream->decodedPicture;
  AVFrame* to = stream->rgbPicture;
  stream->converter = sws_getCachedContext(stream->converter, from->width, from->height,
                                           (AVPixelFormat)from->format, to->width, to->height,
                                           AV_PIX_FMT_RGB24, conversionFlags(to->width),
                                           nullptr, nullptr, nullptr);
  if (!stream->converter) return;
  sws_scale(stream->converter, from->data, from->linesize, 0, from->height, to->data, to->linesize);
}

// Takes every 40 ms step due by `now`, each decoding the next picture, then
// converts the picture the last step left, the one a frame will show, into
// the RGB buffer. The steps stop early when the user asks to quit. A picture
// that no frame shows is never converted: after a
// pause of a few seconds (a slow frame, a large picture) many steps come due
// at once, and converting each would make the next frame slower still. The
// buffer ends as converting at every step would leave it: the conversion of
// the newest picture. One the buffer already holds is not converted again.
// The first call takes one step at once.
int advanceVideoStream(VideoStream* stream, int32_t now) {
  if (!stream->rgbBuffer || !stream->decodedPicture) return -1;
  if (videoClockMs == clockNotStarted) videoClockMs = now - videoFrameMs;
  while (videoClockMs + videoFrameMs <= now) {
    if (quitAsked()) return 0;  // the program ends: no frame will show this picture
    videoClockMs += videoFrameMs;
    if (decodeNextFrame(stream->formatContext, stream->codecContext, stream->videoStreamIndex,
                        stream->decodedPicture))
      stream->rgbCurrent = false;
  }
  if (stream->rgbCurrent || !stream->decodedPicture->data[0]) return 0;
  convertPicture(stream);
  stream->rgbCurrent = true;
  stream->pictureSerial++;
  return 0;
}

// ---- for tests -----------------------------------------------------------

void resetVideoForTests() {
  videoClockMs = clockNotStarted;
  if (packetCursor.packet) av_packet_unref(packetCursor.packet);
  if (packetCursor.incoming) av_frame_unref(packetCursor.incoming);
  packetCursor.inputEnded = false;
}

void closeVideoStream(VideoStream* stream) {
  avformat_close_input(&stream->formatContext);
  avcodec_free_context(&stream->codecContext);
  av_frame_free(&stream->decodedPicture);
  av_frame_free(&stream->rgbPicture);
  av_freep(&stream->rgbBuffer);
  sws_freeContext(stream->converter);
  const char* path = stream->path;
  *stream = VideoStream{};
  stream->path = path;
  stream->videoStreamIndex = -1;
}
