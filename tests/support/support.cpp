/*
 * Gives the tests their common tools: catching fatal exits, capturing output, making folders and
 * files, running shell lines and measuring the heap. A fatal exit is turned into a FatalExit
 * exception by the hook that throwOnFatal installs; it passes through captureStdout and
 * inDirectory, which restore their state and rethrow, up to fatalStatusOf, which returns its
 * status. Most file helpers report failure by their return value and leave the check to the test.
 */
#include "support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <malloc.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common/fatal.h"

static void throwFatal(int status) { throw FatalExit{status}; }

void throwOnFatal() { setFatalHook(throwFatal); }

std::string captureStdout(const std::function<void()>& body) {
  // Text still buffered from before would otherwise end up in the capture.
  fflush(stdout);
  testing::internal::CaptureStdout();
  try {
    body();
  } catch (...) {
    fflush(stdout);
    // The capture must be ended before rethrowing, since GoogleTest allows only one at a time.
    testing::internal::GetCapturedStdout();
    throw;
  }
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

int fatalStatusOf(const std::function<void()>& body) {
  throwOnFatal();
  try {
    body();
  } catch (const FatalExit& e) {
    return e.status;
  }
  // Means that body returned normally; 1000 lies outside the 0 to 255 of a process's exit status.
  return 1000;
}

std::string makeTempDir(const std::string& tag) {
  std::string pattern = "/tmp/vantor-" + tag + "-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer. An empty result
  // means failure.
  char* made = mkdtemp(&pattern[0]);
  return made ? std::string(made) : std::string();
}

bool writeFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first so that the file is closed even after a short write; it also reports errors
  // in flushing.
  return fclose(f) == 0 && ok;
}

void inDirectory(const std::string& dir, const std::function<void()>& body) {
  char previous[4096];
  // A failing ASSERT returns from here without running body.
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0) << dir;
  try {
    body();
  } catch (...) {
    EXPECT_EQ(chdir(previous), 0);
    throw;
  }
  EXPECT_EQ(chdir(previous), 0);
}

bool writePng(const std::string& path, const uint8_t* pixels, int width, int height, int channels) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, where everything is released.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; y++) png_write_row(png, (png_const_bytep)(pixels + (size_t)y * width * channels));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CommandRun runShellIn(const std::string& dir, const std::string& shellLine, const std::string& logDir) {
  std::string line = shellLine;
  size_t at = line.find("OUTPUT");
  // The first OUTPUT in the line becomes the redirections, so the caller decides which command is
  // logged. The folders are put in single quotes and must contain none.
  if (at != std::string::npos)
    line.replace(at, 6, ">'" + logDir + "/out.txt' 2>'" + logDir + "/err.txt'");
  int raw = system(("cd '" + dir + "' && " + line).c_str());
  CommandRun run;
  // -1 when the shell did not exit normally, for instance on a signal.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = readWholeFile(logDir + "/out.txt");
  run.err = readWholeFile(logDir + "/err.txt");
  return run;
}

static void put32(FILE* f, uint32_t v) { fwrite(&v, 4, 1, f); }
static void put16(FILE* f, uint16_t v) { fwrite(&v, 2, 1, f); }

bool writeToneWav(const std::string& path, double seconds, int sampleRate) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  uint32_t frames = (uint32_t)(seconds * sampleRate);
  uint32_t dataBytes = frames * 4;
  fwrite("RIFF", 1, 4, f); put32(f, 36 + dataBytes); fwrite("WAVE", 1, 4, f);
  fwrite("fmt ", 1, 4, f); put32(f, 16); put16(f, 1); put16(f, 2);
  put32(f, sampleRate); put32(f, sampleRate * 4); put16(f, 4); put16(f, 16);
  fwrite("data", 1, 4, f); put32(f, dataBytes);
  for (uint32_t i = 0; i < frames; i++) {
    // The same sample goes to both channels, with a peak of 3000.
    int16_t s = (int16_t)(3000 * sin(2 * M_PI * 440.0 * i / sampleRate));
    put16(f, (uint16_t)s); put16(f, (uint16_t)s);
  }
  return fclose(f) == 0;
}

size_t heapBytesInUse() { return mallinfo2().uordblks; }
