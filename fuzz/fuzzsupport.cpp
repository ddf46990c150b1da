/*
 * Gives fuzz targets an input file on disk, an exception in place of a fatal exit, and clean-up
 * between inputs. Input paths collect in a static list, which an exit handler walks to delete the
 * files. Releasing the texture table goes slot by slot and hands each video to the same stream
 * release that a target can call alone.
 */
#include "fuzzsupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/fatal.h"
#include "textures/textures.h"
#include "video/video.h"

static std::vector<std::string> inputFiles;  // written by writeFuzzInputFile; removed at exit

static void throwFatal(int status) { throw FuzzFatal{status}; }

static void removeInputFiles() {
  for (const std::string& path : inputFiles) remove(path.c_str());
}

void quietLibraries() { av_log_set_level(AV_LOG_QUIET); }

void catchFatalExits() {
  setFatalHook(throwFatal);
  quietLibraries();
}

std::string writeFuzzInputFile(const uint8_t* data, size_t size, const char* suffix) {
  const char* folder = getenv("TMPDIR");
  std::string path = std::string(folder && *folder ? folder : "/tmp") + "/vantor-fuzz-" +
                     std::to_string(getpid()) + suffix;
  // Registered with the first path only, so the handler runs once at exit.
  if (inputFiles.empty()) atexit(removeInputFiles);
  bool known = false;
  for (const std::string& p : inputFiles) known = known || p == path;
  if (!known) inputFiles.push_back(path);

  FILE* file = fopen(path.c_str(), "wb");
  if (!file) {
    perror(path.c_str());
    abort();  // the harness cannot run without its input file
  }
  if (size) fwrite(data, 1, size, file);
  fclose(file);
  return path;
}

// FFmpeg's free calls accept null, so a stream whose opening stopped halfway can be passed as long
// as its unset fields are null.
void releaseVideoStream(VideoStream* stream) {
  sws_freeContext(stream->converter);
  stream->converter = nullptr;
  av_frame_free(&stream->rgbPicture);
  av_frame_free(&stream->decodedPicture);
  av_freep(&stream->rgbBuffer);
  avcodec_free_context(&stream->codecContext);
  avformat_close_input(&stream->formatContext);
}

void releaseTextureTable() {
  for (int32_t i = 0; i <= textureTable.lastIndex && i < textureSlotCount; i++) {
    TextureSlot& slot = textureTable.slots[i];
    free(slot.name);
    if (slot.video) {
      // Once advanced, a video slot shows the stream's own buffer.
      if (slot.pixels != slot.video->rgbBuffer) free(slot.pixels);
      // Comes after the pixels check, because releasing the stream sets rgbBuffer to null.
      releaseVideoStream(slot.video);
      free((void*)slot.video->path);
      free(slot.video);
    } else {
      free(slot.pixels);
    }
  }
  resetTexturesForTests();
}
