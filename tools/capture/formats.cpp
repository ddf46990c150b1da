// The video formats the capture writes: a container by the file's name, a
// picture codec and a sound codec each either the container's own or chosen
// with --vcodec and --acodec, and the codec's settings (--crf, --preset,
// --profile). Everything is settled and checked with the options, before
// anything is loaded or drawn, and the picture encoder is opened once at the
// capture's size so that a size it cannot take is refused with its reason.
#include <strings.h>

#include <cstdarg>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "capture.h"
#include "videosize.h"

// Picture codecs by FFmpeg's codec name, with the encoder of this system.
static const PictureCodec pictureCodecs[] = {
    // name, encoder, fallback, pixel format, intra only, crf range, preset, profiles (first: default)
    {"h264", "libx264", "mpeg4", AV_PIX_FMT_YUV420P, false, 0, 51, true, {nullptr}},
    {"mpeg4", "mpeg4", nullptr, AV_PIX_FMT_YUV420P, false, -1, -1, false, {nullptr}},
    {"ffv1", "ffv1", nullptr, AV_PIX_FMT_0RGB32, true, -1, -1, false, {nullptr}},
    {"prores", "prores_ks", nullptr, AV_PIX_FMT_YUV422P10LE, true, -1, -1, false,
     {"hq", "proxy", "lt", "standard", "4444", "4444xq", nullptr}},
    {"dnxhd", "dnxhd", nullptr, AV_PIX_FMT_YUV422P, true, -1, -1, false,
     {"dnxhr_hq", "dnxhr_lb", "dnxhr_sq", "dnxhr_hqx", "dnxhr_444", nullptr}},
    {"vp9", "libvpx-vp9", nullptr, AV_PIX_FMT_YUV420P, false, 0, 63, false, {nullptr}},
};

// Containers by file name: the picture codecs each takes and the sound
// codecs, the first of each the default (a missing encoder falls back to
// the next sound codec of the list). A container that cannot record the
// sound encoder's delay (AVI) gets the music moved forward by that delay.
static const CaptureContainer containers[] = {
    {".mp4", "mp4", true, {"h264", "mpeg4", nullptr}, {"aac", "mp3", nullptr}, "movflags=+faststart"},
    {".mkv", "matroska", true, {"h264", "ffv1", "vp9", "prores", "dnxhd", "mpeg4", nullptr},
     {"aac", "mp3", "flac", "pcm_s16le", "pcm_s24le", "opus", nullptr}, nullptr},
    {".avi", "avi", false, {"h264", "mpeg4", nullptr}, {"mp3", "mp2", "pcm_s16le", nullptr}, nullptr},
    {".mov", "mov", true, {"prores", "dnxhd", "h264", nullptr}, {"pcm_s16le", "pcm_s24le", "aac", nullptr}, nullptr},
    {".webm", "webm", true, {"vp9", nullptr}, {"opus", nullptr}, nullptr},
};

// Sound codecs by FFmpeg's codec name, with this system's encoder.
struct SoundCodec {
  const char* name;
  const char* encoder;
};
static const SoundCodec soundCodecs[] = {
    {"aac", "aac"}, {"mp3", "libmp3lame"}, {"mp2", "mp2"}, {"flac", "flac"},
    {"pcm_s16le", "pcm_s16le"}, {"pcm_s24le", "pcm_s24le"}, {"opus", "libopus"},
};

// x264's presets, fastest first.
static const char* const x264Presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                          "medium", "slow", "slower", "veryslow", "placebo", nullptr};

// Defaults: H.264 veryfast is as small as "fast" on this show and four
// times quicker; CRF 18 looks like the drawn frames; VP9's CRF 31 is its
// usual good quality.
constexpr int defaultH264Crf = 18;
constexpr int defaultVp9Crf = 31;
constexpr const char* defaultPreset = "veryfast";

static bool endsWith(const char* text, const char* suffix) {
  size_t a = strlen(text), b = strlen(suffix);
  return a >= b && strcasecmp(text + a - b, suffix) == 0;
}

const CaptureContainer* containerOf(const char* path) {
  for (const CaptureContainer& c : containers)
    if (endsWith(path, c.extension)) return &c;
  return nullptr;
}

const PictureCodec* pictureCodecNamed(const char* name) {
  for (const PictureCodec& c : pictureCodecs)
    if (strcasecmp(c.name, name) == 0 || strcasecmp(c.encoder, name) == 0) return &c;
  if (strcasecmp(name, "dnxhr") == 0 || strcasecmp(name, "libx264") == 0) return pictureCodecNamed(name[0] == 'd' ? "dnxhd" : "h264");
  return nullptr;
}

