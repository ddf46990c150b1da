// A segment read through before a join takes it: a segment damaged on its
// way (a bad disk, a copy cut short, bytes overwritten) must not pass its
// damage on into the joined file, where it would only show when someone
// watches that frame.
//
// The container's own checks (Matroska's CRC-32 elements) are made, every
// packet is read and every picture decoded, lossless ones with FFV1's slice
// CRCs checked, so a damaged frame is found and named before anything is
// written.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/crc.h>
#include <libavutil/log.h>
}

#include "capture.h"
#include "common/regularfile.h"

// ---- Matroska's CRC-32 elements ----------------------------------------------
// The muxer puts a CRC-32 at the head of each top-level element (the
// clusters that hold the pictures, the tags, the index); FFmpeg's demuxer
// skips them, so they are checked here, reading the file once in blocks.

struct DamagedRange {
  int64_t from, to;                  // file offsets of the element's data
  int64_t firstFrame, lastFrame;     // the capture frames whose packets lie there, -1 while none
};

// An EBML variable-length number at `at` (an ID keeps its length marker, a
// size loses it); its length in bytes, 0 when it does not fit.
static int readVint(FILE* f, bool keepMarker, uint64_t* value) {
  int first = fgetc(f);
  if (first <= 0) return 0;
  int length = 1;
  while (length <= 8 && !(first & (0x80 >> (length - 1)))) length++;
  if (length > 8) return 0;
  uint64_t v = keepMarker ? (uint64_t)first : (uint64_t)(first & (0xFF >> length));
  bool allOnes = v == (uint64_t)(0xFF >> length);
  for (int i = 1; i < length; i++) {
    int c = fgetc(f);
    if (c < 0) return 0;
    allOnes = allOnes && c == 0xFF;
    v = (v << 8) | (uint64_t)c;
  }
  *value = !keepMarker && allOnes ? UINT64_MAX : v;  // all ones: a size not known
  return length;
}

// Checks the CRC-32 of the element whose data (after its CRC-32 element) runs
// from the file's position for `count` bytes.
static bool crcMatches(FILE* f, uint64_t count, uint32_t expected) {
  const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE_LE);
  uint32_t crc = UINT32_MAX;
  uint8_t block[1 << 16];
  while (count > 0) {
    size_t want = count < sizeof block ? (size_t)count : sizeof block;
    if (fread(block, 1, want, f) != want) return false;
    crc = av_crc(table, crc, block, want);
    count -= want;
  }
  return (crc ^ UINT32_MAX) == expected;
}

// The top-level elements of the file whose CRC-32 does not match their data
// (or that run past its end); false when the file is no Matroska file.
static bool findCrcDamage(const char* path, std::vector<DamagedRange>* damaged) {
  constexpr uint64_t ebmlHeader = 0x1A45DFA3, segment = 0x18538067, crc32 = 0xBF;
  const char* why = nullptr;
  FILE* f = openRegularFile(path, &why);
  if (!f) return false;
  uint64_t id = 0, size = 0;
  bool ok = readVint(f, true, &id) && id == ebmlHeader && readVint(f, false, &size) && size != UINT64_MAX &&
            fseeko(f, (off_t)size, SEEK_CUR) == 0 && readVint(f, true, &id) && id == segment &&
            readVint(f, false, &size);
  while (ok) {
    int64_t start = ftello(f);
    if (!readVint(f, true, &id)) break;  // the file's end
    if (!readVint(f, false, &size) || size == UINT64_MAX) {
      damaged->push_back(DamagedRange{start, INT64_MAX, -1, -1});
      break;
    }
    int64_t data = ftello(f), end = data + (int64_t)size;
    uint64_t innerId = 0, innerSize = 0;
    uint8_t stored[4];
    if (size >= 6 && readVint(f, true, &innerId) == 1 && innerId == crc32 && readVint(f, false, &innerSize) == 1 &&
        innerSize == 4 && fread(stored, 1, 4, f) == 4) {
      uint32_t expected = stored[0] | stored[1] << 8 | stored[2] << 16 | (uint32_t)stored[3] << 24;
      if (!crcMatches(f, size - 6, expected)) damaged->push_back(DamagedRange{data, end, -1, -1});
    }
    if (fseeko(f, end, SEEK_SET) != 0) break;
  }
  fclose(f);
  return ok;
}

