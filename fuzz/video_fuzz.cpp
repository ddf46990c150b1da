// Fuzz target: the video stream opened on the input as a file, then 100
// steps of the video update at the show's pace of one picture per 40 ms.
#include <cstdint>

#include "common/messages.h"
#include "fuzzsupport.h"
#include "video/video.h"

enum { videoSteps = 100, stepMs = 40 };

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quietLibraries();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = writeFuzzInputFile(data, size, ".avi");
  VideoStream stream = {};
  LoadProblem problem;  // a refused file is a normal outcome
  if (openVideoStream(&stream, path.c_str(), &problem) == 0) {
    for (int k = 0; k < videoSteps; k++) advanceVideoStream(&stream, k * stepMs);
  }
  releaseVideoStream(&stream);
  resetVideoForTests();
  return 0;
}