static const SoundCodec* soundCodecNamed(const char* name) {
  for (const SoundCodec& c : soundCodecs)
    if (strcasecmp(c.name, name) == 0 || strcasecmp(c.encoder, name) == 0) return &c;
  return nullptr;
}

static bool listed(const char* const* names, const char* name) {
  for (int i = 0; names[i]; i++)
    if (strcmp(names[i], name) == 0) return true;
  return false;
}

static std::string joined(const char* const* names) {
  std::string text;
  for (int i = 0; names[i]; i++) text += std::string(i ? ", " : "") + names[i];
  return text;
}

std::string containerNames() {
  std::string text;
  for (const CaptureContainer& c : containers) text += std::string(text.empty() ? "" : ", ") + c.extension;
  return text;
}

// The picture encoder this system has for `codec`, or null.
static const char* pictureEncoder(const PictureCodec* codec) {
  if (avcodec_find_encoder_by_name(codec->encoder)) return codec->encoder;
  if (codec->fallback && avcodec_find_encoder_by_name(codec->fallback)) return codec->fallback;
  return nullptr;
}

// The codec's options as "key=value:key=value", for the encoder.
static std::string encoderOptions(const CaptureFormat* f) {
  char text[160] = "";
  const char* name = f->picture->name;
  if (strcmp(f->encoder, "libx264") == 0)
    snprintf(text, sizeof text, "preset=%s:crf=%d", f->preset, f->crf);
  else if (strcmp(name, "vp9") == 0)
    // Constant quality (b=0), good deadline, rows in parallel on a fixed
    // tile layout, so the same thread count always gives the same file.
    snprintf(text, sizeof text, "crf=%d:b=0:deadline=good:cpu-used=4:row-mt=1:tile-columns=2:auto-alt-ref=0",
             f->crf);
  else if (strcmp(name, "ffv1") == 0)
    // Sliced, so that the threads share one picture; the slice count, not
    // the thread count, shapes the file; each slice carries its CRC.
    snprintf(text, sizeof text, "level=3:slices=16:slicecrc=1");
  else if (f->profile)
    snprintf(text, sizeof text, "profile=%s", f->profile);
  return text;
}

// The pixel format a profile needs: 4:4:4 and 10-bit ones of ProRes and DNxHR.
static AVPixelFormat profilePixelFormat(const PictureCodec* codec, const char* profile) {
  if (!profile) return codec->pixelFormat;
  if (strstr(profile, "444")) return AV_PIX_FMT_YUV444P10LE;
  if (strcmp(profile, "dnxhr_hqx") == 0) return AV_PIX_FMT_YUV422P10LE;
  return codec->pixelFormat;
}

