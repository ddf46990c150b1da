// The music as the capture's sound track: decoded, converted to the
// encoder's format and handed out in exact sample counts, looping at the end
// of the file as the player's stream does.
#include "soundtrack.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include "common/fatal.h"

static void closeMusicPass(Soundtrack* t) {
  avcodec_free_context(&t->decoder);
  avformat_close_input(&t->input);
  swr_free(&t->resampler);
}

// Opens the file for one pass from its start; false when it cannot be played.
static bool openMusicPass(Soundtrack* t) {
  if (avformat_open_input(&t->input, t->path, nullptr, nullptr) < 0) return false;
  if (avformat_find_stream_info(t->input, nullptr) < 0) return false;
  const AVCodec* codec = nullptr;
  t->streamIndex = av_find_best_stream(t->input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (t->streamIndex < 0 || !codec) return false;
  t->decoder = avcodec_alloc_context3(codec);
  if (!t->decoder) return false;
  avcodec_parameters_to_context(t->decoder, t->input->streams[t->streamIndex]->codecpar);
  // The decoder drops the encoder's delay at the start (MP3, AAC) and, given
  // the packets' time base, moves the timestamps along without a warning.
  t->decoder->pkt_timebase = t->input->streams[t->streamIndex]->time_base;
  t->decoder->thread_count = 1;
  if (avcodec_open2(t->decoder, codec, nullptr) < 0) return false;

  AVChannelLayout from = {};  // the copy below frees what it held first
  if (t->decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&from, t->decoder->ch_layout.nb_channels);
  else
    av_channel_layout_copy(&from, &t->decoder->ch_layout);
  swr_alloc_set_opts2(&t->resampler, &t->layout, t->format, t->sampleRate, &from, t->decoder->sample_fmt,
                      t->decoder->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&from);
  if (!t->resampler || swr_init(t->resampler) < 0) return false;
  t->passEnded = false;
  t->passSamples = 0;
  return true;
}

static void failMusic(const Soundtrack* t) {
  fprintf(stderr, "vantor-capture: cannot play the music file %s\n", t->path);
  exitFatal(-1);
}

// Converts `count` decoded samples (none: flushes the resampler) into the
// queue, dropping what lies before the captured range. Returns the samples made.
static int storeConverted(Soundtrack* t, const uint8_t** in, int count) {
  int room = swr_get_out_samples(t->resampler, count);
  if (room <= 0) return 0;
  uint8_t** out = nullptr;
  if (av_samples_alloc_array_and_samples(&out, nullptr, t->layout.nb_channels, room, t->format, 0) < 0)
    return 0;
  int made = swr_convert(t->resampler, out, room, in, count);
  if (made > 0) {
    av_audio_fifo_write(t->fifo, (void**)out, made);
    t->passSamples += made;
    int drop = (int)std::min<int64_t>(t->skipSamples, av_audio_fifo_size(t->fifo));
    av_audio_fifo_drain(t->fifo, drop);
    t->skipSamples -= drop;
  }
  av_freep(&out[0]);
  av_freep(&out);
  return made > 0 ? made : 0;
}

static void receiveDecoded(Soundtrack* t) {
  while (avcodec_receive_frame(t->decoder, t->decoded) == 0) {
    storeConverted(t, (const uint8_t**)t->decoded->extended_data, t->decoded->nb_samples);
    av_frame_unref(t->decoded);
  }
}

// Decodes one more packet of the music; at the end of the file drains the
// decoder and the resampler and marks the pass as ended.
static void decodeSomeMusic(Soundtrack* t) {
  if (av_read_frame(t->input, t->packet) >= 0) {
    if (t->packet->stream_index == t->streamIndex && avcodec_send_packet(t->decoder, t->packet) >= 0)
      receiveDecoded(t);
    av_packet_unref(t->packet);
    return;
  }
  avcodec_send_packet(t->decoder, nullptr);
  receiveDecoded(t);
  while (storeConverted(t, nullptr, 0) > 0) {
  }
  t->passEnded = true;
}

// Queues at least `count` samples, starting the music over at its end; a
// file that gives no sound at all is heard as silence.
static void fillSoundtrack(Soundtrack* t, int count) {
  while (av_audio_fifo_size(t->fifo) < count) {
    if (!t->passEnded) {
      decodeSomeMusic(t);
      continue;
    }
    if (t->passSamples == 0) {
      int missing = count - av_audio_fifo_size(t->fifo);
      uint8_t** silence = nullptr;
      av_samples_alloc_array_and_samples(&silence, nullptr, t->layout.nb_channels, missing, t->format, 0);
      av_samples_set_silence(silence, 0, missing, t->layout.nb_channels, t->format);
      av_audio_fifo_write(t->fifo, (void**)silence, missing);
      av_freep(&silence[0]);
      av_freep(&silence);
      return;
    }
    closeMusicPass(t);
    if (!openMusicPass(t)) failMusic(t);
  }
}

void openSoundtrack(Soundtrack* t, const char* path, int sampleRate, AVSampleFormat format,
                    const AVChannelLayout* layout, int32_t startMs, int leadSamples) {
  *t = Soundtrack{};
  t->path = path;
  t->sampleRate = sampleRate;
  t->format = format;
  av_channel_layout_copy(&t->layout, layout);
  t->decoded = av_frame_alloc();
  t->packet = av_packet_alloc();
  t->fifo = av_audio_fifo_alloc(format, layout->nb_channels, sampleRate);
  t->skipSamples = (int64_t)startMs * sampleRate / 1000 + leadSamples;
  if (!openMusicPass(t)) failMusic(t);
}

void takeSoundtrackSamples(Soundtrack* t, uint8_t** data, int count) {
  fillSoundtrack(t, count);
  av_audio_fifo_read(t->fifo, (void**)data, count);
}

void closeSoundtrack(Soundtrack* t) {
  closeMusicPass(t);
  av_frame_free(&t->decoded);
  av_packet_free(&t->packet);
  if (t->fifo) av_audio_fifo_free(t->fifo);
  t->fifo = nullptr;
  av_channel_layout_uninit(&t->layout);
}
