// Hostile pictures: sizes that lie, chunks that declare gigabytes, data that
// stops early, FIFOs and devices. Each is loaded in a child process, so that
// its peak memory can be measured on its own and a hang cannot stall the run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/messages.h"
#include "pngfixtures.h"
#include "support.h"
#include "textures/textures.h"

namespace {

// ---- fixtures built chunk by chunk ----------------------------------------

uint32_t crc32Of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc ^ 0xFFFFFFFFu;
}

std::string bigEndian(uint32_t v) {
  return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

const std::string signature = "\x89PNG\r\n\x1a\n";

// A whole chunk: its length, type, data and checksum.
std::string chunk(const std::string& type, const std::string& data) {
  return bigEndian((uint32_t)data.size()) + type + data + bigEndian(crc32Of(type + data));
}

// The header chunk of an 8-bit RGBA picture of the given size.
std::string headerChunk(uint32_t width, uint32_t height) {
  return chunk("IHDR", bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5));
}

// A picture that declares `width` x `height` but holds only its first `rowsHeld`
// rows: libpng writes them unpacked (so that they leave its buffer) and the
// file stops there, with no end chunk.
bool writeCutPicture(const std::string& path, int width, int height, int rowsHeld, bool interlaced) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row((size_t)width * 4, 0x80);
  bool ok = false;
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_compression_level(png, 0);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (interlaced) png_set_interlace_handling(png);
    for (int y = 0; y < rowsHeld; y++) png_write_row(png, row.data());
    png_write_flush(png);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return fclose(file) == 0 && ok;
}

// ---- loading in a child ------------------------------------------------------

// What the child reports through its pipe.
struct ChildReport {
  int status;        // the fatal status, 0 for a load that succeeded
  long growthKb;     // how far the peak rose above the resident size before the load
  int32_t width, height;
};

struct ChildLoad {
  ChildReport report;     // status 1000 when the child died without reporting
  std::string out, err;   // what it printed
  long peakKb;            // the child's peak resident size (getrusage)
};

long statusFieldKb(const char* field) {
  std::string status = readWholeFile("/proc/self/status");
  size_t at = status.find(field);
  return at == std::string::npos ? -1 : atol(status.c_str() + at + strlen(field));
}

#if defined(__SANITIZE_ADDRESS__)
const bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool sanitized = true;
#else
const bool sanitized = false;
#endif
#else
const bool sanitized = false;
#endif

// Loads `path` in a forked child with its output in files. Without a
// sanitizer the child's address space is capped 256 MiB above what it holds,
// so that even an untouched gigabyte reservation fails (and shows).
ChildLoad loadInChild(const std::string& path) {
  ChildLoad result = {{1000, 0, 0, 0}, "", "", 0};
  std::string dir = makeTempDir("hostile-child");
  int report[2];
  if (pipe(report) != 0) return result;
  fflush(stdout);
  fflush(stderr);
  pid_t child = fork();
  if (child == 0) {
    alarm(30);  // a load that waits on its input ends here
    freopen((dir + "/out.txt").c_str(), "w", stdout);
    freopen((dir + "/err.txt").c_str(), "w", stderr);
    long sizeKb = statusFieldKb("VmSize:");
    if (!sanitized && sizeKb > 0) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = (rlim_t)(sizeKb + 256 * 1024) * 1024;
      setrlimit(RLIMIT_AS, &limit);
    }
    writeFile("/proc/self/clear_refs", "5");  // restart the peak from here
    long before = statusFieldKb("VmRSS:");
    ChildReport load = {0, 0, 0, 0};
    TextureSlot slot = {};
    LoadProblem problem{};
    if (loadPngTexture(&slot, path.c_str(), &problem) != 0) {
      sayLoadProblem(problem);  // as the player says it before it stops
      load.status = -1;
    }
    fflush(stdout);
    fflush(stderr);
    load.growthKb = statusFieldKb("VmHWM:") - before;
    load.width = slot.width;
    load.height = slot.height;
    write(report[1], &load, sizeof load);
    _exit(0);
  }
  close(report[1]);
  ChildReport load;
  bool reported = read(report[0], &load, sizeof load) == (ssize_t)sizeof load;
  close(report[0]);
  int waitStatus = 0;
  struct rusage usage = {};
  wait4(child, &waitStatus, 0, &usage);
  if (reported) result.report = load;
  result.out = readWholeFile(dir + "/out.txt");
  result.err = readWholeFile(dir + "/err.txt");
  result.peakKb = usage.ru_maxrss;
  return result;
}

class HostilePicture : public InTempDir {};

