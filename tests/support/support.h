// Shared helpers of the test programs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Thrown in place of the process exit once throwOnFatal() has been called.
struct FatalExit {
  int status;
};

// Makes exitFatal throw FatalExit instead of ending the test process.
void throwOnFatal();

// What `body` wrote to standard output (stdout is flushed before and after).
std::string captureStdout(const std::function<void()>& body);

// Runs `body`, expecting a fatal exit; returns its status, or 1000 when none came.
int fatalStatusOf(const std::function<void()>& body);

// A fresh empty directory under /tmp, made for this test run.
std::string makeTempDir(const std::string& tag);

// Writes `text` to `path` as it stands (binary); false on failure.
bool writeFile(const std::string& path, const std::string& text);

// Runs `body` with `dir` as the working directory, then returns to the
// previous one (also when body throws).
void inDirectory(const std::string& dir, const std::function<void()>& body);

// Writes an 8-bit PNG of `channels` 3 (RGB) or 4 (RGBA), rows top first.
bool writePng(const std::string& path, const uint8_t* pixels, int width, int height, int channels);

// True when something (file, folder, link...) is at `path`.
bool fileExists(const std::string& path);
// The whole content of a file ("" when it cannot be read).
std::string readWholeFile(const std::string& path);

// What a command run through the shell left behind.
struct CommandRun {
  int status;  // exit status as the shell sees it, 0..255; -1 when it did not exit
  std::string out;
  std::string err;
};

// Runs `shellLine` through the shell in `dir`. The word OUTPUT in the line
// stands for the redirection of a command's standard output and error to
// out.txt and err.txt in `logDir`; both texts come back with the status.
CommandRun runShellIn(const std::string& dir, const std::string& shellLine, const std::string& logDir);

// Writes a 16-bit stereo WAV of `seconds` of a quiet sine tone.
bool writeToneWav(const std::string& path, double seconds, int sampleRate = 44100);

// Bytes the C heap has handed out and not taken back (glibc's count). Under
// AddressSanitizer, whose allocator keeps its own books, it does not move: there the
// leak checks of the fuzzers and scripts/leakcheck watch instead.
size_t heapBytesInUse();
