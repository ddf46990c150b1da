// Texture definitions: "NAME = FUNCTION( ARGUMENT )" in the script's normal
// form, cut at its single spaces, filling one slot with a PNG picture
// (LoadPNG) or an open video stream (LoadAVI).
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>  // the decoder reports the frame size
}

#include "common/messages.h"
#include "textures/textures.h"
#include "video/video.h"

// Opens the stream of a LoadAVI definition; tests put a stand-in here.
static int (*videoOpener)(VideoStream* stream, const char* path) = openVideoStream;

void stripOptionalQuotes(char* text) {
  if (text[0] == '\'') memmove(text, text + 1, strlen(text));
  size_t length = strlen(text);
  if (length > 0 && text[length - 1] == '\'') text[length - 1] = 0;
}

// A video slot: the stream opened on `path` (kept by the stream for good), its
// frame size, and a placeholder of width * height bytes until the first video
// step. When the stream cannot get its RGB picture the slot stays empty.
static int defineVideoTexture(TextureSlot* slot, int32_t episode, int32_t slotIndex, char* name,
                              char* path) {
  slot->index = slotIndex;
  slot->kind = Video;
  slot->name = name;
  VideoStream* stream = (VideoStream*)calloc(1, sizeof(VideoStream));
  if (videoOpener(stream, path) == -1) {
    printf("Error! Not enough memory for video %s\n", path);
    reportFileError(path, "out of memory for its pictures");
    *slot = TextureSlot{};
    free(name);
    return -1;
  }
  slot->video = stream;
  AVCodecContext* codec = stream->codecContext;
  slot->width = codec ? codec->width : 0;
  slot->height = codec ? codec->height : 0;
  slot->episode = episode;
  slot->pixels = (uint8_t*)malloc((size_t)slot->width * slot->height);
  return 0;
}

// A picture slot: the PNG loader sets its size and pixels or ends the program.
static int definePictureTexture(TextureSlot* slot, int32_t slotIndex, char* name,
                                const char* path) {
  slot->index = slotIndex;
  slot->name = name;
  slot->kind = Image;
  loadPngTexture(slot, path);
  return 0;
}

// Fills slot `slotIndex` from the definition. Refused definitions (-1) print
// at most one line and leave the slot empty; unreadable files are fatal.
int defineTexture(int32_t episode, int32_t slotIndex, const char* text) {
  if (slotIndex < 0 || slotIndex >= textureSlotCount) return -1;
  TextureSlot* slot = &textureTable.slots[slotIndex];

  const char* space = strchr(text, ' ');
  if (!space || space[1] != '=') return -1;  // not "NAME = ...": refused silently

  // The function name starts past "= "; a text that stops at "=" has none.
  const char* function = space[2] ? space + 3 : space + 2;
  const char* open = strchr(function, '(');
  const char* close = (open && open[1]) ? strchr(open + 2, ')') : nullptr;
  if (!close) {
    printf("Error in texture definition!\n");
    return -1;
  }

  // The argument sits between the spaces after "(" and before ")".
  const char* argument = open + 2;
  size_t argumentLength = close - 1 > argument ? (size_t)(close - 1 - argument) : 0;
  char* functionName = strndup(function, (size_t)(open - function));
  char* path = strndup(argument, argumentLength);
  stripOptionalQuotes(path);
  char* name = strndup(text, (size_t)(space - text));

  int result = -1;
  if (strcmp(functionName, "LoadAVI") == 0) {
    result = defineVideoTexture(slot, episode, slotIndex, name, path);
    path = nullptr;  // the stream keeps it, even when it could not be used
  } else if (strcmp(functionName, "LoadPNG") == 0) {
    result = definePictureTexture(slot, slotIndex, name, path);
  } else {
    printf("Invalid procedure init function!\n");
    free(name);
  }
  free(functionName);
  free(path);
  return result;
}

void setVideoOpenerForTests(int (*opener)(VideoStream* stream, const char* path)) {
  videoOpener = opener ? opener : openVideoStream;
}
