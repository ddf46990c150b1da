// The frame size a video file declares, read from its container without
// opening a decoder: what the memory budget counts before anything loads.
extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

#include "common/regularfile.h"
#include "video/video.h"

bool readVideoFrameSize(const char* path, int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (regularFileProblem(path)) return false;
  AVFormatContext* container = nullptr;
  std::string asFile = std::string("file:") + path;  // never another of FFmpeg's protocols
  if (avformat_open_input(&container, asFile.c_str(), nullptr, nullptr) != 0) return false;
  bool found = false;
  if (avformat_find_stream_info(container, nullptr) >= 0) {
    for (unsigned i = 0; i < container->nb_streams && !found; i++) {
      const AVCodecParameters* params = container->streams[i]->codecpar;
      if (params->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      *width = params->width;
      *height = params->height;
      found = true;
    }
  }
  avformat_close_input(&container);
  return found;
}
