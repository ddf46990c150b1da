// Texture definitions: "NAME = FUNCTION( ARGUMENT )" in the script's normal
// form, cut at its single spaces, filling one slot with a PNG picture
// (LoadPNG) or an open video stream (LoadAVI).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/messages.h"
#include "textures/textures.h"
#include "video/video.h"

// Opens the stream of a LoadAVI definition; tests put a stand-in here.
static int (*videoOpener)(VideoStream* stream, const char* path, LoadProblem* problem) = openVideoStream;

void stripOptionalQuotes(char* text) {
  if (text[0] == '\'') memmove(text, text + 1, strlen(text));
  size_t length = strlen(text);
  if (length > 0 && text[length - 1] == '\'') text[length - 1] = 0;
}

// Notes that an allocation for the definition of `path` failed: -2.
static int refuseForMemory(const char* path, LoadProblem* problem) {
  noteLoadProblem(problem, path, "", "out of memory for its texture definition");
  return -2;
}

// A video slot: the stream opened on `path` (kept by the stream for good), its
// frame size, and a placeholder of width * height bytes until the first video
// step. When the stream cannot get its RGB picture the slot stays empty; a
// file that cannot be played gives -2 with why in `problem`.
static int defineVideoTexture(TextureSlot* slot, int32_t episode, int32_t slotIndex, char* name,
                              char* path, LoadProblem* problem) {
  slot->index = slotIndex;
  slot->kind = Video;
  slot->name = name;
  VideoStream* stream = (VideoStream*)calloc(1, sizeof(VideoStream));
  if (!stream) {
    int refused = refuseForMemory(path, problem);
    free(path);
    return refused;
  }
  slot->video = stream;  // held by the table from the start, also while the opener fails
  int opened = videoOpener(stream, path, problem);
  if (opened == -2) return -2;  // what the opener made stays reachable through the slot
  if (opened == -1) {
    sayPlayerLine("Error! Not enough memory for video %s\n", path);
    reportFileError(path, "out of memory for its pictures");
    *slot = TextureSlot{};
    slot->video = stream;  // an empty slot, but what the opener made stays reachable
    free(name);
    return -1;
  }
  slot->width = stream->width;
  slot->height = stream->height;
  slot->episode = episode;
  slot->pixels = (uint8_t*)malloc((size_t)slot->width * slot->height);
  slot->layout = pixelsUnknown;  // a placeholder, not a picture: the video step replaces it
  slot->pixelBytes = slot->pixels ? (int64_t)slot->width * slot->height : 0;
  return 0;
}

// A picture slot: the PNG loader sets its size and pixels, or the file
// cannot be loaded (-2, why in `problem`).
static int definePictureTexture(TextureSlot* slot, int32_t slotIndex, char* name,
                                const char* path, LoadProblem* problem) {
  slot->index = slotIndex;
  slot->name = name;
  slot->kind = Image;
  slot->path = strdup(path);
  if (!slot->path) return refuseForMemory(path, problem);
  if (loadPngTexture(slot, path, problem) == 0) return 0;
  free(slot->path);  // a picture that never loaded is never loaded again
  slot->path = nullptr;
  return -2;
}

int splitTextureDefinition(const char* text, TextureDefinitionParts* parts) {
  const char* space = strchr(text, ' ');
  if (!space || space[1] != '=') return -1;  // not "NAME = ..."

  // The function name starts past "= "; a text that stops at "=" has none.
  const char* function = space[2] ? space + 3 : space + 2;
  const char* open = strchr(function, '(');
  const char* close = (open && open[1]) ? strchr(open + 2, ')') : nullptr;
  if (!close) return -2;

  // The argument sits between the spaces after "(" and before ")".
  const char* argument = open + 2;
  size_t argumentLength = close - 1 > argument ? (size_t)(close - 1 - argument) : 0;
  parts->name.assign(text, (size_t)(space - text));
  parts->function.assign(function, (size_t)(open - function));
  parts->path.assign(argument, argumentLength);
  stripOptionalQuotes(&parts->path[0]);
  parts->path.resize(strlen(parts->path.c_str()));
  return 0;
}

// Fills slot `slotIndex` from the definition. Refused definitions (-1) print
// at most one line and leave the slot empty; an unreadable file gives -2.
int defineTexture(int32_t episode, int32_t slotIndex, const char* text, LoadProblem* problem) {
  if (slotIndex < 0 || slotIndex >= textureSlotCount) return -1;
  TextureSlot* slot = &textureTable.slots[slotIndex];

  TextureDefinitionParts parts;
  int split = splitTextureDefinition(text, &parts);
  if (split == -1) return -1;  // refused silently
  if (split == -2) {
    sayPlayerLine("Error in texture definition!\n");
    return -1;
  }
  const std::string& path = parts.path;
  char* name = strdup(parts.name.c_str());
  if (!name) return refuseForMemory(path.c_str(), problem);

  if (parts.function == "LoadAVI") {
    // The stream keeps its path, even when it could not be used.
    char* kept = strdup(path.c_str());
    if (!kept) {
      free(name);
      return refuseForMemory(path.c_str(), problem);
    }
    return defineVideoTexture(slot, episode, slotIndex, name, kept, problem);
  }
  if (parts.function == "LoadPNG") return definePictureTexture(slot, slotIndex, name, path.c_str(), problem);
  sayPlayerLine("Invalid procedure init function!\n");
  free(name);
  return -1;
}

bool textureDeclaredSize(bool video, const char* path, int32_t* width, int32_t* height) {
  if (video) return readVideoDeclaredSize(path, width, height);
  uint32_t w = 0, h = 0;
  if (!readPngDeclaredSize(path, &w, &h) || w > INT32_MAX || h > INT32_MAX) return false;
  *width = (int32_t)w;
  *height = (int32_t)h;
  return true;
}

void resetTexturesForTests() {
  clearTextureTable();
  setVideoOpenerForTests(nullptr);
}

void setVideoOpenerForTests(int (*opener)(VideoStream* stream, const char* path, LoadProblem* problem)) {
  videoOpener = opener ? opener : openVideoStream;
}
