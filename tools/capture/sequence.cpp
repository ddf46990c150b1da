// A numbered PNG sequence: frame k of the capture as NAME%05d.png with k,
// each an 8-bit RGB PNG exactly as drawn (the same bytes as a still of that
// time), and with --wav the sound track beside it as a 16-bit PCM WAV. The
// frames are compressed on a pool of threads (each file is independent, so
// the files do not depend on the pool) into a hidden folder beside them,
// and take their names only when the whole sequence is done (output.cpp).
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "capture.h"
#include "mediawriter.h"
#include "script/script.h"
#include "soundtrack.h"

// ---- frames through a pool ------------------------------------------------

// Frames waiting for a thread of the pool, and the threads.
struct PngPool {
  std::vector<std::thread> threads;
  std::deque<std::pair<int64_t, std::vector<uint8_t>>> waiting;  // frame number, RGB rows top first
  size_t limit;        // at most this many frames wait; the GL thread waits beyond
  bool closing = false;
  int error = 0;       // the first failure's errno
  int64_t failedFrame = -1;
  int width, height;
  std::mutex lock;
  std::condition_variable changed;
};

static void runPngThread(PngPool* pool) {
  for (;;) {
    std::pair<int64_t, std::vector<uint8_t>> job;
    {
      std::unique_lock<std::mutex> hold(pool->lock);
      while (pool->waiting.empty() && !pool->closing) pool->changed.wait(hold);
      if (pool->waiting.empty()) return;
      job = std::move(pool->waiting.front());
      pool->waiting.pop_front();
    }
    pool->changed.notify_all();
    int error = 0;
    bool written = writeRgbPng(sequenceTempFrame(job.first).c_str(), job.second.data(), pool->width, pool->height,
                               &error);
    if (!written) {
      std::lock_guard<std::mutex> hold(pool->lock);
      if (!pool->error) pool->error = error ? error : EIO, pool->failedFrame = job.first;
    }
  }
}

// The drawn frame (RGBA, bottom row first) as RGB rows, top first, queued for the pool.
static void queueFrame(PngPool* pool, const uint8_t* rgba, int64_t k) {
  std::vector<uint8_t> rgb((size_t)pool->width * pool->height * 3);
  for (int y = 0; y < pool->height; y++) {
    const uint8_t* from = rgba + (size_t)(pool->height - 1 - y) * pool->width * 4;
    uint8_t* to = &rgb[(size_t)y * pool->width * 3];
    for (int x = 0; x < pool->width; x++) memcpy(to + x * 3, from + x * 4, 3);
  }
  noteSequenceFrameStarted(k);
  std::unique_lock<std::mutex> hold(pool->lock);
  while (pool->waiting.size() >= pool->limit) pool->changed.wait(hold);
  pool->waiting.emplace_back(k, std::move(rgb));
  hold.unlock();
  pool->changed.notify_all();
}

static void finishPool(PngPool* pool, const CaptureOptions* o) {
  {
    std::lock_guard<std::mutex> hold(pool->lock);
    pool->closing = true;
  }
  pool->changed.notify_all();
  for (std::thread& t : pool->threads) t.join();
  if (pool->error)
    failCapture(captureFailed, "cannot write %s: %s", sequenceFrameName(o->outPath, pool->failedFrame).c_str(),
                strerror(pool->error));
}

// ---- the sound beside it ---------------------------------------------------

// The music from FROM for the frames' length, as 16-bit PCM in a WAV file.
static void writeSequenceSound(const CaptureOptions* o, int64_t frames) {
  MediaWriter w{};
  SoundTrackSpec spec = {"pcm_s16le", 0, AV_SAMPLE_FMT_S16, 2, 0, 1, false};
  int rate = musicSampleRate(demoSettings.music);
  spec.sampleRate = rate > 0 ? rate : 48000;
  if (!openMediaWriter(&w, soundTempPath, "wav", true) || !addSoundTrack(&w, spec))
    failCapture(captureFailed, "%s: %s", o->wavPath, w.error.c_str());
  if (!startMediaWriter(&w, nullptr)) failCapture(captureBadUsage, "cannot write %s: %s", o->wavPath, w.error.c_str());
  Soundtrack track;
  openSoundtrack(&track, demoSettings.music, spec.sampleRate, AV_SAMPLE_FMT_S16, 2, o->fromMs, 0);
  int64_t total = frames * spec.sampleRate / o->fps, sent = 0;
  AVFrame* block = allocSoundFrame(&w, 4096);
  if (!block) failCapture(captureFailed, "out of memory");
  while (sent < total) {
    int count = (int)std::min<int64_t>(4096, total - sent);
    av_frame_make_writable(block);
    block->nb_samples = count;
    takeSoundtrackSamples(&track, block->extended_data, count);
    fadeSoundEnd(block->extended_data, AV_SAMPLE_FMT_S16, 2, sent, count, total, spec.sampleRate);
    block->pts = sent;
    sent += count;
    if (!writeSoundFrame(&w, block)) failCapture(captureFailed, "%s: %s", o->wavPath, w.error.c_str());
  }
  if (!finishMediaWriter(&w)) failCapture(captureFailed, "%s: %s", o->wavPath, w.error.c_str());
  av_frame_free(&block);
  closeSoundtrack(&track);
  closeMediaWriter(&w);
}

void capturePngSequence(const CaptureOptions* o) {
  int64_t frames = captureFrameCount(o->fromMs, o->toMs, o->fps);
  if (o->wavPath) writeSequenceSound(o, frames);  // an unplayable music file ends it before any drawing
  double start = secondsNow();
  int64_t unseen = warmUpShow(o->fromMs, o->fps);
  double captureStart = secondsNow();

  PngPool pool;
  pool.width = o->width;
  pool.height = o->height;
  pool.limit = (size_t)o->threads * 2;
  for (int i = 0; i < o->threads; i++) pool.threads.emplace_back(runPngThread, &pool);
  Progress progress;
  startProgress(&progress, "capturing", frames, o->statsPeriod);
  std::vector<uint8_t> rgba((size_t)o->width * o->height * 4);
  for (int64_t k = 0; k < frames; k++) {
    drawShowFrame(captureFrameTime(o->fromMs, k, o->fps));
    readOffscreenRgbaBottomUp(rgba.data());
    queueFrame(&pool, rgba.data(), k);
    stepProgress(&progress);
  }
  finishPool(&pool, o);
  endProgress(&progress);
  keepOutputFile();

  char summary[768];
  snprintf(summary, sizeof summary, "%s: %lld PNG frames (%s to %s) at %dx%d, %d fps, %d to %d ms%s%s", o->outPath,
           (long long)frames, sequenceFrameName(o->outPath, 0).c_str(),
           sequenceFrameName(o->outPath, frames - 1).c_str(), o->width, o->height, o->fps, o->fromMs,
           captureFrameTime(o->fromMs, frames - 1, o->fps), o->wavPath ? ", sound in " : "",
           o->wavPath ? o->wavPath : "");
  size_t n = strlen(summary);
  if (unseen > 0)
    snprintf(summary + n, sizeof summary - n, " (%lld earlier frames skipped by the seek in %.1f s)",
             (long long)unseen, captureStart - start);
  printSummary(summary, frames, secondsNow() - captureStart);
}
