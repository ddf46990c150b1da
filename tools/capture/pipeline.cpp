// The capture's three stages side by side: the GL thread draws frame k + 2
// while converter threads turn frame k + 1 into the encoder's pixel format
// and the encoder thread encodes frame k. Frames pass through a ring of
// read-back buffers; each frame is converted on its own, by whichever
// converter takes it, and the encoder takes them strictly in order, one at a
// time, so it sees exactly the sequence of frames and calls that a single
// thread makes, and the file comes out the same byte for byte whatever the
// number of converters or the machine's load.
#include "capture.h"

static void runConverter(FramePipeline* p, int worker) {
  for (;;) {
    int64_t k;
    {
      std::unique_lock<std::mutex> hold(p->lock);
      while (p->claimed == p->handedOver && !p->closing) p->changed.wait(hold);
      if (p->claimed == p->handedOver) return;  // closing, and nothing left
      k = p->claimed++;
    }
    int slot = (int)(k % p->buffers.size());
    p->convertFrame(p->context, worker, p->buffers[slot].data(), slot);
    {
      std::lock_guard<std::mutex> hold(p->lock);
      p->converted[slot] = k;
    }
    p->changed.notify_all();
  }
}

static void runEncoder(FramePipeline* p) {
  for (;;) {
    int64_t k;
    int slot;
    {
      std::unique_lock<std::mutex> hold(p->lock);
      for (;;) {
        slot = (int)(p->encoded % p->buffers.size());
        if (p->encoded < p->handedOver && p->converted[slot] == p->encoded) break;
        if (p->encoded == p->handedOver && p->closing) return;  // nothing left
        p->changed.wait(hold);
      }
      k = p->encoded;
    }
    p->encodeFrame(p->context, slot, k);
    {
      std::lock_guard<std::mutex> hold(p->lock);
      p->encoded++;
    }
    p->changed.notify_all();
  }
}

void startPipeline(FramePipeline* p, size_t frameBytes, int depth, int converters, ConvertFrameCall convertFrame,
                   EncodeFrameCall encodeFrame, void* context) {
  p->buffers.assign(depth, std::vector<uint8_t>(frameBytes));
  p->converted.assign(depth, -1);
  p->handedOver = 0;
  p->claimed = 0;
  p->encoded = 0;
  p->closing = false;
  p->convertFrame = convertFrame;
  p->encodeFrame = encodeFrame;
  p->context = context;
  for (int i = 0; i < converters; i++) p->converters.emplace_back(runConverter, p, i);
  p->encoder = std::thread(runEncoder, p);
}

uint8_t* takeFreeFrame(FramePipeline* p) {
  std::unique_lock<std::mutex> hold(p->lock);
  while (p->handedOver - p->encoded == (int64_t)p->buffers.size()) p->changed.wait(hold);
  return p->buffers[p->handedOver % p->buffers.size()].data();
}

void handOverFrame(FramePipeline* p) {
  {
    std::lock_guard<std::mutex> hold(p->lock);
    p->handedOver++;
  }
  p->changed.notify_all();
}

void finishPipeline(FramePipeline* p) {
  {
    std::lock_guard<std::mutex> hold(p->lock);
    p->closing = true;
  }
  p->changed.notify_all();
  for (std::thread& t : p->converters) t.join();
  p->converters.clear();
  p->encoder.join();
}
