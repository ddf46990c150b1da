// Placeholder until the texture table lands.
#include "textures/textures.h"

TextureTable textureTable = {{}, {}, -1};

// Incrementing before returning turns the empty table's -1 into slot 0.
int allocateTextureSlot() { return ++textureTable.lastIndex; }
void loadPngTexture(TextureSlot*, const char*) {}
// Refuses every definition with -1 and leaves the table untouched.
int defineTexture(int32_t, int32_t, const char*) { return -1; }
void resetTexturesForTests() { textureTable = TextureTable{{}, {}, -1}; }
