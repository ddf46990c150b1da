// Fuzz target: the capture tool's command line. The input is the argument
// list, arguments separated by zero bytes, after the program's own name.
#include <cstdint>
#include <string>
#include <vector>

#include "capture.h"
#include "fuzzsupport.h"

enum { maxArguments = 64 };

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  catchFatalExits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1, "vantor-capture");
  std::string word;
  for (size_t i = 0; i < size && words.size() < maxArguments; i++) {
    if (data[i] != 0) {
      word += (char)data[i];
      continue;
    }
    words.push_back(word);
    word.clear();
  }
  if (!word.empty() && words.size() < maxArguments) words.push_back(word);

  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  CaptureOptions options = {};
  try {
    parseCaptureOptions((int)words.size(), argv.data(), &options);
  } catch (const FuzzFatal&) {
    // a bad option ends the tool with its usage status: a normal outcome
  }
  return 0;
}