// ---- reading through --------------------------------------------------------

// The first error FFmpeg reported while a segment was read, for the message.
static std::mutex reportLock;
static std::string firstReport;  // written under reportLock, by the decoder's threads too
static bool reported = false;    // written under reportLock

static void noteReport(void*, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  char line[256];
  vsnprintf(line, sizeof line, format, args);
  std::lock_guard<std::mutex> hold(reportLock);
  if (!reported) {
    firstReport = line;
    while (!firstReport.empty() && (firstReport.back() == '\n' || firstReport.back() == ' ' || firstReport.back() == '!'))
      firstReport.pop_back();
  }
  reported = true;
}

static bool takeReport(std::string* text) {
  std::lock_guard<std::mutex> hold(reportLock);
  bool was = reported;
  if (was && text->empty()) *text = firstReport;
  reported = false;
  firstReport.clear();
  return was;
}

// What reading the segment found.
struct SegmentReading {
  AVFormatContext* input = nullptr;
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  int64_t firstPts = AV_NOPTS_VALUE;
  AVRational timeBase{1, 1};
  int64_t firstFrame = 0;
  int fps = 1;
  int64_t damagedFrame = -1;  // the capture frame found damaged, -1 for none
  std::string why;
};

static void closeReading(SegmentReading* r) {
  av_frame_free(&r->frame);
  av_packet_free(&r->packet);
  avcodec_free_context(&r->decoder);
  avformat_close_input(&r->input);
}

// The capture frame that a time of the segment's stream stands for.
static int64_t captureFrameOf(const SegmentReading* r, int64_t pts) {
  if (pts == AV_NOPTS_VALUE || r->firstPts == AV_NOPTS_VALUE) return -1;
  return r->firstFrame + av_rescale_q(pts - r->firstPts, r->timeBase, AVRational{1, r->fps});
}

static void markDamaged(SegmentReading* r, int64_t frame, const char* why) {
  if (r->damagedFrame >= 0) return;
  r->damagedFrame = frame;
  if (r->why.empty()) r->why = why;
}

// Every picture the decoder has ready: each must come whole.
static void takeFrames(SegmentReading* r, int64_t packetFrame) {
  int got;
  while ((got = avcodec_receive_frame(r->decoder, r->frame)) == 0) {
    int64_t frame = captureFrameOf(r, r->frame->best_effort_timestamp);
    if (frame < 0) frame = packetFrame;
    if (r->frame->decode_error_flags || (r->frame->flags & AV_FRAME_FLAG_CORRUPT))
      markDamaged(r, frame, "the picture does not decode whole");
    if (takeReport(&r->why)) markDamaged(r, frame, "");
    av_frame_unref(r->frame);
  }
  if (got != AVERROR(EAGAIN) && got != AVERROR_EOF) markDamaged(r, packetFrame, "the picture does not decode");
}

// Decodes one packet (or, with none, drains the decoder).
static void decodePacket(SegmentReading* r, const AVPacket* packet, int64_t packetFrame) {
  int sent = avcodec_send_packet(r->decoder, packet);
  if (sent < 0 && sent != AVERROR_EOF) {
    takeReport(&r->why);
    markDamaged(r, packetFrame, "the picture does not decode");
  }
  takeFrames(r, packetFrame);
}

static bool openDecoder(SegmentReading* r) {
  const AVCodecParameters* pictures = r->input->streams[r->stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(pictures->codec_id);
  r->decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!r->decoder || avcodec_parameters_to_context(r->decoder, pictures) < 0) return false;
  // FFV1 checks its slice CRCs; every decoder reports what does not parse.
  r->decoder->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
  r->decoder->thread_count = 2;
  return avcodec_open2(r->decoder, codec, nullptr) >= 0;
}

