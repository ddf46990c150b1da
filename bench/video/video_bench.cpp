// Cost of one 40 ms video step (decode + convert to RGB24) at three picture
// sizes, against the floor: a plain decode-and-convert loop over the same
// file with the same libraries and conversion, measured in the same run.
//
// Usage: bench_video [rounds]   (default 5; medians are printed)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/messages.h"
#include "audio/audio.h"
#include "textures/textures.h"
#include "video/video.h"
#include "videofixture.h"

static const struct {
  int width, height;
} sizes[] = {{320, 240}, {640, 480}, {1280, 720}};

// 250 pictures at 25 a second make a ten-second clip of 40 ms pictures, which is why measureSteps
// moves the time on by 40 per call.
enum { clipPictures = 250, clipFps = 25 };

static double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A busy moving picture: drifting waves, a sliding checkerboard and fixed grain.
static void paintBusy(AVFrame* frame, int t) {
  for (int y = 0; y < frame->height; y++) {
    uint8_t* row = frame->data[0] + y * frame->linesize[0];
    for (int x = 0; x < frame->width; x++) {
      double wave = 50 * sin(x * 0.03 + t * 0.21) * cos(y * 0.025 - t * 0.13);
      // Squares of 24 pixels whose column and row numbers are added; the lowest bit picks the
      // shade. At t = 0, x = 30, y = 5 gives 1 + 0, odd, so +30.
      int check = (((x + 3 * t) / 24 + (y + t) / 24) & 1) ? 30 : -30;
      // The unsigned products wrap, and the shift keeps the top 5 bits, 0 to 31, so grain runs
      // from -16 to 15. Without t in it, it stays put from picture to picture.
      int grain = (int)((x * 2654435761u ^ y * 40503u) >> 27) - 16;
      int v = 128 + (int)wave + check + grain;
      // The terms add up to 32 at the least and 223 at the most, so the clamp only matters if an
      // amplitude above is raised.
      row[x] = (uint8_t)std::min(235, std::max(16, v));
    }
  }
  for (int plane = 1; plane < 3; plane++)
    for (int y = 0; y < frame->height / 2; y++) {
      uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
      for (int x = 0; x < frame->width / 2; x++)
        row[x] = (uint8_t)(128 + 40 * sin((plane == 1 ? x : y) * 0.05 + t * 0.1));
    }
}

// Milliseconds per step of the program's own path: a video slot advanced by
// 40 ms of demo time per call, every call one decode and one conversion.
static double measureSteps(const std::string& path) {
  resetTexturesForTests();
  resetVideoForTests();
  // Static, so the entries start zeroed and outlive the call: the texture slot keeps a pointer to
  // its stream.
  static VideoStream streams[64];
  static int used = 0;
  VideoStream* stream = &streams[used++ % 64];
  LoadProblem problem;
  if (openVideoStream(stream, path.c_str(), &problem) != 0) return -1;
  int slot = allocateTextureSlot();
  textureTable.slots[slot].kind = Video;
  textureTable.slots[slot].video = stream;
  // Opening the file stays outside the timing, as in measureFloor.
  double start = nowMs();
  for (int step = 0; step < clipPictures; step++) {
    // The video update reads demoTimeMs, so it is set ahead of the call, to the same value: 0, 40
    // and so on up to 9960.
    demoTimeMs = 40 * step;
    advanceVideoSlots(40 * step);
  }
  return (nowMs() - start) / clipPictures;
}

// Milliseconds per picture of a bare loop: read, send, receive, sws_scale
// into a packed RGB24 buffer.
static double measureFloor(const std::string& path) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(in, nullptr);
  int index = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(in->streams[index]->codecpar->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, in->streams[index]->codecpar);
  avcodec_open2(dec, codec, nullptr);
  int w = dec->width, h = dec->height;
  uint8_t* rgb = (uint8_t*)av_malloc((size_t)w * h * 3);
  uint8_t* dst[4] = {rgb};
  // Packed rows without padding, three bytes a pixel: 960 bytes a row and 230400 in all at
  // 320x240.
  int dstStride[4] = {w * 3};
  SwsContext* sws = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int pictures = 0;
  double start = nowMs();
  while (av_read_frame(in, pkt) >= 0) {
    if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0) {
      // A packet may give no picture or several, so the decoder is emptied before the next one is
      // sent.
      while (avcodec_receive_frame(dec, frame) == 0) {
        // Hands back the same context while sizes and format stay the same, so a steady clip pays
        // the set-up cost on its first picture only.
        sws = sws_getCachedContext(sws, frame->width, frame->height, (AVPixelFormat)frame->format, w,
                                   h, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        pictures++;
      }
    }
    av_packet_unref(pkt);
  }
  double perPicture = (nowMs() - start) / std::max(1, pictures);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  sws_freeContext(sws);
  av_free(rgb);
  avcodec_free_context(&dec);
  avformat_close_input(&in);
  return perPicture;
}

// Takes a copy, so sorting leaves the caller's vector alone. Needs at least one value, which main
// ensures by running one round or more; five values give the third smallest, an even count the
// upper of the middle two.
static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  // mkdtemp writes the final name into this array, so it must be writable, and dir points into it.
  char dirPattern[] = "/tmp/vantor-benchvideo-XXXXXX";
  const char* dir = mkdtemp(dirPattern);
  if (!dir) return 1;

  printf("video step: decode + convert to packed RGB24, %d pictures per clip, median of %d rounds\n",
         clipPictures, rounds);
  printf("%-10s %10s %10s %8s %12s\n", "size", "step ms", "floor ms", "ratio", "clip kB/pic");
  for (const auto& size : sizes) {
    ClipSpec spec;
    spec.width = size.width;
    spec.height = size.height;
    spec.fps = clipFps;
    spec.pictures = clipPictures;
    spec.gop = 12;
    spec.qscale = 4;
    spec.paint = paintBusy;
    std::string path = std::string(dir) + "/busy" + std::to_string(size.width) + ".avi";
    if (!writeClip(path, spec)) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    FILE* f = fopen(path.c_str(), "rb");
    fseek(f, 0, SEEK_END);
    double kBPerPicture = ftell(f) / 1024.0 / clipPictures;
    fclose(f);

    measureFloor(path);  // warm the page cache and the libraries
    std::vector<double> steps, floors;
    // Both paths alternate within each round, so a machine that slows down or speeds up affects
    // both medians alike.
    for (int r = 0; r < rounds; r++) {
      steps.push_back(measureSteps(path));
      floors.push_back(measureFloor(path));
    }
    double step = median(steps), floor = median(floors);
    char label[32];
    snprintf(label, sizeof label, "%dx%d", size.width, size.height);
    printf("%-10s %10.3f %10.3f %8.3f %12.1f\n", label, step, floor, step / floor, kBPerPicture);
    remove(path.c_str());
  }
  remove(dir);
  return 0;
}
