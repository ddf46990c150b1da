// texture_web: which textures the browser's GL can sample as GL 1.1 would.
#ifdef __EMSCRIPTEN__
#include <GL/gl.h>

#include <set>

#include "render/render.h"

static std::set<unsigned int> emptyLevels;  // texture names whose level 0 is 0 x 0

void noteTextureLevelWeb(unsigned int texture, bool hasPixels) {
  if (hasPixels) emptyLevels.erase(texture);
  else emptyLevels.insert(texture);
}

// Complete in GL 1.1's sense: a texture of our own, a level 0 with pixels,
// and a min filter that needs no other levels.
bool boundTextureSampledWeb() {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  if (bound == 0 || emptyLevels.count((unsigned int)bound)) return false;
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  return filter == GL_NEAREST || filter == GL_LINEAR;
}
#endif
