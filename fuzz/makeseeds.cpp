// fuzz-seeds: writes the fuzz targets' starting inputs with the tests' own
// fixture writers, small enough that the fuzzers run many inputs a second.
//
//   fuzz-seeds FOLDER   writes FOLDER/{script,png,video,sound,capture_options}/ and
//                       FOLDER/show/data/ (the files the script seeds name)
#include <png.h>
#include <sys/stat.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <string>
#include <vector>

#include "pngfixtures.h"
#include "support.h"
#include "tonefile.h"
#include "videofixture.h"

// A failed seed does not stop the run; the count only turns the exit status into 1 at the end.
static int failures = 0;  // seeds that could not be written

static void check(bool written, const std::string& path) {
  if (written) return;
  fprintf(stderr, "fuzz-seeds: cannot write %s\n", path.c_str());
  failures++;
}

// The result of mkdir is ignored, so an existing folder is simply reused and a folder that could
// not be made shows up as failed seeds. Only the last level is created, so parents must come
// first; returning the path lets calls nest.
static std::string makeFolder(const std::string& path) {
  mkdir(path.c_str(), 0755);
  return path;
}

// ---- pictures ----

static PngPicture filledPicture(int width, int height, int colourType, int bitDepth) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colourType = colourType;
  p.bitDepth = bitDepth;
  int channels = colourType == PNG_COLOR_TYPE_RGBA ? 4 : colourType == PNG_COLOR_TYPE_RGB ? 3
                 : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  // Rounds a row up to whole bytes, as PNG packs small samples: 5 pixels of 1-bit grey take (5 +
  // 7) / 8 = 1 byte, 5 pixels of 16-bit RGB take 240 / 8 = 30.
  size_t rowBytes = ((size_t)width * channels * bitDepth + 7) / 8;
  // The bytes run 11, 48, 85 and so on, wrapping at 256, so the same arguments give the same
  // picture on every run.
  for (size_t i = 0; i < rowBytes * height; i++) p.data.push_back((uint8_t)(i * 37 + 11));
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    // One entry for every value a sample can hold, 4 at 2 bits and 256 at 8, so no index in the
    // data falls outside the palette. The colour casts wrap.
    for (int i = 0; i < (1 << bitDepth); i++)
      p.palette.push_back(png_color{(png_byte)(i * 40), (png_byte)(255 - i * 20), (png_byte)(i * 7)});
    // Alpha is given for the first three entries only; PNG treats the remaining ones as opaque.
    p.paletteAlpha = {0, 128, 255};
  }
  return p;
}

