// The capture's two stages side by side: the GL thread draws frame k + 1
// while an encoder thread converts and encodes frame k. Frames pass through a
// small ring of read-back buffers in order, one at a time, so the encoder
// sees exactly the sequence of frames and calls that a single thread makes,
// and the file comes out the same byte for byte.
#include "capture.h"

static void runEncoderStage(FramePipeline* p) {
  for (;;) {
    int64_t k;
    {
      std::unique_lock<std::mutex> hold(p->lock);
      while (p->encoded == p->handedOver && !p->closing) p->changed.wait(hold);
      if (p->encoded == p->handedOver) return;  // closing, and nothing left
      k = p->encoded;
    }
    p->encodeFrame(p->context, p->buffers[k % p->buffers.size()].data(), k);
    {
      std::lock_guard<std::mutex> hold(p->lock);
      p->encoded++;
    }
    p->changed.notify_all();
  }
}

void startPipeline(FramePipeline* p, size_t frameBytes, int depth, EncodeFrameCall encodeFrame, void* context) {
  p->buffers.assign(depth, std::vector<uint8_t>(frameBytes));
  p->handedOver = 0;
  p->encoded = 0;
  p->closing = false;
  p->encodeFrame = encodeFrame;
  p->context = context;
  p->encoder = std::thread(runEncoderStage, p);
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
  p->encoder.join();
}
