// The file routines: open, read, seek and close over standard file streams.
#include <gtest/gtest.h>

#include <string>

#include "common/files.h"
#include "support.h"

namespace {

// Sixteen known bytes go into a temporary file, and the tests check return codes, byte counts and
// the data read against them. The handle from fileOpen keeps its position from one call to the
// next, so the reads and the seek depend on their order.
const std::string content = "0123456789abcdef";  // 16 bytes

std::string makeFile() {
  std::string path = makeTempDir("common-files") + "/data.bin";
  writeFile(path, content);
  return path;
}

TEST(FileRoutines, OpenReadSeekClose) {
  std::string path = makeFile();
  uint32_t length = 0, marker = 0, got = 0;
  void* handle = nullptr;
  ASSERT_EQ(fileOpen(path.c_str(), &length, &handle, &marker), 0);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(marker, 0x12345678u);
  char buffer[32] = {};
  EXPECT_EQ(fileRead(handle, buffer, 10, &got), 0);
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(fileRead(handle, buffer, 10, &got), -2);  // 6 of 10 remain
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  // The offset counts from the start of the file, so 3 lands on the byte "3", and the handle reads
  // on normally after the short read above.
  EXPECT_EQ(fileSeek(handle, 3), 0);
  EXPECT_EQ(fileRead(handle, buffer, 2, &got), 0);
  EXPECT_EQ(std::string(buffer, 2), "34");
  EXPECT_EQ(fileClose(handle), 0);
}

TEST(FileRoutines, NullAndMissingLeaveTheOutValuesAlone) {
  uint32_t length = 7, marker = 7, got = 7;
  // A non-null marker value, so that any write to the handle would show.
  void* handle = &length;
  EXPECT_EQ(fileOpen(nullptr, &length, &handle, &marker), 0);
  EXPECT_EQ(fileOpen("/nonexistent/none.mp3", &length, &handle, &marker), -1);
  EXPECT_EQ(length, 7u);
  EXPECT_EQ(marker, 7u);
  EXPECT_EQ(handle, (void*)&length);
  char buffer[4];
  EXPECT_EQ(fileRead(nullptr, buffer, 4, &got), -1);
  EXPECT_EQ(got, 7u);
  EXPECT_EQ(fileSeek(nullptr, 0), -1);
  EXPECT_EQ(fileClose(nullptr), -1);
}

}  // namespace
