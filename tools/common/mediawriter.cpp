// The media writer: FFmpeg's muxer and encoders set up one way for every
// tool and fixture that writes video or sound.
#include "mediawriter.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

// Builds a media file around one MediaWriter, whose muxer, encoder contexts and single reusable
// packet the functions here share. The add functions configure an encoder and hand it to
// openTrack, which must run before startMediaWriter writes the header from the streams. After
// that, pictures and sound both pass through encode, which pushes a frame in and muxes packets
// until the encoder wants more. Failing steps leave their text in `error` and free little
// themselves, so closeMediaWriter does the releasing.
static bool fail(MediaWriter* w, const char* why) {
  w->error = why;
  return false;
}

// A failed write with the system's reason ("write error: No space left on device").
static bool failWriting(MediaWriter* w, const char* what, int code) {
  char reason[AV_ERROR_MAX_STRING_SIZE] = "";
  // The I/O context remembers its first failure, which may be more specific than the code the
  // muxer returned, so it takes precedence.
  if (w->muxer && w->muxer->pb && w->muxer->pb->error < 0) code = w->muxer->pb->error;
  av_strerror(code, reason, sizeof reason);
  w->error = std::string(what) + ": " + reason;
  return false;
}

// Resets the whole struct without freeing anything, so a writer used before must be closed first.
bool openMediaWriter(MediaWriter* w, const char* path, const char* muxerName, bool bitExact) {
  *w = MediaWriter{};
  w->path = path;
  w->bitExact = bitExact;
  if (avformat_alloc_output_context2(&w->muxer, nullptr, muxerName, path) < 0 || !w->muxer)
    return fail(w, "cannot make this container");
  if (bitExact) w->muxer->flags |= AVFMT_FLAG_BITEXACT;
  w->packet = av_packet_alloc();
  if (!w->packet) return fail(w, "out of memory");
  return true;
}