void settleVideoFormat(CaptureOptions* o) {
  CaptureFormat* f = &o->format;
  const CaptureContainer* container = containerOf(o->outPath);
  if (!container)
    failCapture(captureBadUsage, "%s: unknown video type; name the file %s, a PNG sequence NAME%%05d.png "
                "(a still needs --at)", o->outPath, containerNames().c_str());
  f->container = container;
  const char* pictureName = o->lossless ? "ffv1" : o->videoCodec ? o->videoCodec : container->pictures[0];
  if (o->lossless && o->videoCodec && strcasecmp(o->videoCodec, "ffv1") != 0)
    failCapture(captureBadUsage, "--lossless is FFV1; it takes no --vcodec %s", o->videoCodec);
  f->picture = pictureCodecNamed(pictureName);
  if (!f->picture)
    failCapture(captureBadUsage, "--vcodec %s: unknown picture codec; one of %s", pictureName,
                joined(container->pictures).c_str());
  if (!listed(container->pictures, f->picture->name))
    failCapture(captureBadUsage, "%s: a %s file takes the picture codecs %s, not %s", o->outPath,
                container->extension, joined(container->pictures).c_str(), f->picture->name);
  f->encoder = pictureEncoder(f->picture);
  if (!f->encoder)
    failCapture(captureBadUsage, "%s: this system's FFmpeg has no %s encoder", o->outPath, f->picture->encoder);

  // Codec settings, each only where the codec has it.
  f->crf = o->crf;
  if (o->crf >= 0 && (f->picture->crfMax < 0 || strcmp(f->encoder, "mpeg4") == 0))
    failCapture(captureBadUsage, "--crf is for H.264 and VP9; %s has none", f->picture->name);
  if (o->crf > f->picture->crfMax)
    failCapture(captureBadUsage, "--crf for %s is 0 to %d (got %d)", f->picture->name, f->picture->crfMax, o->crf);
  if (f->crf < 0) f->crf = strcmp(f->picture->name, "vp9") == 0 ? defaultVp9Crf : defaultH264Crf;
  f->preset = o->preset ? o->preset : defaultPreset;
  if (o->preset && (!f->picture->hasPreset || strcmp(f->encoder, "libx264") != 0))
    failCapture(captureBadUsage, "--preset is x264's, for H.264; %s has none", f->picture->name);
  if (o->preset && !listed(x264Presets, o->preset))
    failCapture(captureBadUsage, "--preset needs one of %s (got '%s')", joined(x264Presets).c_str(), o->preset);
  f->profile = f->picture->profiles[0];
  if (o->profile && !f->profile)
    failCapture(captureBadUsage, "--profile is for ProRes and DNxHR; %s has none here", f->picture->name);
  if (o->profile && !listed(f->picture->profiles, o->profile))
    failCapture(captureBadUsage, "--profile for %s needs one of %s (got '%s')", f->picture->name,
                joined(f->picture->profiles).c_str(), o->profile);
  if (o->profile) f->profile = o->profile;
  f->pixelFormat = profilePixelFormat(f->picture, f->profile);
  f->options = encoderOptions(f);

  // The sound: the one asked for, or the container's first this system
  // has; a lossless picture gets lossless sound.
  const char* soundName = o->soundCodec ? o->soundCodec : o->lossless ? "flac" : nullptr;
  f->soundEncoder = nullptr;
  if (soundName) {
    const SoundCodec* sound = soundCodecNamed(soundName);
    if (!sound || !listed(container->sounds, sound->name))
      failCapture(captureBadUsage, "%s: a %s file takes the sound codecs %s, not %s", o->outPath,
                  container->extension, joined(container->sounds).c_str(), soundName);
    if (!avcodec_find_encoder_by_name(sound->encoder))
      failCapture(captureBadUsage, "%s: this system's FFmpeg has no %s encoder", o->outPath, sound->encoder);
    f->soundEncoder = sound->encoder;
  }
  for (int i = 0; !f->soundEncoder && container->sounds[i]; i++) {
    const SoundCodec* sound = soundCodecNamed(container->sounds[i]);
    if (sound && avcodec_find_encoder_by_name(sound->encoder)) f->soundEncoder = sound->encoder;
  }
  if (!f->soundEncoder && !o->segment)
    failCapture(captureBadUsage, "%s: this system's FFmpeg has no sound encoder for a %s file", o->outPath,
                container->extension);
}

// ---- sizes ----------------------------------------------------------------

// The encoder's last complaint, caught while the probe opens it.
static std::string encoderComplaint;  // written by keepComplaint during probeVideoSize only
static void keepComplaint(void*, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  char line[256];
  vsnprintf(line, sizeof line, format, args);
  size_t n = strlen(line);
  while (n && (line[n - 1] == '\n' || line[n - 1] == '.')) line[--n] = 0;
  if (n) encoderComplaint = line;
}

void checkVideoSize(const CaptureOptions* o) {
  const CaptureFormat* f = &o->format;
  int largestWidth = 0, largestHeight = 0;
  std::string problem = videoSizeProblem(f->encoder, o->width, o->height, &largestWidth, &largestHeight);
  if (!problem.empty())
    failCapture(captureBadUsage, "%s; give --size %dx%d, or write a PNG sequence (NAME%%05d.png), which takes any "
                "size up to %dx%d", problem.c_str(), largestWidth, largestHeight, maxCaptureSize, maxCaptureSize);
  // Then the encoder itself, at the capture's size and settings: what it
  // refuses is refused now, with its own words, not after the drawing.
  const AVCodec* codec = avcodec_find_encoder_by_name(f->encoder);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) failCapture(captureFailed, "out of memory");
  c->width = o->width;
  c->height = o->height;
  c->time_base = AVRational{1, o->fps};
  c->framerate = AVRational{o->fps, 1};
  c->pix_fmt = f->pixelFormat;
  c->thread_count = 1;
  AVDictionary* settings = nullptr;
  av_dict_parse_string(&settings, f->options.c_str(), "=", ":", 0);
  encoderComplaint.clear();
  av_log_set_callback(keepComplaint);
  av_log_set_level(AV_LOG_ERROR);
  int opened = avcodec_open2(c, codec, &settings);
  av_log_set_level(AV_LOG_FATAL);
  av_log_set_callback(av_log_default_callback);
  av_dict_free(&settings);
  avcodec_free_context(&c);
  if (opened < 0)
    failCapture(captureBadUsage, "%dx%d: FFmpeg's %s encoder refuses this picture size or its settings (%s)",
                o->width, o->height, f->encoder,
                encoderComplaint.empty() ? "no reason given" : encoderComplaint.c_str());
}
