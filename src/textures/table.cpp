// table: the texture table and its allocation.
#include "textures/table.h"

// Filled by the script at start-up; the video step moves the pixels of video
// slots; render reads it.
TextureTable textureTable = {{}, -1};

// Takes the next slot index; -1 once the table is full, so a script with too
// many textures can never write past it.
int allocateTextureSlot() {
  if (textureTable.lastIndex >= textureSlotCount - 1) return -1;
  return ++textureTable.lastIndex;
}

void clearTextureTable() { textureTable = TextureTable{{}, -1}; }