static void writePictureSeeds(const std::string& folder) {
  struct Kind {
    const char* name;
    int colourType;
    int bitDepth;
  };
  static const Kind kinds[] = {
      {"grey1", PNG_COLOR_TYPE_GRAY, 1},        {"grey4", PNG_COLOR_TYPE_GRAY, 4},
      {"grey16", PNG_COLOR_TYPE_GRAY, 16},      {"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
      {"rgb8", PNG_COLOR_TYPE_RGB, 8},          {"rgb16", PNG_COLOR_TYPE_RGB, 16},
      {"palette2", PNG_COLOR_TYPE_PALETTE, 2},  {"palette8", PNG_COLOR_TYPE_PALETTE, 8},
      {"rgba8", PNG_COLOR_TYPE_RGBA, 8},        {"rgba16", PNG_COLOR_TYPE_RGBA, 16},
  };
  // A width of 5 leaves unused bits at the end of the rows with small samples: grey1 fills 5 of 8
  // bits, grey4 20 of 24 and palette2 10 of 16.
  for (const Kind& k : kinds) {
    std::string path = folder + "/" + k.name + ".png";
    check(writePng(path, filledPicture(5, 3, k.colourType, k.bitDepth)), path);
  }
  PngPicture keyed = filledPicture(4, 4, PNG_COLOR_TYPE_RGB, 8);
  keyed.hasTransparentColour = true;
  keyed.transparentColour.red = 11;
  check(writePng(folder + "/rgbkey.png", keyed), folder + "/rgbkey.png");
  check(writePng(folder + "/noise.png", noisyRgbaPicture(16, 16)), folder + "/noise.png");
}

// ---- clips and music ----

static void writeClipSeeds(const std::string& folder) {
  ClipSpec plain;
  plain.width = 32;
  plain.height = 16;
  plain.pictures = 6;
  plain.gop = 3;
  check(writeClip(folder + "/plain.avi", plain), folder + "/plain.avi");

  // Copies plain, so the gop of 3 carries over. Neither 18 nor 10 is a multiple of 16, unlike
  // plain's sides, yet both are even, so halved chroma planes stay whole at 9x5.
  ClipSpec odd = plain;
  odd.width = 18;
  odd.height = 10;
  odd.pictures = 4;
  odd.soundFirst = true;
  odd.gapAt = 2;
  check(writeClip(folder + "/sound-gap.avi", odd), folder + "/sound-gap.avi");
}

static void writeMusicSeeds(const std::string& folder) {
  // 0.05 s at 8000 Hz is 400 samples per channel. The sound target decodes two seconds of output,
  // so it restarts this file about 40 times.
  check(writeToneWav(folder + "/tone.wav", 0.05, 8000), folder + "/tone.wav");
  struct Kind {
    const char* name;
    const char* container;
    const char* codec;
    double seconds;  // long enough that a few seconds of decoding take few passes, a few KB at most
    int rate;
    int channels;
  };
  // The container is named apart from the file because the two can differ, as with .aac and adts.
  // The sound target saves every input with the suffix .mp3, so these suffixes only tell the seeds
  // apart.
  static const Kind kinds[] = {
      {"tone.mp3", "mp3", "libmp3lame", 0.5, 22050, 1},
      {"tone.flac", "flac", "flac", 0.1, 8000, 2},
      {"tone.aac", "adts", "aac", 0.5, 8000, 1},
  };
  for (const Kind& k : kinds) {
    std::string path = folder + "/" + k.name;
    check(writeToneFile(path, k.container, k.codec, k.seconds, k.rate, k.channels), path);
  }
}

// ---- text seeds ----

static void writeTextSeed(const std::string& path, const std::string& text) {
  check(writeFile(path, text), path);
}

static void writeScriptSeeds(const std::string& folder) {
  writeTextSeed(folder + "/settings.script",
                "# settings\nset scrX = 640;\nset scrY=480;\nset music = 'data/music.wav';\nscript ;\n");
  // Mixes quoted and bare paths and uneven spacing. The paths are relative and match the files
  // main writes under show/data.
  writeTextSeed(folder + "/textures.script",
                "episode 1;\ntexture pic = LoadPNG( 'data/pic.png' );\n"
                "texture clip = LoadAVI('data/clip.avi');\nepisode 2;\ntexture   second=LoadPNG(data/pic.png);\n");
  // Covers a texture before any episode, an unknown setting, a malformed number, an unknown
  // statement, an unknown loader and a missing argument.
  writeTextSeed(folder + "/errors.script",
                "texture early = LoadPNG(data/pic.png);\nset wrong 5;\nset scrX = 12a;\nfoo bar;\n"
                "episode 1;\ntexture x = Other(1);\ntexture y = LoadPNG(;\n");
  // Puts a semicolon and a # inside quotes, where they compete with their roles as terminator and
  // comment mark.
  writeTextSeed(folder + "/quotes.script", "set music = 'a;b';\n'# not a comment';\nepisode 3 # c\n;\n");
}

// Arguments separated by zero bytes, as the options target reads them.
static std::string argumentList(const std::vector<std::string>& words) {
  std::string joined;
  // The separator is built with an explicit length because the literal "\0" would convert to an
  // empty string. It goes before every word but the first, so three words get two zero bytes; the
  // target takes the last word without a terminator.
  for (size_t i = 0; i < words.size(); i++) joined += (i ? std::string(1, '\0') : "") + words[i];
  return joined;
}

static void writeOptionSeeds(const std::string& folder) {
  // The program's name is left out because the target puts it in front itself. Values appear both
  // as separate words and after an equals sign, and the last line's digits after the x exceed 32
  // bits.
  const std::vector<std::vector<std::string>> lines = {
      {"--out", "show.mp4", "--size", "320x240", "--fps", "30", "--from", "1000", "--to", "2000"},
      {"--at=5000", "--out=still.png", "--size=64X48"},
      {"--sheet", "sheet.png", "--fps", "1000"},
      {"--out", "x.avi", "-y", "--overwrite"},
      {"--help"},
      {"--size", "0x99999999999"},
  };
  for (size_t i = 0; i < lines.size(); i++)
    writeTextSeed(folder + "/line" + std::to_string(i), argumentList(lines[i]));
}

int main(int argc, char** argv) {
  // Status 2 marks wrong usage, apart from the 1 that reports unwritten seeds.
  if (argc != 2) {
    fprintf(stderr, "Usage: fuzz-seeds FOLDER\n");
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are no news here
  std::string root = makeFolder(argv[1]);
  writeScriptSeeds(makeFolder(root + "/script"));
  writePictureSeeds(makeFolder(root + "/png"));
  writeClipSeeds(makeFolder(root + "/video"));
  writeMusicSeeds(makeFolder(root + "/sound"));
  writeOptionSeeds(makeFolder(root + "/capture_options"));

  // The inner call makes show before the outer one makes data inside it.
  std::string data = makeFolder(makeFolder(root + "/show") + "/data");
  check(writePng(data + "/pic.png", filledPicture(4, 2, PNG_COLOR_TYPE_RGBA, 8)), data + "/pic.png");
  ClipSpec clip;
  clip.width = 16;
  clip.height = 16;
  clip.pictures = 3;
  check(writeClip(data + "/clip.avi", clip), data + "/clip.avi");
  check(writeToneWav(data + "/music.wav", 0.05, 8000), data + "/music.wav");
  return failures ? 1 : 0;
}
