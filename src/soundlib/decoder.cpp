// soundlib pull decoder: a file read through the hooks, demuxed and decoded
// by FFmpeg and converted by libswresample, handed out one block per call.
#include <algorithm>
#include <cstring>
#include <new>

#include "soundlib/internal.h"

// ---- block reader over the hooks --------------------------------------------------------

// Caches the aligned block that holds `position`; false at the end of the
// file or on a hook failure (recorded in hookError).
static bool loadBlock(SndBlockReader& reader, uint64_t position) {
  uint64_t start = position - position % reader.blockAlign;
  if (reader.hookPosition != start) {
    int32_t sought = reader.hooks.seek(reader.handle, (uint32_t)start, reader.userData);
    if (sought != SND_OK) {
      if (!reader.hookError) reader.hookError = sought;
      return false;
    }
    reader.hookPosition = start;
  }
  uint32_t got = 0;
  int32_t result = reader.hooks.read(reader.handle, reader.block, reader.blockAlign, &got, reader.userData);
  got = std::min(got, reader.blockAlign);
  if (result != SND_OK && result != SND_ERR_FILE_EOF) {
    if (!reader.hookError) reader.hookError = result;
    reader.blockLength = 0;
    return false;
  }
  reader.hookPosition = start + got;
  reader.blockStart = start;
  reader.blockLength = got;
  return position < start + got;
}

// Whether the deadline has passed (FFmpeg asks during its blocking calls,
// and every read through the hooks asks too: our own I/O has no protocol
// that would).
static int pastDeadline(void* opaque) {
  SndDecoder* decoder = (SndDecoder*)opaque;
  if (!decoder->deadlineNs || sndMonotonicNs() < decoder->deadlineNs) return 0;
  decoder->timedOut = true;
  return 1;
}

static int readPacket(void* opaque, uint8_t* buffer, int size) {
  if (pastDeadline(opaque)) return AVERROR_EXIT;
  SndBlockReader& reader = ((SndDecoder*)opaque)->reader;
  bool cached = reader.blockLength && reader.position >= reader.blockStart &&
                reader.position < reader.blockStart + reader.blockLength;
  if (!cached && !loadBlock(reader, reader.position)) return reader.hookError ? AVERROR(EIO) : AVERROR_EOF;
  uint64_t offset = reader.position - reader.blockStart;
  int count = (int)std::min<uint64_t>((uint64_t)size, reader.blockLength - offset);
  memcpy(buffer, reader.block + offset, (size_t)count);
  reader.position += (uint64_t)count;
  return count;
}

static int64_t seekPacket(void* opaque, int64_t offset, int whence) {
  SndBlockReader& reader = ((SndDecoder*)opaque)->reader;
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return reader.fileSize ? (int64_t)reader.fileSize : AVERROR(ENOSYS);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
  int64_t base = whence == SEEK_CUR ? (int64_t)reader.position : whence == SEEK_END ? (int64_t)reader.fileSize : 0;
  int64_t target = base + offset;
  if (target < 0) return AVERROR(EINVAL);
  reader.position = (uint64_t)target;  // the hook seeks when the next block is read
  return target;
}

// ---- opening ---------------------------------------------------------------------------------

static SndResult openFile(SndDecoder* decoder, const char* path) {
  SndBlockReader& reader = decoder->reader;
  reader.block = (uint8_t*)av_malloc(reader.blockAlign);
  if (!reader.block) return SND_ERR_OUT_OF_MEMORY;
  int32_t opened = reader.hooks.open(path, 0, &reader.fileSize, &reader.handle, &reader.userData);
  if (opened != SND_OK) {
    reader.handle = nullptr;
    return (SndResult)opened;
  }
  if (!reader.handle) return SND_ERR_FILE_NOTFOUND;
  return SND_OK;
}

// Why FFmpeg could not open the file, in our terms.
static SndResult openFailure(const SndDecoder* decoder, SndResult otherwise) {
  if (decoder->timedOut) return SND_ERR_TIMEOUT;
  if (decoder->reader.hookError) return (SndResult)decoder->reader.hookError;
  if (decoder->reader.fileSize == 0) return SND_ERR_FILE_EOF;
  return otherwise;
}