TEST_F(HostilePicture, IsRefusedWithItsReasonAndCostsLittleMemory) {
  ASSERT_TRUE(writeCutPicture("cut.png", 16384, 16384, 3, false));
  ASSERT_TRUE(writeCutPicture("cut-interlaced.png", 16384, 16384, 9, true));
  ASSERT_TRUE(writeCutPicture("cut-wide.png", 16384, 4096, 40, false));
  std::string header = signature + headerChunk(1, 1);
  // 57 bytes: a text chunk that declares a gigabyte and holds 16 bytes.
  std::string textGigabyte = header + bigEndian(1u << 30) + "tEXt" + std::string("Comment\0hello 57", 16);
  ASSERT_EQ(textGigabyte.size(), 57u);
  ASSERT_TRUE(writeFile("text-gigabyte.png", textGigabyte));
  ASSERT_TRUE(writeFile("wide.png", signature + headerChunk(16385, 1)));
  ASSERT_TRUE(writeFile("tall.png", signature + headerChunk(1, 16385)));
  ASSERT_TRUE(writeFile("huge.png", signature + headerChunk(100000, 100000)));
  ASSERT_TRUE(writeFile("widest.png", signature + headerChunk(0x7FFFFFFF, 0x7FFFFFFF)));
  ASSERT_TRUE(writePng("good.png", noisyRgbaPicture(64, 64)));
  std::string good = readWholeFile("good.png");
  ASSERT_TRUE(writeFile("truncated.png", good.substr(0, good.size() / 2)));
  ASSERT_EQ(mkfifo("fifo.png", 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", "zero.png"), 0);

  const std::string tooLarge = "Load PNG error during init_io\n";
  const std::string cutShort = "Error during read_image\n";
  const struct {
    const char* path;
    std::string out;
    std::string reason;  // the end of "vantor: PATH: reason"
  } cases[] = {
      {"cut.png", cutShort, "the file ends early"},
      {"cut-interlaced.png", cutShort, "the file ends early"},
      {"cut-wide.png", cutShort, "the file ends early"},
      // The oversized text chunk is skipped unread (a warning); then the file ends.
      {"text-gigabyte.png", tooLarge,
       "warning: tEXt: chunk data is too large\nvantor: text-gigabyte.png: the file ends early"},
      {"wide.png", tooLarge, "picture too large: 16385 x 1 pixels (at most 16384 x 16384)"},
      {"tall.png", tooLarge, "picture too large: 1 x 16385 pixels (at most 16384 x 16384)"},
      {"huge.png", tooLarge, "picture too large: 100000 x 100000 pixels (at most 16384 x 16384)"},
      {"widest.png", tooLarge,
       "picture too large: 2147483647 x 2147483647 pixels (at most 16384 x 16384)"},
      {"truncated.png", cutShort, "the file ends early"},
      {"fifo.png", "Can't open PNG file: fifo.png\n", "not a regular file (a FIFO)"},
      {"zero.png", "Can't open PNG file: zero.png\n", "not a regular file (a device)"},
  };
  for (const auto& c : cases) {
    ChildLoad load = loadInChild(c.path);
    printf("[ figures  ] %-20s peak RSS %6ld KiB (getrusage), growth during the load %6ld KiB\n",
           c.path, load.peakKb, load.report.growthKb);
    EXPECT_EQ(load.report.status, -1) << c.path;
    EXPECT_EQ(load.out, c.out) << c.path;
    EXPECT_EQ(load.err, std::string("vantor: ") + c.path + ": " + c.reason + "\n") << c.path;
    EXPECT_LT(load.report.growthKb, 32 * 1024) << c.path;  // the whole picture would be 1 GiB
  }
}

// An ancillary chunk larger than libpng may allocate for (8 MiB) is skipped
// with a warning; the picture itself loads.
TEST_F(HostilePicture, AnAncillaryChunkOver8MiBIsSkippedWithAWarning) {
  ASSERT_TRUE(writePng("small.png", noisyRgbaPicture(4, 4)));
  std::string good = readWholeFile("small.png");
  const size_t afterHeader = 8 + 25;  // the signature and the header chunk
  ASSERT_EQ(good.compare(12, 4, "IHDR"), 0);
  const std::string big(9 << 20, 'x');
  const struct {
    const char* path;
    std::string chunk;
  } cases[] = {
      {"text.png", chunk("tEXt", std::string("Comment\0", 8) + big)},
      {"ztext.png", chunk("zTXt", std::string("Comment\0\0", 9) + big)},
      {"private.png", chunk("prVt", big)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(writeFile(c.path, good.substr(0, afterHeader) + c.chunk + good.substr(afterHeader)));
    ChildLoad load = loadInChild(c.path);
    EXPECT_EQ(load.report.status, 0) << c.path << ": " << load.out << load.err;
    EXPECT_EQ(load.report.width, 4) << c.path;
    EXPECT_EQ(load.out, "") << c.path;
    EXPECT_EQ(load.err, std::string("vantor: ") + c.path + ": warning: " + c.chunk.substr(4, 4) +
                            ": chunk data is too large\n");
    EXPECT_LT(load.report.growthKb, 8 * 1024) << c.path;  // the chunk is never held
  }
}

TEST_F(HostilePicture, TheLargestAllowedSizeStillLoads) {
  // 16384 x 16 and 16 x 16384: the limit is on each side, not on the shape.
  PngPicture wide = noisyRgbaPicture(16384, 16);
  PngPicture tall = noisyRgbaPicture(16, 16384);
  ASSERT_TRUE(writePng("wide.png", wide));
  ASSERT_TRUE(writePng("tall.png", tall));
  for (const char* path : {"wide.png", "tall.png"}) {
    ChildLoad load = loadInChild(path);
    EXPECT_EQ(load.report.status, 0) << path << load.out << load.err;
    EXPECT_EQ(load.out, "") << path;
    EXPECT_EQ((int64_t)load.report.width * load.report.height, 16384 * 16) << path;
  }
}

}  // namespace
