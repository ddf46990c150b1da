#include "tonefile.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// One sample of the tone, in the encoder's sample format.
void putSample(AVFrame* frame, int index, int channel, double value) {
  bool planar = av_sample_fmt_is_planar((AVSampleFormat)frame->format);
  int channels = frame->ch_layout.nb_channels;
  int plane = planar ? channel : 0;
  int slot = planar ? index : index * channels + channel;
  switch (frame->format) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P: ((int16_t*)frame->data[plane])[slot] = (int16_t)(value * 32767); break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P: ((int32_t*)frame->data[plane])[slot] = (int32_t)(value * 2147483647.0); break;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP: ((float*)frame->data[plane])[slot] = (float)value; break;
    default: break;
  }
}

bool drain(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVPacket* packet) {
  for (;;) {
    int got = avcodec_receive_packet(codec, packet);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return false;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (av_interleaved_write_frame(format, packet) < 0) return false;
  }
}

}  // namespace

bool writeToneFile(const std::string& path, const char* container, const char* codecName, double seconds,
                   int sampleRate, int channels) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(codecName);
  AVFormatContext* format = nullptr;
  if (!encoder || avformat_alloc_output_context2(&format, nullptr, container, path.c_str()) < 0) return false;
  AVStream* stream = avformat_new_stream(format, nullptr);
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  codec->sample_rate = sampleRate;
  av_channel_layout_default(&codec->ch_layout, channels);
  codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  codec->bit_rate = 48000 * channels;
  codec->time_base = AVRational{1, sampleRate};
  codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  bool ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
            avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
  stream->time_base = codec->time_base;
  ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
       avformat_write_header(format, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
  int total = (int)(seconds * sampleRate);
  for (int start = 0; ok && start < total; start += frameSize) {
    av_frame_unref(frame);
    // A last frame shorter than the rest, where the encoder takes it; else padded with silence.
    bool shortLast = encoder->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    frame->nb_samples = shortLast ? std::min(frameSize, total - start) : frameSize;
    frame->format = codec->sample_fmt;
    frame->sample_rate = sampleRate;
    av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    for (int i = 0; ok && i < frame->nb_samples; i++)
      for (int c = 0; c < channels; c++)
        putSample(frame, i, c, start + i < total ? 0.1 * sin(2 * M_PI * 440.0 * (start + i) / sampleRate) : 0);
    frame->pts = start;
    ok = ok && avcodec_send_frame(codec, frame) >= 0 && drain(codec, format, stream, packet);
  }
  ok = ok && avcodec_send_frame(codec, nullptr) >= 0 && drain(codec, format, stream, packet);
  ok = ok && av_write_trailer(format) >= 0;
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  if (format->pb) avio_closep(&format->pb);
  avformat_free_context(format);
  return ok;
}
