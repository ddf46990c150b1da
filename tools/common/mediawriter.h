// mediawriter: the one way the tools and test fixtures write a media file.
//
// A container (by muxer name, or guessed from the file's name), a video
// track and/or a sound track, each with its encoder, then frames in and
// packets muxed as they come out, then the end. Every step answers false on
// failure with a short reason in `error`; closeMediaWriter frees everything
// whatever happened before.
//
//   MediaWriter w{};
//   openMediaWriter(&w, "clip.avi", nullptr, true);
//   addVideoTrack(&w, video);  addSoundTrack(&w, sound);
//   startMediaWriter(&w, nullptr);                // opens the file, writes the header
//   writeVideoFrame(&w, frame) ...  writeSoundFrame(&w, samples) ...
//   finishMediaWriter(&w);                         // drains the encoders, writes the trailer
//   closeMediaWriter(&w);
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// A video encoder's settings. Left at zero, a field keeps the encoder's default.
struct VideoTrackSpec {
  const char* encoder;    // FFmpeg encoder name ("libx264", "mpeg4")
  int pixelFormat;        // an AVPixelFormat; 0 is YUV 4:2:0
  int width;
  int height;
  int fps;                // pictures per second; also the time base (1/fps)
  int gop;                // pictures between key frames
  bool noBFrames;         // every picture refers only to earlier ones
  int qscale;             // a fixed quantiser (MPEG-4), 0: none
  int threads;
  bool bt709;             // tag the pictures as studio-range BT.709 (else RGB formats are tagged full-range RGB)
  const char* options;    // encoder options, "key=value:key=value" (x264's preset, crf...)
};

// A sound encoder's settings.
struct SoundTrackSpec {
  const char* encoder;      // FFmpeg encoder name ("aac", "libmp3lame", "pcm_s16le")
  int sampleRate;
  int sampleFormat;         // an AVSampleFormat; -1: the encoder's first
  int channels;             // FFmpeg's default layout for that many
  int64_t bitRate;          // 0: the encoder's default
  int threads;
  bool experimental;        // allow encoders FFmpeg marks experimental
};

struct MediaWriter {
  std::string path;
  AVFormatContext* muxer;
  bool bitExact;              // flags for reproducible output on muxer and encoders
  AVCodecContext* video;      // null without a video track
  AVStream* videoStream;
  bool videoDrained;
  AVCodecContext* sound;      // null without a sound track
  AVStream* soundStream;
  bool soundDrained;
  AVPacket* packet;
  bool fileOpen;
  std::string error;          // why the last step failed
};

// Makes the container for `path`: the muxer named, or (null) the one its
// name suggests. bitExact asks for output that depends on nothing but the input.
bool openMediaWriter(MediaWriter* w, const char* path, const char* muxerName, bool bitExact);
// Opens the video encoder and adds its track.
bool addVideoTrack(MediaWriter* w, const VideoTrackSpec& track);
// Opens the sound encoder and adds its track.
bool addSoundTrack(MediaWriter* w, const SoundTrackSpec& track);
// Opens the file and writes the container's header; muxerOptions as
// "key=value:key=value" or null (MP4's "movflags=+faststart").
bool startMediaWriter(MediaWriter* w, const char* muxerOptions);
// Encodes one picture (pts in pictures) and muxes what comes out; null drains the encoder.
bool writeVideoFrame(MediaWriter* w, const AVFrame* frame);
// Encodes one block of samples (pts in samples) and muxes what comes out; null drains the encoder.
bool writeSoundFrame(MediaWriter* w, const AVFrame* frame);
// Drains the encoders not drained yet, writes the trailer and closes the file.
bool finishMediaWriter(MediaWriter* w);
// Frees the encoders, the container and the file handle (an unfinished file stays as it is).
void closeMediaWriter(MediaWriter* w);

// A writable picture in the video encoder's size and pixel format; null on failure.
AVFrame* allocVideoFrame(const MediaWriter* w);
// A writable block of `samples` in the sound encoder's format; null on failure.
AVFrame* allocSoundFrame(const MediaWriter* w, int samples);
// Samples per block the sound encoder takes (its frame size, or 1024 when it takes any).
int soundFrameSamples(const MediaWriter* w);