// Reads the segment at `path` whose pictures are the capture's frames from
// firstFrame on at `fps`. Fatal (status 2) when it is damaged, naming the
// frame where the damage lies.
void verifySegment(const char* path, int64_t firstFrame, int fps) {
  SegmentReading r;
  r.firstFrame = firstFrame;
  r.fps = fps;
  std::vector<DamagedRange> crcDamage;
  bool matroska = findCrcDamage(path, &crcDamage);
  takeReport(&r.why);
  av_log_set_callback(noteReport);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "err_detect", "crccheck+bitstream+buffer", 0);
  std::string asFile = std::string("file:") + path;  // never another of FFmpeg's protocols
  bool opened = matroska && avformat_open_input(&r.input, asFile.c_str(), nullptr, &options) >= 0;
  av_dict_free(&options);
  if (opened) opened = avformat_find_stream_info(r.input, nullptr) >= 0;
  if (opened) r.stream = av_find_best_stream(r.input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  r.packet = av_packet_alloc();
  r.frame = av_frame_alloc();
  bool ready = opened && r.stream >= 0 && r.packet && r.frame && openDecoder(&r);
  if (ready) r.timeBase = r.input->streams[r.stream]->time_base;
  takeReport(&r.why);  // what probing said is about the header; the reads below judge the pictures
  r.why.clear();

  int64_t lastFrame = firstFrame - 1;
  int read = 0;
  while (ready && r.damagedFrame < 0 && (read = av_read_frame(r.input, r.packet)) >= 0) {
    if (r.packet->stream_index == r.stream) {
      if (r.firstPts == AV_NOPTS_VALUE) r.firstPts = r.packet->pts;
      int64_t frame = captureFrameOf(&r, r.packet->pts);
      if (frame < 0) frame = lastFrame + 1;
      lastFrame = frame;
      // Within a stretch whose CRC-32 fails, the decoder may still tell which picture it is.
      for (DamagedRange& d : crcDamage)
        if (r.packet->pos >= d.from && r.packet->pos < d.to) {
          if (d.firstFrame < 0) d.firstFrame = frame;
          d.lastFrame = frame;
        }
      if (r.packet->flags & AV_PKT_FLAG_CORRUPT) markDamaged(&r, frame, "its data is damaged");
      decodePacket(&r, r.packet, frame);
      if (takeReport(&r.why)) markDamaged(&r, frame, "");
    }
    av_packet_unref(r.packet);
  }
  if (ready && r.damagedFrame < 0 && read != AVERROR_EOF) {
    takeReport(&r.why);
    markDamaged(&r, lastFrame + 1, "the file cannot be read on from there");
  }
  if (ready && r.damagedFrame < 0) decodePacket(&r, nullptr, lastFrame);
  if (ready && r.damagedFrame < 0 && takeReport(&r.why)) markDamaged(&r, lastFrame, "");
  av_log_set_callback(av_log_default_callback);
  closeReading(&r);
  if (!ready) failCapture(captureBadUsage, "%s: not a video file that can be read through", path);
  if (r.damagedFrame >= 0)
    failCapture(captureBadUsage, "%s: damaged at frame %lld of the capture (%s); nothing was joined", path,
                (long long)r.damagedFrame, r.why.c_str());
  for (const DamagedRange& d : crcDamage)
    if (d.firstFrame >= 0)
      failCapture(captureBadUsage, "%s: damaged in frames %lld to %lld of the capture (CRC-32 mismatch); nothing was joined",
                  path, (long long)d.firstFrame, (long long)d.lastFrame);
  if (!crcDamage.empty())
    failCapture(captureBadUsage, "%s: damaged outside its pictures (CRC-32 mismatch at byte %lld); nothing was joined",
                path, (long long)crcDamage[0].from);
}
