// soundlib streams: FFmpeg decoding through the file hooks, resampling to
// the output format, and the decoder thread that keeps the ring filled.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "soundlib/internal.h"

constexpr auto decoderIdleWait = std::chrono::milliseconds(5);  // recheck when the output went quiet
constexpr auto prefillTimeout = std::chrono::seconds(2);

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

static int readPacket(void* opaque, uint8_t* buffer, int size) {
  SndBlockReader& reader = *(SndBlockReader*)opaque;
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
  SndBlockReader& reader = *(SndBlockReader*)opaque;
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

static SndResult openFile(SndSound* sound, const char* path) {
  SndBlockReader& reader = sound->reader;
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
static SndResult openFailure(const SndSound* sound, SndResult otherwise) {
  if (sound->reader.hookError) return (SndResult)sound->reader.hookError;
  if (sound->reader.fileSize == 0) return SND_ERR_FILE_EOF;
  return otherwise;
}

static SndResult openIo(SndSound* sound) {
  uint8_t* ioBuffer = (uint8_t*)av_malloc(sound->reader.blockAlign);
  if (!ioBuffer) return SND_ERR_OUT_OF_MEMORY;
  sound->io = avio_alloc_context(ioBuffer, (int)sound->reader.blockAlign, 0, &sound->reader, readPacket, nullptr,
                                 seekPacket);
  if (!sound->io) {
    av_free(ioBuffer);
    return SND_ERR_OUT_OF_MEMORY;
  }
  return SND_OK;
}

// Opens the container on the hooks from the file's first byte.
static SndResult openDemuxer(SndSound* sound) {
  sound->format = avformat_alloc_context();
  if (!sound->format) return SND_ERR_OUT_OF_MEMORY;
  sound->format->pb = sound->io;
  sound->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The path only serves as a hint (its extension); the bytes come through the hooks.
  if (avformat_open_input(&sound->format, sound->path.c_str(), nullptr, nullptr) < 0) {
    sound->format = nullptr;  // freed by FFmpeg
    return openFailure(sound, SND_ERR_FORMAT_UNKNOWN);
  }
  if (avformat_find_stream_info(sound->format, nullptr) < 0) return openFailure(sound, SND_ERR_FORMAT_UNKNOWN);
  return SND_OK;
}

static SndResult openDecoder(SndSound* sound) {
  const AVCodec* decoder = nullptr;
  int index = av_find_best_stream(sound->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (index == AVERROR_STREAM_NOT_FOUND) return SND_ERR_NO_AUDIO;
  if (index < 0 || !decoder) return SND_ERR_CODEC;
  AVStream* stream = sound->format->streams[index];
  sound->streamIndex = index;
  sound->codec = avcodec_alloc_context3(decoder);
  if (!sound->codec) return SND_ERR_OUT_OF_MEMORY;
  if (avcodec_parameters_to_context(sound->codec, stream->codecpar) < 0) return SND_ERR_CODEC;
  sound->codec->pkt_timebase = stream->time_base;
  if (avcodec_open2(sound->codec, decoder, nullptr) < 0) return SND_ERR_CODEC;
  sound->packet = av_packet_alloc();
  sound->frame = av_frame_alloc();
  if (!sound->packet || !sound->frame) return SND_ERR_OUT_OF_MEMORY;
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

// (Re)builds the resampler for frames of this rate, format and layout.
static SndResult setUpResampler(SndSound* sound, int rate, int format, const AVChannelLayout* layout) {
  AVChannelLayout input = {};  // copying into it first releases what it holds
  if (!usableLayout(layout, &input)) return SND_ERR_OUT_OF_MEMORY;
  AVChannelLayout output = AV_CHANNEL_LAYOUT_STEREO;
  swr_free(&sound->resampler);
  int made = swr_alloc_set_opts2(&sound->resampler, &output, AV_SAMPLE_FMT_S16, snd.output.sampleRate, &input,
                                 (AVSampleFormat)format, rate, 0, nullptr);
  if (made < 0 || swr_init(sound->resampler) < 0) {
    av_channel_layout_uninit(&input);
    return SND_ERR_RESAMPLER;
  }
  sound->inputRate = rate;
  sound->inputFormat = format;
  av_channel_layout_uninit(&sound->inputLayout);
  sound->inputLayout = input;
  return SND_OK;
}

// Opens `path` through the hooks and prepares decoding and resampling.
SndResult sndOpenStream(SndSound* sound, const char* path) {
  sound->ring.samples = new (std::nothrow) int16_t[(size_t)sndRingFrames * sndOutputChannels];
  if (!sound->ring.samples) return SND_ERR_OUT_OF_MEMORY;
  sound->path = path;
  SndResult result = openFile(sound, path);
  if (result == SND_OK) result = openIo(sound);
  if (result == SND_OK) result = openDemuxer(sound);
  if (result == SND_OK) result = openDecoder(sound);
  if (result == SND_OK)
    result = setUpResampler(sound, sound->codec->sample_rate, sound->codec->sample_fmt, &sound->codec->ch_layout);
  return result;
}

void sndCloseStream(SndSound* sound) {
  av_frame_free(&sound->frame);
  av_packet_free(&sound->packet);
  avcodec_free_context(&sound->codec);
  swr_free(&sound->resampler);
  av_channel_layout_uninit(&sound->inputLayout);
  avformat_close_input(&sound->format);
  if (sound->io) {
    av_freep(&sound->io->buffer);
    avio_context_free(&sound->io);
  }
  SndBlockReader& reader = sound->reader;
  if (reader.handle) reader.hooks.close(reader.handle, reader.userData);
  reader.handle = nullptr;
  av_freep(&reader.block);
  delete[] sound->ring.samples;
  sound->ring.samples = nullptr;
}

// ---- decoding into the ring (decoder thread) ------------------------------------------------------

// Waits until the ring has room (true) or a stop is requested (false).
static bool waitForRoom(SndSound* sound, uint64_t* room) {
  SndRing& ring = sound->ring;
  for (;;) {
    if (sound->stopRequested.load()) return false;
    uint64_t used = ring.written.load(std::memory_order_relaxed) - ring.read.load(std::memory_order_acquire);
    if (used < sndRingFrames) {
      *room = sndRingFrames - used;
      return true;
    }
    std::unique_lock<std::mutex> hold(sound->wakeLock);
    sound->wake.wait_for(hold, decoderIdleWait);
  }
}

static bool pushFrames(SndSound* sound, const int16_t* frames, uint64_t count) {
  SndRing& ring = sound->ring;
  while (count) {
    uint64_t room = 0;
    if (!waitForRoom(sound, &room)) return false;
    uint64_t at = ring.written.load(std::memory_order_relaxed);
    uint64_t chunk = std::min({room, count, sndRingFrames - (at & (sndRingFrames - 1))});
    memcpy(ring.samples + (at & (sndRingFrames - 1)) * sndOutputChannels, frames,
           (size_t)chunk * sndOutputChannels * sizeof(int16_t));
    ring.written.store(at + chunk, std::memory_order_release);
    frames += chunk * sndOutputChannels;
    count -= chunk;
  }
  return true;
}

// Marks the next frame written as the first of a new pass of the music.
static bool pushLoopMark(SndSound* sound) {
  SndRing& ring = sound->ring;
  for (;;) {
    if (sound->stopRequested.load()) return false;
    uint64_t written = ring.marksWritten.load(std::memory_order_relaxed);
    if (written - ring.marksRead.load(std::memory_order_acquire) < sndLoopMarkSlots) {
      ring.loopMarks[written % sndLoopMarkSlots] = ring.written.load(std::memory_order_relaxed);
      ring.marksWritten.store(written + 1, std::memory_order_release);
      return true;
    }
    std::unique_lock<std::mutex> hold(sound->wakeLock);
    sound->wake.wait_for(hold, decoderIdleWait);
  }
}

// Whether the resampler is set up for frames like this one (streams may
// change rate or layout midway).
static bool resamplerFits(const SndSound* sound, const AVFrame* frame) {
  if (frame->sample_rate != sound->inputRate || frame->format != sound->inputFormat) return false;
  AVChannelLayout layout = {};
  if (!usableLayout(&frame->ch_layout, &layout)) return false;
  bool same = av_channel_layout_compare(&layout, &sound->inputLayout) == 0;
  av_channel_layout_uninit(&layout);
  return same;
}

// Converts `frame` (or, when null, what the resampler still holds) and pushes it.
static bool convertAndPush(SndSound* sound, const AVFrame* frame, uint64_t* produced) {
  if (frame && !resamplerFits(sound, frame) &&
      setUpResampler(sound, frame->sample_rate, frame->format, &frame->ch_layout) != SND_OK)
    return false;
  int inCount = frame ? frame->nb_samples : 0;
  int capacity = swr_get_out_samples(sound->resampler, inCount);
  if (capacity <= 0) return true;
  sound->converted.resize((size_t)capacity * sndOutputChannels);
  uint8_t* out = (uint8_t*)sound->converted.data();
  int made = swr_convert(sound->resampler, &out, capacity, frame ? (const uint8_t**)frame->extended_data : nullptr,
                         inCount);
  if (made <= 0) return made == 0;
  *produced += (uint64_t)made;
  return pushFrames(sound, sound->converted.data(), (uint64_t)made);
}

// Receives every frame the decoder has ready; false on stop or a fatal fault.
static bool drainDecoder(SndSound* sound, uint64_t* produced) {
  for (;;) {
    int received = avcodec_receive_frame(sound->codec, sound->frame);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
    if (received < 0) return true;  // a damaged frame: skip it
    bool ok = convertAndPush(sound, sound->frame, produced);
    av_frame_unref(sound->frame);
    if (!ok) return false;
  }
}

// Decodes the file from where it stands to its end; false on stop or fault.
static bool decodePass(SndSound* sound, uint64_t* produced) {
  for (;;) {
    if (sound->stopRequested.load()) return false;
    int read = av_read_frame(sound->format, sound->packet);
    if (read < 0) break;  // the end, or a read fault: either way the pass is over
    if (sound->packet->stream_index == sound->streamIndex) {
      int sent = avcodec_send_packet(sound->codec, sound->packet);
      av_packet_unref(sound->packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) continue;  // damaged data: skip the packet
      if (!drainDecoder(sound, produced)) return false;
    } else {
      av_packet_unref(sound->packet);
    }
  }
  avcodec_send_packet(sound->codec, nullptr);  // flush the decoder's tail
  if (!drainDecoder(sound, produced)) return false;
  return convertAndPush(sound, nullptr, produced);  // and the resampler's
}

// Back to the first sample, ready for another pass. The container is opened
// anew rather than sought: a fresh start drops the codec's start padding
// again exactly as on the first pass, so that passes join without a gap.
static bool restartStream(SndSound* sound) {
  avformat_close_input(&sound->format);  // our own I/O context survives it
  if (avio_seek(sound->io, 0, SEEK_SET) < 0 || openDemuxer(sound) != SND_OK) return false;
  if (av_find_best_stream(sound->format, AVMEDIA_TYPE_AUDIO, sound->streamIndex, -1, nullptr, 0) !=
      sound->streamIndex)
    return false;
  avcodec_flush_buffers(sound->codec);
  swr_close(sound->resampler);
  return swr_init(sound->resampler) >= 0;
}

// Decoder thread: pass after pass, a loop mark between passes, until a
// stop, the end of a sound that does not loop, or a pass that yields nothing.
static void runDecoder(SndSound* sound) {
  for (;;) {
    uint64_t produced = 0;
    if (!decodePass(sound, &produced)) break;
    if (!sound->loop || produced == 0 || !restartStream(sound)) break;
    if (!pushLoopMark(sound)) break;
  }
  sound->finished.store(true);
}

SndResult sndStartDecoder(SndSound* sound) {
  sound->stopRequested.store(false);
  sound->finished.store(false);
  try {
    sound->decoder = std::thread(runDecoder, sound);
  } catch (const std::system_error&) {
    return SND_ERR_THREAD;
  }
  return SND_OK;
}

void sndStopDecoder(SndSound* sound) {
  if (!sound->decoder.joinable()) return;
  sound->stopRequested.store(true);
  sound->wake.notify_all();
  sound->decoder.join();
}

// Starts decoding over from the first sample with an empty ring.
SndResult sndRewindStream(SndSound* sound) {
  sndStopDecoder(sound);
  SndRing& ring = sound->ring;
  ring.written.store(0);
  ring.read.store(0);
  ring.marksWritten.store(0);
  ring.marksRead.store(0);
  if (!restartStream(sound)) return SND_ERR_STREAM_SEEK;
  return sndStartDecoder(sound);
}

// Waits (briefly) until the ring holds `frames` frames or the decoder is done.
void sndWaitForPrefill(SndSound* sound, uint32_t frames) {
  auto deadline = std::chrono::steady_clock::now() + prefillTimeout;
  while (std::chrono::steady_clock::now() < deadline && !sound->finished.load()) {
    SndRing& ring = sound->ring;
    if (ring.written.load(std::memory_order_acquire) - ring.read.load() >= frames) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
