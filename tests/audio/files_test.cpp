// The four file hooks over the file routines, and the result texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/audio.h"
#include "support.h"

namespace {

// Sixteen bytes make the read test's sums work out: a seek to 4 and a read of 8 end at 12, which
// leaves 4 bytes, "cdef", for the next read.
const std::string content = "0123456789abcdef";  // 16 bytes

std::string makeFile() {
  std::string path = makeTempDir("audio-files") + "/data.bin";
  writeFile(path, content);
  return path;
}

TEST(FileHooks, OpenGivesSizeHandleAndMarkerOrNotFound) {
  std::string path = makeFile();
  uint32_t size = 0;
  void* handle = nullptr;
  void* userData = nullptr;
  // Asserted, not expected, because the checks below use the handle this call fills in.
  ASSERT_EQ(musicOpenCallback(path.c_str(), 0, &size, &handle, &userData), 0);
  EXPECT_EQ(size, 16u);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ((uintptr_t)userData, 0x12345678u);
  EXPECT_EQ(musicCloseCallback(handle, userData), 0);

  // The pointer starts out as a known non-null address, so an open that wrote to it, even a null,
  // would show in the comparison.
  void* untouched = &size;
  EXPECT_EQ(musicOpenCallback("/nonexistent/none.mp3", 0, &size, &untouched, &userData), 22);
  EXPECT_EQ(untouched, (void*)&size);
  // The library may open a file without a name: that succeeds and sets nothing.
  EXPECT_EQ(musicOpenCallback(nullptr, 1, &size, &untouched, &userData), 0);
  EXPECT_EQ(untouched, (void*)&size);
}

TEST(FileHooks, ReadSeekAndClose) {
  std::string path = makeFile();
  uint32_t size = 0, got = 0;
  void* handle = nullptr;
  void* userData = nullptr;
  ASSERT_EQ(musicOpenCallback(path.c_str(), 0, &size, &handle, &userData), 0);
  char buffer[32] = {};
  EXPECT_EQ(musicSeekCallback(handle, 4, userData), 0);
  EXPECT_EQ(musicReadCallback(handle, buffer, 8, &got, userData), 0);
  EXPECT_EQ(got, 8u);
  EXPECT_EQ(std::string(buffer, 8), "456789ab");
  // Asked for more than remains: the remainder comes, counted, and the result is 21.
  memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(musicReadCallback(handle, buffer, 10, &got, userData), 21);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  // The position is now at the end. The result is 21 again and the count 0, so the count is what
  // tells a short read from an empty one.
  EXPECT_EQ(musicReadCallback(handle, buffer, 10, &got, userData), 21);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(musicCloseCallback(handle, userData), 0);
}

TEST(FileHooks, NullHandlesGiveInvalidParameter) {
  char buffer[4];
  uint32_t got = 0;
  EXPECT_EQ(musicCloseCallback(nullptr, nullptr), 34);
  EXPECT_EQ(musicReadCallback(nullptr, buffer, 4, &got, nullptr), 34);
  EXPECT_EQ(musicSeekCallback(nullptr, 0, nullptr), 34);
}

TEST(ErrorText, TellingRows) {
  // The rows cover both edges of the table: 68 still has its own text, while 69 and the negative
  // codes fall through to the unknown one.
  struct Row {
    int32_t code;
    const char* text;
  } rows[] = {
      {0, "No errors."},
      {21, "End of file unexpectedly reached while trying to read essential data (truncated data?). "},
      {22, "File not found. "},
      {34, "An invalid parameter was passed to this function. "},
      {68, "The version number of this file format is not supported. "},
      {69, "Unknown error."},
      {-1, "Unknown error."},
      {INT32_MIN, "Unknown error."},
  };
  for (const Row& row : rows) EXPECT_STREQ(fmodErrorText(row.code), row.text) << row.code;
}

TEST(ErrorText, EveryFailureEndsInExactlyOneSpace) {
  // Code 0 and the unknown text are left out because they end without a space.
  for (int32_t code = 1; code <= 68; code++) {
    std::string text = fmodErrorText(code);
    // At least three characters must be there before the check below indexes the last but one.
    ASSERT_GE(text.size(), 3u) << code;
    EXPECT_EQ(text.back(), ' ') << code;
    EXPECT_NE(text[text.size() - 2], ' ') << code;
    EXPECT_NE(text, "Unknown error.") << code;
  }
}

}  // namespace
