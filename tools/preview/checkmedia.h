// checkmedia: what the content check looks at in the files themselves: a
// PNG's stored kind, a caption's contrast over the flythrough's ground, how
// many pictures a video holds, how long the music lasts.
#pragma once

#include <cstdint>
#include <string>

struct PngHeader {
  int bitDepth;
  bool rgba;             // colour type RGBA
  std::string kindText;  // e.g. "16-bit RGB", "8-bit palette"
};
// Reads only the header of the PNG at `path`; false when it is not a PNG.
bool readPngHeaderOnly(const char* path, PngHeader* header);

// The contrast a caption reaches: over its pixels, the highest contrast ratio
// (relative luminance) of the caption at a third of its alpha over the
// flythrough's warm ground, against that ground. 1 for no pixels.
double captionContrast(const uint8_t* rgba, int32_t width, int32_t height);
constexpr double minCaptionContrast = 2.0;

struct VideoProbe {
  bool decodes;       // a first picture came out of the decoder
  int64_t pictures;   // packets of the first video stream that hold a picture
  std::string why;    // when it does not decode
};
void probeVideoFile(const char* path, VideoProbe* probe);

struct MusicProbe {
  bool decodes;      // sound came out of the decoder
  double seconds;    // decoded length, counted up to a little past the show
  std::string why;
};
// Music is decoded up to this length at most: enough to know it outlasts the show.
constexpr double musicProbeSeconds = 180;
void probeMusicFile(const char* path, MusicProbe* probe);
// The check's music probe when set (written once at start, by a host that
// plays the music through a decoder of its own: the workbench's browser);
// null: probeMusicFile, kept while the file stays the same.
extern void (*hostMusicProbe)(const char* path, MusicProbe* probe);

// Where a caption's letters are: the smallest rectangle holding every pixel
// of more than a tenth of full alpha; false when there are none.
struct CaptionExtent {
  int32_t left, top, right, bottom;  // inclusive, in pixels, top row 0
};
bool findCaptionExtent(const uint8_t* rgba, int32_t width, int32_t height, CaptionExtent* extent);

// Size and modification time of `path` as text, "" when it cannot be told:
// a file with the same stamp is taken to be unchanged.
std::string fileStamp(const char* path);
