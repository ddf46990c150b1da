#include "videofixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstring>
#include <vector>

enum { soundRate = 8000, barCount = 8 };

void paintIndexBars(AVFrame* frame, int index) {
  for (int y = 0; y < frame->height; y++) {
    uint8_t* row = frame->data[0] + y * frame->linesize[0];
    for (int x = 0; x < frame->width; x++) {
      int bar = x * barCount / frame->width;
      bool on = (index >> (barCount - 1 - bar)) & 1;
      row[x] = on ? 235 : 16;
    }
  }
  for (int plane = 1; plane < 3; plane++)
    for (int y = 0; y < (frame->height + 1) / 2; y++)
      memset(frame->data[plane] + y * frame->linesize[plane], 128, (frame->width + 1) / 2);
}

int readIndexBars(const uint8_t* rgb, int width, int height) {
  int index = 0;
  for (int bar = 0; bar < barCount; bar++) {
    int x = (2 * bar + 1) * width / (2 * barCount);
    const uint8_t* px = rgb + ((size_t)(height / 2) * width + x) * 3;
    int level = (px[0] + px[1] + px[2]) / 3;
    if (level > 60 && level < 195) return -1;
    index = index * 2 + (level >= 195 ? 1 : 0);
  }
  return index;
}

static AVCodecContext* openEncoder(const ClipSpec& spec, bool globalHeader) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) return nullptr;
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = spec.width;
  enc->height = spec.height;
  enc->time_base = AVRational{1, spec.fps};
  enc->framerate = AVRational{spec.fps, 1};
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->gop_size = spec.gop;
  enc->max_b_frames = 0;
  enc->flags |= AV_CODEC_FLAG_QSCALE;
  enc->global_quality = FF_QP2LAMBDA * spec.qscale;
  if (globalHeader) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(enc, codec, nullptr) < 0) avcodec_free_context(&enc);
  return enc;
}

static AVStream* addSoundStream(AVFormatContext* out) {
  AVStream* st = avformat_new_stream(out, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
  st->codecpar->sample_rate = soundRate;
  av_channel_layout_default(&st->codecpar->ch_layout, 1);
  st->codecpar->bits_per_coded_sample = 16;
  st->codecpar->block_align = 2;
  st->time_base = AVRational{1, soundRate};
  return st;
}

// One picture's worth of quiet sound.
static bool writeSound(AVFormatContext* out, AVStream* st, const ClipSpec& spec, int index) {
  int samples = soundRate / spec.fps;
  AVPacket* pkt = av_packet_alloc();
  if (av_new_packet(pkt, samples * 2) < 0) return false;
  memset(pkt->data, 0, pkt->size);
  pkt->stream_index = st->index;
  pkt->pts = pkt->dts = av_rescale_q(index, AVRational{1, spec.fps}, st->time_base);
  pkt->duration = samples;
  bool ok = av_interleaved_write_frame(out, pkt) >= 0;
  av_packet_free(&pkt);
  return ok;
}

static bool drainEncoder(AVCodecContext* enc, AVFormatContext* out, AVStream* st) {
  AVPacket* pkt = av_packet_alloc();
  bool ok = true;
  while (avcodec_receive_packet(enc, pkt) == 0) {
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(out, pkt) < 0) ok = false;
  }
  av_packet_free(&pkt);
  return ok;
}

bool writeClip(const std::string& path, const ClipSpec& spec) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return false;
  AVStream* sound = spec.soundFirst ? addSoundStream(out) : nullptr;
  AVCodecContext* enc = openEncoder(spec, out->oformat->flags & AVFMT_GLOBALHEADER);
  if (!enc) return false;
  AVStream* video = avformat_new_stream(out, nullptr);
  avcodec_parameters_from_context(video->codecpar, enc);
  video->time_base = enc->time_base;
  if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(out, nullptr) < 0) return false;

  AVFrame* frame = av_frame_alloc();
  frame->width = spec.width;
  frame->height = spec.height;
  frame->format = AV_PIX_FMT_YUV420P;
  if (av_frame_get_buffer(frame, 0) < 0) return false;
  bool ok = true;
  for (int i = 0; i < spec.pictures && ok; i++) {
    if (av_frame_make_writable(frame) < 0) return false;
    if (spec.paint) spec.paint(frame, i);
    else paintIndexBars(frame, i);
    frame->pts = spec.gapAt >= 0 && i >= spec.gapAt ? i + 1 : i;
    if (sound) ok = writeSound(out, sound, spec, i);
    ok = ok && avcodec_send_frame(enc, frame) >= 0 && drainEncoder(enc, out, video);
  }
  ok = ok && avcodec_send_frame(enc, nullptr) >= 0 && drainEncoder(enc, out, video);
  ok = av_write_trailer(out) >= 0 && ok;
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

bool findVideoPacket(const std::string& path, int n, int64_t* offset, int* size) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return false;
  int videoIndex = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVPacket* pkt = av_packet_alloc();
  std::vector<uint8_t> payload;
  int64_t pos = -1;
  for (int seen = 0; av_read_frame(in, pkt) >= 0; av_packet_unref(pkt)) {
    if (pkt->stream_index != videoIndex || seen++ != n) continue;
    payload.assign(pkt->data, pkt->data + pkt->size);
    pos = pkt->pos;
    av_packet_unref(pkt);
    break;
  }
  av_packet_free(&pkt);
  avformat_close_input(&in);
  if (pos < 0 || payload.empty()) return false;

  // The demuxer reports where the chunk starts; find the payload itself.
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> bytes(payload.size() + 64);
  fseek(f, (long)pos, SEEK_SET);
  size_t got = fread(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  for (size_t at = 0; at + payload.size() <= got; at++) {
    if (memcmp(bytes.data() + at, payload.data(), payload.size()) == 0) {
      *offset = pos + (int64_t)at;
      *size = (int)payload.size();
      return true;
    }
  }
  return false;
}