static SndResult openIo(SndDecoder* decoder) {
  uint8_t* ioBuffer = (uint8_t*)av_malloc(decoder->reader.blockAlign);
  if (!ioBuffer) return SND_ERR_OUT_OF_MEMORY;
  decoder->io = avio_alloc_context(ioBuffer, (int)decoder->reader.blockAlign, 0, decoder, readPacket, nullptr,
                                   seekPacket);
  if (!decoder->io) {
    av_free(ioBuffer);
    return SND_ERR_OUT_OF_MEMORY;
  }
  return SND_OK;
}

// Opens the container on the hooks from the file's first byte, with
// probing bounded in bytes, stream time and (through the deadline) wall time.
static SndResult openDemuxer(SndDecoder* decoder) {
  decoder->format = avformat_alloc_context();
  if (!decoder->format) return SND_ERR_OUT_OF_MEMORY;
  decoder->format->pb = decoder->io;
  decoder->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  decoder->format->probesize = sndProbeBytes;
  decoder->format->max_analyze_duration = sndProbeMicroseconds;
  decoder->format->interrupt_callback = AVIOInterruptCB{pastDeadline, decoder};
  // The path only serves as a hint (its extension); the bytes come through the hooks.
  if (avformat_open_input(&decoder->format, decoder->path.c_str(), nullptr, nullptr) < 0) {
    decoder->format = nullptr;  // freed by FFmpeg
    return openFailure(decoder, SND_ERR_FORMAT_UNKNOWN);
  }
  if (avformat_find_stream_info(decoder->format, nullptr) < 0) return openFailure(decoder, SND_ERR_FORMAT_UNKNOWN);
  if (decoder->timedOut) return SND_ERR_TIMEOUT;
  return SND_OK;
}

// Whether a rate and channel count lie within what the resampler is given.
static SndResult checkAudioShape(int rate, int channels) {
  if (rate < sndMinDecodeRate || rate > sndMaxDecodeRate) return SND_ERR_SAMPLE_RATE;
  if (channels < 1 || channels > sndMaxDecodeChannels) return SND_ERR_TOO_MANY_CHANNELS;
  return SND_OK;
}

