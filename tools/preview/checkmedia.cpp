// The files themselves, as the content check looks at them. Every reader is
// bounded: headers only, packets counted without decoding, music decoded only
// up to a little past the show's end.
#include "checkmedia.h"

#include <png.h>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdio>

#include "audio/audio.h"
#include "common/regularfile.h"
#include "soundlib/soundlib.h"

bool readPngHeaderOnly(const char* path, PngHeader* header) {
  const char* why = nullptr;
  FILE* file = openRegularFile(path, &why);  // a FIFO or device would block the read
  if (!file) return false;
  png_byte signature[8];
  bool isPng = fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
  png_structp png = isPng ? png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr) : nullptr;
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    int type = png_get_color_type(png, info);
    header->bitDepth = png_get_bit_depth(png, info);
    header->rgba = type == PNG_COLOR_TYPE_RGBA;
    const char* kind = type == PNG_COLOR_TYPE_GRAY         ? "grey"
                       : type == PNG_COLOR_TYPE_GRAY_ALPHA ? "grey with alpha"
                       : type == PNG_COLOR_TYPE_PALETTE    ? "palette"
                       : type == PNG_COLOR_TYPE_RGB        ? "RGB"
                                                           : "RGBA";
    header->kindText = std::to_string(header->bitDepth) + "-bit " + kind;
    ok = true;
  }
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  fclose(file);
  return ok;
}

// The flythrough's ground at full strength, and the caption's peak opacity.
static const double warmGround[3] = {0.95, 0.75, 0.5};
static const double captionPeakOpacity = 1.0 / 3.0;

// Relative luminance of an sRGB colour with channels 0..1.
static double luminance(const double c[3]) {
  static const double weights[3] = {0.2126, 0.7152, 0.0722};
  double y = 0;
  for (int i = 0; i < 3; i++) {
    double v = c[i] <= 0.04045 ? c[i] / 12.92 : std::pow((c[i] + 0.055) / 1.055, 2.4);
    y += weights[i] * v;
  }
  return y;
}

double captionContrast(const uint8_t* rgba, int32_t width, int32_t height) {
  if (!rgba || width <= 0 || height <= 0) return 1;
  double ground = luminance(warmGround);
  double best = 1;
  int64_t count = (int64_t)width * height;
  for (int64_t p = 0; p < count; p++) {
    const uint8_t* px = rgba + p * 4;
    if (px[3] == 0) continue;
    // Blending works on the stored values, as GL does.
    double a = px[3] / 255.0 * captionPeakOpacity;
    double c[3];
    for (int i = 0; i < 3; i++) c[i] = warmGround[i] * (1 - a) + px[i] / 255.0 * a;
    double y = luminance(c);
    double ratio = y > ground ? (y + 0.05) / (ground + 0.05) : (ground + 0.05) / (y + 0.05);
    if (ratio > best) best = ratio;
  }
  return best;
}

bool findCaptionExtent(const uint8_t* rgba, int32_t width, int32_t height, CaptionExtent* extent) {
  if (!rgba || width <= 0 || height <= 0) return false;
  const int letterAlpha = 26;  // a tenth of full alpha: softer edges fade into the ground
  bool any = false;
  for (int32_t y = 0; y < height; y++) {
    const uint8_t* row = rgba + (size_t)y * width * 4;
    for (int32_t x = 0; x < width; x++) {
      if (row[x * 4 + 3] <= letterAlpha) continue;
      if (!any) *extent = CaptionExtent{x, y, x, y};
      any = true;
      if (x < extent->left) extent->left = x;
      if (x > extent->right) extent->right = x;
      extent->bottom = y;
    }
  }
  return any;
}

std::string fileStamp(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return "";
  return std::to_string((long long)info.st_size) + "@" + std::to_string((long long)info.st_mtim.tv_sec) + "." +
         std::to_string((long long)info.st_mtim.tv_nsec) + "#" + std::to_string((long long)info.st_ino);
}

// Opens `path` for FFmpeg when it is a regular file, and always as a file
// (as the player does), so that "pipe:0" is no protocol; false with the reason.
static bool openMedia(const char* path, AVFormatContext** format, std::string* why) {
  if (const char* problem = regularFileProblem(path)) {
    *why = problem;
    return false;
  }
  std::string asFile = std::string("file:") + path;
  if (avformat_open_input(format, asFile.c_str(), nullptr, nullptr) != 0) {
    *why = "not a media file FFmpeg knows";
    return false;
  }
  if (avformat_find_stream_info(*format, nullptr) < 0) {
    *why = "its streams cannot be read";
    return false;
  }
  return true;
}

// Opens a decoder for stream `index`; null with the reason.
static AVCodecContext* openDecoder(AVFormatContext* format, int index, std::string* why) {
  const AVCodecParameters* params = format->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(params->codec_id);
  if (!codec) {
    *why = std::string("no decoder for ") + avcodec_get_name(params->codec_id);
    return nullptr;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context || avcodec_parameters_to_context(context, params) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    *why = std::string("the ") + codec->name + " decoder would not open";
    return nullptr;
  }
  return context;
}

void probeVideoFile(const char* path, VideoProbe* probe) {
  *probe = VideoProbe{false, 0, ""};
  AVFormatContext* format = nullptr;
  if (!openMedia(path, &format, &probe->why)) {
    avformat_close_input(&format);
    return;
  }
  int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVCodecContext* decoder = index >= 0 ? openDecoder(format, index, &probe->why) : nullptr;
  if (index < 0) probe->why = "no video stream";
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (decoder && packet && frame && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index && packet->size > 0) {
      probe->pictures++;
      // Decode only until the first picture comes out; after that, count.
      if (!probe->decodes && avcodec_send_packet(decoder, packet) >= 0)
        probe->decodes = avcodec_receive_frame(decoder, frame) == 0;
    }
    av_packet_unref(packet);
  }
  if (decoder && !probe->decodes) {
    avcodec_send_packet(decoder, nullptr);
    probe->decodes = avcodec_receive_frame(decoder, frame) == 0;
    if (!probe->decodes) probe->why = "the decoder gave no picture";
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
}

void (*hostMusicProbe)(const char* path, MusicProbe* probe) = nullptr;

// The music through the player's own decoder, so that what it refuses (no
// samples, absurd rates...) is refused here too, for the same reason.
void probeMusicFile(const char* path, MusicProbe* probe) {
  *probe = MusicProbe{false, 0, ""};
  SndDecoderFormat own = {0, -1, 0};
  SndDecoder* decoder = nullptr;
  SndResult opened = sndDecoderCreate(nullptr, path, &own, &decoder);
  if (opened != SND_OK) {
    probe->why = musicProblem(path, opened);
    return;
  }
  SndDecoderInfo info = {};
  sndDecoderGetInfo(decoder, &info);
  int64_t samples = 0;
  while (samples < musicProbeSeconds * info.sampleRate) {
    const uint8_t* const* planes = nullptr;
    int frames = 0;
    if (sndDecoderNext(decoder, &planes, &frames) != SND_OK) break;
    samples += frames;
  }
  sndDecoderRelease(decoder);
  probe->decodes = true;  // opening found samples
  probe->seconds = (double)samples / info.sampleRate;
}
