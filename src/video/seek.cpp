// Seeking a video stream: the state a stream reaches by being advanced over
// every frame from demo time 0, reached without decoding every earlier
// picture. The file is searched once for its pictures' timestamps and
// keyframes; a seek then starts the decoder at the keyframe at or before the
// wanted picture and decodes forward to it. Each of these loops stops early
// when the user asks to quit.
#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "common/quit.h"
#include "video/video.h"

enum { videoStepMs = 40 };  // demo time per picture, as the advance takes it

// The pictures of one stream in the order the decoder gives them out, by
// timestamp; built once per stream and kept.
struct PictureIndex {
  const VideoStream* stream;
  std::vector<int64_t> pictureTimes;  // timestamps in presentation order
  bool usable;                        // every picture has its own display time
};
static PictureIndex pictureIndex = {nullptr, {}, false};  // seekVideoStream's own

// Moves the file to the last keyframe at or before `time`; false when the
// demuxer cannot. For fileStart the file is opened afresh, which puts every
// container at its first packet; should that fail, the seek goes to the
// stream's first display time, at or after the first packet's decoding time.
static const int64_t fileStart = INT64_MIN;
static bool seekFile(VideoStream* stream, int64_t time) {
  if (time == fileStart) {
    if (rewindVideoFile(stream)) return true;
    int64_t first = stream->formatContext->streams[stream->videoStreamIndex]->start_time;
    if (first == AV_NOPTS_VALUE) first = 0;
    return avformat_seek_file(stream->formatContext, stream->videoStreamIndex, INT64_MIN, first, first, 0) >= 0 ||
           av_seek_frame(stream->formatContext, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0;
  }
  return avformat_seek_file(stream->formatContext, stream->videoStreamIndex, INT64_MIN, time, time, 0) >= 0;
}

// Reads every packet of the stream's video stream once, without decoding,
// and keeps their timestamps sorted: picture k (from 0) has the k-th.
static void buildPictureIndex(VideoStream* stream) {
  pictureIndex = PictureIndex{stream, {}, true};
  AVPacket* packet = av_packet_alloc();
  if (!packet) {
    pictureIndex.usable = false;
    return;
  }
  seekFile(stream, fileStart);
  while (av_read_frame(stream->formatContext, packet) >= 0) {
    if (quitAsked()) {  // the program ends; a later seek would read the file again
      pictureIndex = PictureIndex{nullptr, {}, false};
      av_packet_unref(packet);
      break;
    }
    if (packet->stream_index == stream->videoStreamIndex && packet->size > 0) {
      // Without a display time on every packet (an AVI whose pictures are
      // decoded out of order stamps only decoding times), the times the
      // decoder gives its pictures are its own guesses, a picture or more
      // off the packets': such a file is decoded from its start.
      if (packet->pts == AV_NOPTS_VALUE) pictureIndex.usable = false;
      pictureIndex.pictureTimes.push_back(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  std::vector<int64_t>& times = pictureIndex.pictureTimes;
  std::sort(times.begin(), times.end());
  if (std::adjacent_find(times.begin(), times.end()) != times.end()) pictureIndex.usable = false;
}

// Starts the stream over at the keyframe at or before `time`: the decoder
// emptied, the packet cursor fresh; false when the file cannot go there.
static bool restartDecoderAt(VideoStream* stream, int64_t time) {
  if (packetCursor.packet) av_packet_unref(packetCursor.packet);
  if (packetCursor.incoming) av_frame_unref(packetCursor.incoming);
  packetCursor.inputEnded = false;
  bool sought = seekFile(stream, time);
  avcodec_flush_buffers(stream->codecContext);
  av_frame_unref(stream->decodedPicture);
  stream->rgbCurrent = false;
  return sought;
}

// Decodes from the file's start until `count` pictures have come out (or the
// file ends): the slow, always exact way.
static void decodeFromStart(VideoStream* stream, int64_t count) {
  restartDecoderAt(stream, fileStart);
  for (int64_t i = 0; i < count && !quitAsked(); i++)
    if (!decodeNextFrame(stream->formatContext, stream->codecContext, stream->videoStreamIndex,
                         stream->decodedPicture) && packetCursor.inputEnded)
      break;
}

// Brings the decoder to just after the picture with timestamp `time` by
// starting at the keyframe before it; false when the pictures that come out
// do not lead to it (the caller then decodes from the start).
static bool decodeUpTo(VideoStream* stream, int64_t time) {
  if (!restartDecoderAt(stream, time)) return false;
  for (;;) {
    if (quitAsked()) return true;  // the program ends: nothing will show where the seek got
    if (!decodeNextFrame(stream->formatContext, stream->codecContext, stream->videoStreamIndex,
                         stream->decodedPicture))
      return false;
    int64_t got = stream->decodedPicture->best_effort_timestamp;
    if (got == AV_NOPTS_VALUE) got = stream->decodedPicture->pts;
    if (got == time) return true;
    if (got == AV_NOPTS_VALUE || got > time) return false;
  }
}

int seekVideoStream(VideoStream* stream, int32_t t) {
  if (!stream->rgbBuffer || !stream->decodedPicture || !stream->formatContext) return -1;
  if (t < 0) {  // before the first frame: as just opened
    restartDecoderAt(stream, fileStart);
    videoClockMs = -400;
    return 0;
  }
  if (pictureIndex.stream != stream) buildPictureIndex(stream);
  if (quitAsked()) return 0;
  // A replay from 0 has taken t / 40 + 1 steps by t; all but the last are
  // done here, the last by the next advance.
  int64_t stepsBefore = t / videoStepMs;
  int64_t total = (int64_t)pictureIndex.pictureTimes.size();
  int64_t consumed = std::min(stepsBefore, total > 0 ? total - 1 : 0);
  bool done = false;
  if (consumed == 0) done = restartDecoderAt(stream, fileStart);
  else if (pictureIndex.usable) done = decodeUpTo(stream, pictureIndex.pictureTimes[consumed - 1]);
  if (!done) decodeFromStart(stream, consumed);
  videoClockMs = (int32_t)((stepsBefore - 1) * videoStepMs);
  return 0;
}
