/*
 * Writes clips in which each picture can be recognised from its pixels, and reads that mark back
 * from decoded RGB. The writer feeds painted frames, and silence when asked for, through one media
 * writer, reusing a single frame of each kind. Bar geometry is shared by painter and reader, so a
 * change to one must be matched in the other. Packet lookup works on a finished file, demuxing it
 * first and then searching its raw bytes.
 */
#include "videofixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "mediawriter.h"

#include <cstdio>
#include <cstring>
#include <vector>

enum { soundRate = 8000, barCount = 8 };

void paintIndexBars(AVFrame* frame, int index) {
  for (int y = 0; y < frame->height; y++) {
    uint8_t* row = frame->data[0] + y * frame->linesize[0];
    for (int x = 0; x < frame->width; x++) {
      // Integer division spreads uneven widths: at width 70, x = 8 is in bar 0 and x = 9 in bar 1.
      // Only the low eight bits of the index are painted, so 256 looks like 0.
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
    // Samples the middle of each bar, away from edges that lossy coding blurs: at width 70, bar 7
    // covers x 62 to 69 and is read at 65.
    int x = (2 * bar + 1) * width / (2 * barCount);
    const uint8_t* px = rgb + ((size_t)(height / 2) * width + x) * 3;
    int level = (px[0] + px[1] + px[2]) / 3;
    if (level > 60 && level < 195) return -1;
    index = index * 2 + (level >= 195 ? 1 : 0);
  }
  return index;
}

// One picture's worth of quiet sound.
static bool writeSound(MediaWriter* w, AVFrame* silence, int index) {
  if (av_frame_make_writable(silence) < 0) return false;
  av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, 1, (AVSampleFormat)silence->format);
  silence->pts = (int64_t)index * silence->nb_samples;
  return writeSoundFrame(w, silence);
}

bool writeClip(const std::string& path, const ClipSpec& clip) {
  MediaWriter w;
  bool ok = openMediaWriter(&w, path.c_str(), clip.container, false);
  if (ok && clip.soundFirst) ok = addSoundTrack(&w, SoundTrackSpec{"pcm_s16le", soundRate, -1, 1, 0, 0, false});
  VideoTrackSpec video = {};
  video.encoder = clip.encoder;
  // B-frames through the encoders' common option, which the options given may refine.
  std::string options = clip.bFrames ? "bf=" + std::to_string(clip.bFrames) : "";
  // Two B-frames and "crf=12" give "bf=2:crf=12". The string must stay unchanged afterwards, since
  // video.options points into it.
  if (clip.options) options += (options.empty() ? "" : ":") + std::string(clip.options);
  video.options = options.empty() ? nullptr : options.c_str();
  video.width = clip.width;
  video.height = clip.height;
  video.fps = clip.fps;
  video.gop = clip.gop;
  video.noBFrames = clip.bFrames == 0;
  video.qscale = clip.qscale;
  ok = ok && addVideoTrack(&w, video) && startMediaWriter(&w, nullptr);
  AVFrame* frame = ok ? allocVideoFrame(&w) : nullptr;
  AVFrame* silence = ok && clip.soundFirst ? allocSoundFrame(&w, soundRate / clip.fps) : nullptr;
  ok = ok && frame && (silence || !clip.soundFirst);
  for (int i = 0; i < clip.pictures && ok; i++) {
    // The encoder may still hold a reference to the previous picture's buffer, so painting needs
    // one of its own.
    if (av_frame_make_writable(frame) < 0) break;
    if (clip.paint) clip.paint(frame, i);
    else paintIndexBars(frame, i);
    frame->pts = clip.gapAt >= 0 && i >= clip.gapAt ? i + 1 : i;
    if (silence) ok = writeSound(&w, silence, i);
    ok = ok && writeVideoFrame(&w, frame);
  }
  ok = ok && finishMediaWriter(&w);
  av_frame_free(&frame);
  av_frame_free(&silence);
  closeMediaWriter(&w);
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
    // The short circuit leaves the count alone for packets of other streams.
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
  // With a 1000-byte payload and a full read of 1064, offsets 0 to 64 are tried; a short read near
  // the file's end tries fewer.
  for (size_t at = 0; at + payload.size() <= got; at++) {
    if (memcmp(bytes.data() + at, payload.data(), payload.size()) == 0) {
      *offset = pos + (int64_t)at;
      *size = (int)payload.size();
      return true;
    }
  }
  return false;
}