// Flags every encoder of the file shares.
static void setCommonFlags(const MediaWriter* w, AVCodecContext* c) {
  if (w->bitExact) c->flags |= AV_CODEC_FLAG_BITEXACT;
  // Such containers keep codec headers in the file header, not in the packets. The encoder must
  // know this before it is opened.
  if (w->muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

// Opens `c` with the options given as "key=value:key=value" and adds its stream.
static AVStream* openTrack(MediaWriter* w, AVCodecContext* c, const AVCodec* codec, const char* options) {
  AVDictionary* settings = nullptr;
  if (options && av_dict_parse_string(&settings, options, "=", ":", 0) < 0) {
    av_dict_free(&settings);
    return nullptr;
  }
  int opened = avcodec_open2(c, codec, &settings);
  // avcodec_open2 leaves the options it did not use in the dictionary, so it needs freeing on
  // success and failure alike.
  av_dict_free(&settings);
  if (opened < 0) return nullptr;
  AVStream* stream = avformat_new_stream(w->muxer, nullptr);
  // Copied only after opening, because the encoder fills in its extradata and final parameters
  // then.
  if (!stream || avcodec_parameters_from_context(stream->codecpar, c) < 0) return nullptr;
  // Only a request: the muxer may choose another time base when the header is written.
  stream->time_base = c->time_base;
  return stream;
}

bool addVideoTrack(MediaWriter* w, const VideoTrackSpec& track) {
  const AVCodec* codec = avcodec_find_encoder_by_name(track.encoder);
  if (!codec) return fail(w, "no such video encoder");
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return fail(w, "out of memory");
  // Stored before anything else can fail, so closeMediaWriter can free it.
  w->video = c;
  c->width = track.width;
  c->height = track.height;
  c->time_base = AVRational{1, track.fps};
  c->framerate = AVRational{track.fps, 1};
  c->pix_fmt = (AVPixelFormat)track.pixelFormat;
  if (track.gop) c->gop_size = track.gop;
  if (track.noBFrames) c->max_b_frames = 0;
  if (track.threads) c->thread_count = track.threads;
  if (track.qscale) {
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // Quality is counted in lambda units, FF_QP2LAMBDA (118) to a quantiser step: qscale 3 gives
    // 354.
    c->global_quality = FF_QP2LAMBDA * track.qscale;
  }
  if (track.bt709) {
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
  } else if (av_pix_fmt_desc_get(c->pix_fmt)->flags & AV_PIX_FMT_FLAG_RGB) {
    c->color_range = AVCOL_RANGE_JPEG;
    c->colorspace = AVCOL_SPC_RGB;
  }
  setCommonFlags(w, c);
  w->videoStream = openTrack(w, c, codec, track.options);
  if (!w->videoStream) return fail(w, "cannot open the picture encoder");
  w->videoStream->avg_frame_rate = c->framerate;
  return true;
}

bool addSoundTrack(MediaWriter* w, const SoundTrackSpec& track) {
  const AVCodec* codec = avcodec_find_encoder_by_name(track.encoder);
  if (!codec) return fail(w, "no such sound encoder");
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return fail(w, "out of memory");
  w->sound = c;
  c->sample_rate = track.sampleRate;
  // Zero is a real sample format (unsigned 8-bit), so only a negative value means "not chosen".
  if (track.sampleFormat >= 0)
    c->sample_fmt = (AVSampleFormat)track.sampleFormat;
  else
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&c->ch_layout, track.channels);
  if (track.bitRate) c->bit_rate = track.bitRate;
  c->time_base = AVRational{1, track.sampleRate};
  if (track.threads) c->thread_count = track.threads;
  if (track.experimental) c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  setCommonFlags(w, c);
  w->soundStream = openTrack(w, c, codec, nullptr);
  if (!w->soundStream) return fail(w, "cannot open the sound encoder");
  return true;
}

bool startMediaWriter(MediaWriter* w, const char* muxerOptions) {
  int opened = avio_open(&w->muxer->pb, w->path.c_str(), AVIO_FLAG_WRITE);
  if (opened < 0) return failWriting(w, "cannot write the file", opened);
  // Set before the header is tried, so that closeMediaWriter also closes the file when a later
  // step here fails.
  w->fileOpen = true;
  AVDictionary* settings = nullptr;
  if (muxerOptions && av_dict_parse_string(&settings, muxerOptions, "=", ":", 0) < 0) {
    av_dict_free(&settings);
    return fail(w, "bad container options");
  }
  int written = avformat_write_header(w->muxer, &settings);
  av_dict_free(&settings);
  if (written < 0) return failWriting(w, "cannot write the file's header", written);
  return true;
}

// Sends `frame` (null: the end) to `c` and muxes every packet that comes out.
static bool encode(MediaWriter* w, AVCodecContext* c, AVStream* stream, const AVFrame* frame, bool* drained) {
  if (!c) return fail(w, "no such track");
  // Draining twice is harmless, which lets finishMediaWriter follow a caller that already sent
  // null; a real frame after the end is an error.
  if (*drained) return frame ? fail(w, "the track has ended") : true;
  if (!frame) *drained = true;
  if (avcodec_send_frame(c, frame) < 0) return fail(w, c == w->video ? "picture encoding failed" : "sound encoding failed");
  for (;;) {
    int received = avcodec_receive_packet(c, w->packet);
    // EAGAIN means the encoder needs another frame, EOF that it is fully drained. Emptying it each
    // time keeps it ready to accept the next frame.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
    if (received < 0) return fail(w, c == w->video ? "picture encoding failed" : "sound encoding failed");
    // Converts from the encoder's clock to the one the muxer settled on: at 25 fps, picture 3
    // becomes 1536 if the stream runs at 1/12800.
    av_packet_rescale_ts(w->packet, c->time_base, stream->time_base);
    w->packet->stream_index = stream->index;
    // Takes over the packet's data and leaves it blank, so the same packet serves the next round.
    // Packets may be held back to interleave the tracks by time.
    int written = av_interleaved_write_frame(w->muxer, w->packet);
    if (written < 0) return failWriting(w, "write error", written);
  }
}

bool writeVideoFrame(MediaWriter* w, const AVFrame* frame) {
  return encode(w, w->video, w->videoStream, frame, &w->videoDrained);
}

bool writeSoundFrame(MediaWriter* w, const AVFrame* frame) {
  return encode(w, w->sound, w->soundStream, frame, &w->soundDrained);
}

bool finishMediaWriter(MediaWriter* w) {
  // Both encoders must be emptied before the trailer, since their delayed packets still belong in
  // the file.
  if (w->video && !writeVideoFrame(w, nullptr)) return false;
  if (w->sound && !writeSoundFrame(w, nullptr)) return false;
  int finished = av_write_trailer(w->muxer);
  if (finished < 0) return failWriting(w, "cannot finish the file", finished);
  // Cleared first because avio_closep drops the handle even when it reports an error, leaving
  // closeMediaWriter nothing to close.
  w->fileOpen = false;
  int closed = avio_closep(&w->muxer->pb);
  // Closing flushes buffered bytes, so a full disk may only show up here.
  if (closed < 0) return failWriting(w, "write error", closed);
  return true;
}

void closeMediaWriter(MediaWriter* w) {
  avcodec_free_context(&w->video);
  avcodec_free_context(&w->sound);
  av_packet_free(&w->packet);
  if (w->muxer) {
    if (w->fileOpen) avio_closep(&w->muxer->pb);
    // Frees the streams too, so videoStream and soundStream must not be used afterwards.
    avformat_free_context(w->muxer);
    w->muxer = nullptr;
  }
  w->fileOpen = false;
}

// Needs a video track already added, as the encoder context is read without a check. The caller
// owns the frame.
AVFrame* allocVideoFrame(const MediaWriter* w) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  frame->format = w->video->pix_fmt;
  frame->width = w->video->width;
  frame->height = w->video->height;
  // av_frame_free also nulls the pointer, so the return below yields null on failure.
  if (av_frame_get_buffer(frame, 0) < 0) av_frame_free(&frame);
  return frame;
}

AVFrame* allocSoundFrame(const MediaWriter* w, int samples) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  frame->format = w->sound->sample_fmt;
  frame->sample_rate = w->sound->sample_rate;
  frame->nb_samples = samples;
  if (av_channel_layout_copy(&frame->ch_layout, &w->sound->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
    av_frame_free(&frame);
  return frame;
}

// Encoders such as PCM report a frame size of 0 because they accept blocks of any length.
int soundFrameSamples(const MediaWriter* w) { return w->sound->frame_size > 0 ? w->sound->frame_size : 1024; }