static SndResult openCodec(SndDecoder* decoder) {
  const AVCodec* codec = nullptr;
  int index = av_find_best_stream(decoder->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (index == AVERROR_STREAM_NOT_FOUND) return SND_ERR_NO_AUDIO;
  if (index < 0 || !codec) return SND_ERR_CODEC;
  AVStream* stream = decoder->format->streams[index];
  SndResult shape = checkAudioShape(stream->codecpar->sample_rate, stream->codecpar->ch_layout.nb_channels);
  if (shape != SND_OK) return shape;
  decoder->streamIndex = index;
  decoder->codec = avcodec_alloc_context3(codec);
  if (!decoder->codec) return SND_ERR_OUT_OF_MEMORY;
  if (avcodec_parameters_to_context(decoder->codec, stream->codecpar) < 0) return SND_ERR_CODEC;
  // Given the packets' time base, the decoder drops the encoder's delay at
  // the start (MP3, AAC) and moves the timestamps along without a warning.
  decoder->codec->pkt_timebase = stream->time_base;
  decoder->codec->thread_count = 1;
  if (avcodec_open2(decoder->codec, codec, nullptr) < 0) return SND_ERR_CODEC;
  shape = checkAudioShape(decoder->codec->sample_rate, decoder->codec->ch_layout.nb_channels);
  if (shape != SND_OK) return shape;
  decoder->packet = av_packet_alloc();
  decoder->frame = av_frame_alloc();
  if (!decoder->packet || !decoder->frame) return SND_ERR_OUT_OF_MEMORY;
  return SND_OK;
}

// A layout the resampler can mix from: an unspecified order becomes the
// usual layout for that many channels.
static bool usableLayout(const AVChannelLayout* layout, AVChannelLayout* usable) {
  if (layout->order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(layout) == 0) {
    av_channel_layout_default(usable, layout->nb_channels > 0 ? layout->nb_channels : 1);
    return true;
  }
  return av_channel_layout_copy(usable, layout) == 0;
}

// The blocks' layout: what was asked for, the file's own where it was left open.
static SndResult chooseOutput(SndDecoder* decoder, const SndDecoderFormat& format) {
  const AVCodecContext* codec = decoder->codec;
  if (format.sampleFormat >= AV_SAMPLE_FMT_NB || format.sampleFormat < -1) return SND_ERR_INVALID_PARAM;
  decoder->outputRate = format.sampleRate > 0 ? format.sampleRate : codec->sample_rate;
  decoder->outputFormat = format.sampleFormat >= 0 ? (AVSampleFormat)format.sampleFormat : codec->sample_fmt;
  if (format.channels > 0)
    av_channel_layout_default(&decoder->outputLayout, format.channels);
  else if (!usableLayout(&codec->ch_layout, &decoder->outputLayout))
    return SND_ERR_OUT_OF_MEMORY;
  if (decoder->outputFormat == AV_SAMPLE_FMT_NONE) return SND_ERR_INVALID_PARAM;
  return checkAudioShape(decoder->outputRate, decoder->outputLayout.nb_channels);
}

// (Re)builds the resampler for frames of this rate, format and layout.
static SndResult setUpResampler(SndDecoder* decoder, int rate, int format, const AVChannelLayout* layout) {
  SndResult shape = checkAudioShape(rate, layout->nb_channels);
  if (shape != SND_OK) return shape;
  AVChannelLayout input = {};  // copying into it first releases what it holds
  if (!usableLayout(layout, &input)) return SND_ERR_OUT_OF_MEMORY;
  swr_free(&decoder->resampler);
  int made = swr_alloc_set_opts2(&decoder->resampler, &decoder->outputLayout, decoder->outputFormat,
                                 decoder->outputRate, &input, (AVSampleFormat)format, rate, 0, nullptr);
  if (made < 0 || swr_init(decoder->resampler) < 0) {
    av_channel_layout_uninit(&input);
    return SND_ERR_RESAMPLER;
  }
  decoder->inputRate = rate;
  decoder->inputFormat = format;
  av_channel_layout_uninit(&decoder->inputLayout);
  decoder->inputLayout = input;
  return SND_OK;
}

static void closeDecoder(SndDecoder* decoder) {
  av_frame_free(&decoder->frame);
  av_packet_free(&decoder->packet);
  avcodec_free_context(&decoder->codec);
  swr_free(&decoder->resampler);
  av_channel_layout_uninit(&decoder->inputLayout);
  av_channel_layout_uninit(&decoder->outputLayout);
  avformat_close_input(&decoder->format);
  if (decoder->io) {
    av_freep(&decoder->io->buffer);
    avio_context_free(&decoder->io);
  }
  SndBlockReader& reader = decoder->reader;
  if (reader.handle) reader.hooks.close(reader.handle, reader.userData);
  reader.handle = nullptr;
  av_freep(&reader.block);
}

// ---- decoding ------------------------------------------------------------------------------------

// Whether the resampler is set up for frames like this one (streams may
// change rate or layout midway).
static bool resamplerFits(const SndDecoder* decoder, const AVFrame* frame) {
  if (frame->sample_rate != decoder->inputRate || frame->format != decoder->inputFormat) return false;
  AVChannelLayout layout = {};
  if (!usableLayout(&frame->ch_layout, &layout)) return false;
  bool same = av_channel_layout_compare(&layout, &decoder->inputLayout) == 0;
  av_channel_layout_uninit(&layout);
  return same;
}

// Points the block's planes at room for `capacity` frames of the output layout.
static SndResult makeRoom(SndDecoder* decoder, int capacity) {
  int channels = decoder->outputLayout.nb_channels;
  int linesize = 0;
  int bytes = av_samples_get_buffer_size(&linesize, channels, capacity, decoder->outputFormat, 1);
  if (bytes < 0) return SND_ERR_OUT_OF_MEMORY;
  try {
    decoder->scratch.resize((size_t)bytes);
  } catch (const std::bad_alloc&) {
    return SND_ERR_OUT_OF_MEMORY;
  }
  if (av_samples_fill_arrays(decoder->planes, &linesize, decoder->scratch.data(), channels, capacity,
                             decoder->outputFormat, 1) < 0)
    return SND_ERR_OUT_OF_MEMORY;
  return SND_OK;
}

// Converts up to sndMaxSliceFrames of the held frame (or, when `frame` is
// null, flushes what the resampler still holds) into the block.
static SndResult convert(SndDecoder* decoder, const AVFrame* frame) {
  decoder->blockFrames = 0;
  const uint8_t* in[sndMaxDecodeChannels] = {};
  int inCount = 0;
  if (frame) {
    inCount = std::min(frame->nb_samples - decoder->frameOffset, sndMaxSliceFrames);
    bool planar = av_sample_fmt_is_planar((AVSampleFormat)frame->format);
    int channels = frame->ch_layout.nb_channels;
    int stride = av_get_bytes_per_sample((AVSampleFormat)frame->format) * (planar ? 1 : channels);
    for (int p = 0; p < (planar ? channels : 1); p++)
      in[p] = frame->extended_data[p] + (size_t)decoder->frameOffset * stride;
    decoder->frameOffset += inCount;
  }
  int capacity = swr_get_out_samples(decoder->resampler, inCount);
  if (capacity <= 0) return SND_OK;
  SndResult room = makeRoom(decoder, capacity);
  if (room != SND_OK) return room;
  int made = swr_convert(decoder->resampler, decoder->planes, capacity, frame ? in : nullptr, inCount);
  if (made < 0) return SND_ERR_RESAMPLER;
  decoder->blockFrames = made;
  return SND_OK;
}

// Takes the next frame from the decoder into `frame`: true when one came;
// false when the decoder wants input (or is done), with the stage moved on.
static bool receiveFrame(SndDecoder* decoder) {
  if (avcodec_receive_frame(decoder->codec, decoder->frame) == 0) return true;
  // The end, a want of input, or a damaged frame (skipped): the next packet,
  // or after the last one the resampler's tail.
  decoder->stage = decoder->inputEnded ? SndDecodeStage::flush : SndDecodeStage::packets;
  return false;
}

// Feeds the decoder the next packet of the stream; at the end of the
// container it tells the decoder so, and frames (its tail) come next.
static void feedPacket(SndDecoder* decoder) {
  int read = av_read_frame(decoder->format, decoder->packet);
  if (read < 0) {  // the end, or a read fault: either way the pass is over
    avcodec_send_packet(decoder->codec, nullptr);
    decoder->inputEnded = true;
    decoder->stage = SndDecodeStage::frames;
    return;
  }
  bool ours = decoder->packet->stream_index == decoder->streamIndex;
  int sent = ours ? avcodec_send_packet(decoder->codec, decoder->packet) : AVERROR(EINVAL);
  av_packet_unref(decoder->packet);
  // Damaged data (or another stream's) is skipped.
  if (ours && (sent >= 0 || sent == AVERROR(EAGAIN))) decoder->stage = SndDecodeStage::frames;
}

// Makes the next block: SND_OK with frames, SND_ERR_FILE_EOF at the end of the pass.
static SndResult decodeBlock(SndDecoder* decoder) {
  for (;;) {
    if (decoder->deadlineNs && sndMonotonicNs() >= decoder->deadlineNs) return SND_ERR_TIMEOUT;
    switch (decoder->stage) {
      case SndDecodeStage::frames: {
        if (!decoder->frameHeld) {
          if (!receiveFrame(decoder)) break;
          decoder->frameHeld = true;
          decoder->frameOffset = 0;
          if (!resamplerFits(decoder, decoder->frame)) {
            SndResult rebuilt = setUpResampler(decoder, decoder->frame->sample_rate, decoder->frame->format,
                                               &decoder->frame->ch_layout);
            if (rebuilt != SND_OK) return rebuilt;
          }
        }
        SndResult converted = convert(decoder, decoder->frame);
        if (decoder->frameOffset >= decoder->frame->nb_samples) {
          av_frame_unref(decoder->frame);
          decoder->frameHeld = false;
        }
        if (converted != SND_OK) return converted;
        if (decoder->blockFrames > 0) return SND_OK;
        break;
      }
      case SndDecodeStage::packets:
        feedPacket(decoder);
        break;
      case SndDecodeStage::flush: {
        SndResult converted = convert(decoder, nullptr);
        if (converted != SND_OK) return converted;
        if (decoder->blockFrames > 0) return SND_OK;  // flushed again next time, until it is empty
        decoder->stage = SndDecodeStage::ended;
        break;
      }
      case SndDecodeStage::ended:
        return SND_ERR_FILE_EOF;
    }
  }
}

// A fresh pass from the first packet; the resampler is emptied.
static void startPass(SndDecoder* decoder) {
  av_frame_unref(decoder->frame);
  decoder->frameHeld = false;
  decoder->inputEnded = false;
  decoder->blockHeld = false;
  decoder->stage = SndDecodeStage::packets;
}

// Opens the file behind `decoder` and checks that it gives samples; the
// first block stays held for the first sndDecoderNext.
static SndResult openAndCheck(SndDecoder* decoder, const char* path, const SndDecoderFormat& format) {
  decoder->path = path;
  decoder->deadlineNs = sndMonotonicNs() + sndOpenDeadlineNs;
  SndResult result = openFile(decoder, path);
  if (result == SND_OK) result = openIo(decoder);
  if (result == SND_OK) result = openDemuxer(decoder);
  if (result == SND_OK) result = openCodec(decoder);
  if (result == SND_OK) result = chooseOutput(decoder, format);
  if (result == SND_OK)
    result = setUpResampler(decoder, decoder->codec->sample_rate, decoder->codec->sample_fmt,
                            &decoder->codec->ch_layout);
  if (result != SND_OK) return result;
  startPass(decoder);
  result = decodeBlock(decoder);
  decoder->deadlineNs = 0;
  if (decoder->timedOut) return SND_ERR_TIMEOUT;
  if (result == SND_ERR_FILE_EOF) return SND_ERR_FILE_NODATA;
  if (result == SND_OK) decoder->blockHeld = true;
  return result;
}

SndResult sndOpenDecoder(const SndFileHooks& hooks, int blockAlign, const char* path, const SndDecoderFormat& format,
                         SndDecoder** decoder) {
  SndDecoder* made = new (std::nothrow) SndDecoder();
  if (!made) return SND_ERR_OUT_OF_MEMORY;
  made->reader.hooks = hooks;
  made->reader.blockAlign = (uint32_t)blockAlign;
  SndResult result = openAndCheck(made, path, format);
  if (result != SND_OK) {
    closeDecoder(made);
    delete made;
    return result;
  }
  *decoder = made;
  return SND_OK;
}

// ---- the API ---------------------------------------------------------------------------------------

SndResult sndDecoderCreate(SndSystem* system, const char* path, const SndDecoderFormat* format,
                           SndDecoder** decoder) {
  if (!path || !format || !decoder) return SND_ERR_INVALID_PARAM;
  if (system) return sndOpenDecoder(system->hooks, system->blockAlign, path, *format, decoder);
  return sndOpenDecoder(sndStdioHooks(), sndDefaultBlockAlign, path, *format, decoder);
}

SndResult sndDecoderNext(SndDecoder* decoder, const uint8_t* const** planes, int* frames) {
  if (!decoder || !planes || !frames) return SND_ERR_INVALID_PARAM;
  *frames = 0;
  SndResult result = SND_OK;
  if (decoder->blockHeld)
    decoder->blockHeld = false;
  else
    result = decodeBlock(decoder);
  if (result != SND_OK) return result;
  *planes = decoder->planes;
  *frames = decoder->blockFrames;
  return SND_OK;
}

SndResult sndDecoderRestart(SndDecoder* decoder) {
  if (!decoder) return SND_ERR_INVALID_PARAM;
  avformat_close_input(&decoder->format);  // our own I/O context survives it
  if (avio_seek(decoder->io, 0, SEEK_SET) < 0 || openDemuxer(decoder) != SND_OK) return SND_ERR_STREAM_SEEK;
  if (av_find_best_stream(decoder->format, AVMEDIA_TYPE_AUDIO, decoder->streamIndex, -1, nullptr, 0) !=
      decoder->streamIndex)
    return SND_ERR_STREAM_SEEK;
  avcodec_flush_buffers(decoder->codec);
  swr_close(decoder->resampler);
  if (swr_init(decoder->resampler) < 0) return SND_ERR_STREAM_SEEK;
  startPass(decoder);
  return SND_OK;
}

SndResult sndDecoderGetInfo(SndDecoder* decoder, SndDecoderInfo* info) {
  if (!decoder || !info) return SND_ERR_INVALID_PARAM;
  info->sampleRate = decoder->codec->sample_rate;
  info->channels = decoder->codec->ch_layout.nb_channels;
  return SND_OK;
}

SndResult sndDecoderRelease(SndDecoder* decoder) {
  if (!decoder) return SND_ERR_INVALID_PARAM;
  closeDecoder(decoder);
  delete decoder;
  return SND_OK;
}
