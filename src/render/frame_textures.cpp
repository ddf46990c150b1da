// GL texture objects made from the texture table's slots: every slot's
// texture is created on the first frame, slot 0, the video, is refreshed in
// place on every later frame, and all are deleted when new content comes.
// Their names live in renderState.slotTextures, not in the table: the table
// holds the content, the renderer what it made of it.
//
// A slot is uploaded as what its buffer truly holds, by the layout the slot
// records: a picture as RGBA, a video's picture as RGB. A buffer whose layout
// is not known (a video's placeholder before its first picture, a slot with
// no buffer) or that holds fewer bytes than its size needs is never read: its
// texture is 0 x 0.
#include <GL/gl.h>

#include <cstdint>

#include "common/quit.h"
#include "render/render.h"
#include "textures/table.h"

// What a slot's buffer holds now, in the terms of a GL upload.
struct SlotPixels {
  int32_t width;
  int32_t height;
  GLenum format;  // GL_RGBA or GL_RGB
  const uint8_t* pixels;  // null when there is nothing readable
};

// Slot 0's level 0 as last specified (renderState.video*); written at
// creation and when the video changes size; read by the refresh. The slot's
// pixelsSerial at the last upload is kept beside it: the video gives a new
// picture every 40 ms, and uploading an unchanged one costs a frame's worth
// of conversion in a software driver.
static SlotPixels videoLevel() {
  return {renderState.videoWidth, renderState.videoHeight, (GLenum)renderState.videoFormat, renderState.videoPixels};
}
static void rememberVideoLevel(const SlotPixels& p) {
  renderState.videoWidth = p.width;
  renderState.videoHeight = p.height;
  renderState.videoFormat = p.format;
  renderState.videoPixels = p.pixels;
}

// Slot 0's texture object: internal format 4, wrapped, filtered linearly.
// The browser's GL takes only a named format matching the data.
#ifdef __EMSCRIPTEN__
static const GLint videoInternalFormat = GL_RGB;
#else
static const GLint videoInternalFormat = 4;
#endif

// Describes the slot's buffer by the layout it records.
static SlotPixels describeSlotPixels(const TextureSlot& slot) {
  const SlotPixels nothing = {0, 0, GL_RGB, nullptr};
  if (!slot.pixels || slot.width <= 0 || slot.height <= 0) return nothing;
  int64_t area = (int64_t)slot.width * slot.height;
  if (slot.layout == pixelsRgba && slot.pixelBytes >= area * 4) return {slot.width, slot.height, GL_RGBA, slot.pixels};
  if (slot.layout == pixelsRgb && slot.pixelBytes >= area * 3) return {slot.width, slot.height, GL_RGB, slot.pixels};
  return nothing;  // a video's placeholder: not a picture yet
}

// ---- large pictures in bands ----
// A software GL driver takes seconds to take in a picture of thousands of
// pixels each way, in one call that cannot look for Escape. Such a picture
// goes over in bands of rows, and the window's poll looks between two bands;
// the texture ends the same. Rows are tightly packed (unpack alignment 1).
static const int64_t bandBytes = 4 << 20;

static int64_t rowBytes(const SlotPixels& p) { return (int64_t)p.width * (p.format == GL_RGBA ? 4 : 3); }

static bool takesBands(const SlotPixels& p) {
#ifdef __EMSCRIPTEN__
  (void)p;
  return false;  // the browser takes a picture while the page waits anyway
#else
  return p.pixels && rowBytes(p) * p.height > bandBytes;
#endif
}

// Replaces level 0 of the bound texture, all of it, with `p`'s rows, a band at a time.
static void uploadInBands(const SlotPixels& p) {
  int64_t row = rowBytes(p);
  int32_t bandRows = row >= bandBytes ? 1 : (int32_t)(bandBytes / row);
  for (int32_t y = 0; y < p.height; y += bandRows) {
    int32_t rows = p.height - y < bandRows ? p.height - y : bandRows;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, p.width, rows, p.format, GL_UNSIGNED_BYTE, p.pixels + y * row);
    lookForQuit();
  }
}

