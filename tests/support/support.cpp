#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common/fatal.h"

static void throwFatal(int status) { throw FatalExit{status}; }

void throwOnFatal() { setFatalHook(throwFatal); }

std::string captureStdout(const std::function<void()>& body) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  try {
    body();
  } catch (...) {
    fflush(stdout);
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
  return 1000;
}

std::string makeTempDir(const std::string& tag) {
  std::string pattern = "/tmp/vantor-" + tag + "-XXXXXX";
  char* made = mkdtemp(&pattern[0]);
  return made ? std::string(made) : std::string();
}

bool writeFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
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
    int16_t s = (int16_t)(3000 * sin(2 * M_PI * 440.0 * i / sampleRate));
    put16(f, (uint16_t)s); put16(f, (uint16_t)s);
  }
  return fclose(f) == 0;
}
