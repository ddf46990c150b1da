// Opening the show's inputs: only regular files, never waiting on a FIFO or a
// device; and the "vantor: FILE: why" line beside a refusal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/messages.h"
#include "common/regularfile.h"
#include "support.h"

namespace {

// What `body` wrote to standard error.
std::string captureStderr(void (*body)()) {
  std::string path = makeTempDir("stderr") + "/err.txt";
  fflush(stderr);
  int saved = dup(2);
  FILE* file = freopen(path.c_str(), "w", stderr);
  body();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  if (file) clearerr(stderr);
  return readWholeFile(path);
}

TEST(RegularFile, OpensOnlyRegularFilesAndSaysWhyNot) {
  std::string dir = makeTempDir("regular");
  ASSERT_TRUE(writeFile(dir + "/plain.txt", "abc"));
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir + "/zero").c_str()), 0);
  struct Case {
    std::string path;
    const char* why;  // null: opens
  };
  const Case cases[] = {
      {dir + "/plain.txt", nullptr},
      {dir + "/none.txt", "No such file or directory"},
      {dir, "not a regular file (a directory)"},
      {dir + "/fifo", "not a regular file (a FIFO)"},  // no writer: opening it would block
      {dir + "/zero", "not a regular file (a device)"},
      {"/dev/null", "not a regular file (a device)"},
  };
  alarm(20);  // a regression that waits on the FIFO fails here instead of hanging
  for (const Case& c : cases) {
    const char* problem = regularFileProblem(c.path.c_str());
    const char* why = "unset";
    FILE* file = openRegularFile(c.path.c_str(), &why);
    if (!c.why) {
      EXPECT_EQ(problem, nullptr) << c.path;
      ASSERT_NE(file, nullptr) << c.path;
      char text[4] = {};
      EXPECT_EQ(fread(text, 1, 3, file), 3u);  // reads normally (blocking mode again)
      EXPECT_STREQ(text, "abc");
      fclose(file);
      continue;
    }
    EXPECT_EQ(file, nullptr) << c.path;
    ASSERT_NE(problem, nullptr) << c.path;
    EXPECT_STREQ(problem, c.why) << c.path;
    EXPECT_STREQ(why, c.why) << c.path;
  }
  alarm(0);
}

TEST(FileErrorLine, NamesTheProgramTheFileAndTheReason) {
  std::string err = captureStderr([] { reportFileError("data/x.png", "picture too large: %d x %d pixels", 20000, 3); });
  EXPECT_EQ(err, "vantor: data/x.png: picture too large: 20000 x 3 pixels\n");
}

}  // namespace