// Specifies level 0 of the bound texture from `p` (0 x 0 when it is empty).
static void specifyLevel(GLint internalFormat, const SlotPixels& p) {
#ifdef __EMSCRIPTEN__
  // The browser's GL refuses an internal format other than the data's; it
  // also samples black from an empty level, so its emptiness is kept.
  internalFormat = (GLint)p.format;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  noteTextureLevelWeb((GLuint)bound, p.width > 0 && p.height > 0 && p.pixels);
#endif
  if (!takesBands(p)) {
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, p.width, p.height, 0, p.format, GL_UNSIGNED_BYTE, p.pixels);
    return;
  }
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, p.width, p.height, 0, p.format, GL_UNSIGNED_BYTE, nullptr);
  uploadInBands(p);
}

void setBoundMinFilter(int32_t filter) {
#ifdef __EMSCRIPTEN__
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  if (bound == 0) return;
#endif
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

// Creates slot 0's texture and one per slot 1..lastIndex, from the pixels
// present now; marks the textures uploaded.
void createSlotTextures() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  uint32_t* names = renderState.slotTextures;
  glGenTextures(1, &names[0]);
  glBindTexture(GL_TEXTURE_2D, names[0]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  rememberVideoLevel(describeSlotPixels(textureTable.slots[0]));
  renderState.uploadedSerial = textureTable.slots[0].pixelsSerial;
  specifyLevel(videoInternalFormat, videoLevel());

  // Picture textures get no parameters here; see the frame-start filter step.
  int32_t last = textureTable.lastIndex < textureSlotCount ? textureTable.lastIndex : textureSlotCount - 1;
  for (int32_t i = 1; i <= last; i++) {
    glGenTextures(1, &names[i]);
    glBindTexture(GL_TEXTURE_2D, names[i]);
    specifyLevel(GL_RGBA, describeSlotPixels(textureTable.slots[i]));
  }
  renderState.texturesUploaded = true;
}

// Binds slot 0 and replaces its level 0 with the slot's current pixels when
// they are new. A video that had no picture at creation gets its level
// specified once, at its own size, when the first picture is there.
void refreshVideoTexture() {
  glBindTexture(GL_TEXTURE_2D, renderState.slotTextures[0]);
  const TextureSlot& slot = textureTable.slots[0];
  SlotPixels now = describeSlotPixels(slot);
  if (!now.pixels) return;  // nothing readable: the texture keeps what it has
  bool same = now.pixels == renderState.videoPixels && slot.pixelsSerial == renderState.uploadedSerial;
  renderState.uploadedSerial = slot.pixelsSerial;
  if (now.width == renderState.videoWidth && now.height == renderState.videoHeight) {
    if (same) return;
    renderState.videoPixels = now.pixels;
    if (takesBands(now)) uploadInBands(now);
    else glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, now.width, now.height, now.format, GL_UNSIGNED_BYTE, now.pixels);
  } else {
    rememberVideoLevel(now);
    specifyLevel(videoInternalFormat, now);
  }
}

// The texture object keeps its name and parameters (wrap, the filters the
// frames set on it), as GL keeps them over a new level 0; only level 0 is
// the slot's new picture. Slot 0 is refreshed by the frame itself.
void respecifySlotTexture(int32_t slot) {
  if (!renderState.texturesUploaded || slot < 1 || slot >= textureSlotCount || !renderState.slotTextures[slot]) return;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, renderState.slotTextures[slot]);
  specifyLevel(GL_RGBA, describeSlotPixels(textureTable.slots[slot]));
  glBindTexture(GL_TEXTURE_2D, (GLuint)bound);  // the next frame's set-up acts on the texture bound last
}

uint32_t slotTextureName(int32_t slot) {
  return slot >= 0 && slot < textureSlotCount ? renderState.slotTextures[slot] : 0;
}

void forgetSlotTextures() {
  for (uint32_t& name : renderState.slotTextures) {
    if (name) glDeleteTextures(1, &name);
    name = 0;
  }
  renderState.texturesUploaded = false;
}
