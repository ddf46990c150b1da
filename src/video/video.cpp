// Placeholder until the video stream lands.
#include "video/video.h"

int32_t videoClockMs = -400;
PacketCursor packetCursor = {true, nullptr, 0, false};

int openVideoStream(VideoStream*, const char*) { return -1; }
bool decodeNextFrame(AVFormatContext*, AVCodecContext*, int32_t, AVFrame*) { return false; }
int advanceVideoStream(VideoStream*, int32_t) { return 0; }
void advanceVideoSlots() {}
void resetVideoForTests() { videoClockMs = -400; }
