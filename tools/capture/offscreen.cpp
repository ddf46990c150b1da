// The headless GL context: EGL on Mesa's surfaceless platform (or the default
// display with a small pbuffer where that platform is missing), desktop GL in
// the compatibility profile for the show's fixed-function drawing, and a
// framebuffer object of the capture size that every frame draws into.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture.h"

// Framebuffer object entry points (core since GL 3.0), fetched from EGL.
struct FramebufferCalls {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
};

// The one offscreen target of the process; written by openOffscreen, read by the frame calls.
static struct {
  EGLDisplay display;
  EGLContext context;
  int width, height;
  bool kept;
} offscreen = {EGL_NO_DISPLAY, EGL_NO_CONTEXT, 0, 0, true};

// Mesa's surfaceless platform needs no display server and no device node.
static EGLDisplay openDisplay() {
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
  if (clientExtensions && getPlatformDisplay && strstr(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
  }
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
  return EGL_NO_DISPLAY;
}

// A desktop GL context made current, without a surface where EGL allows it,
// else on a 16 x 16 pbuffer (the framebuffer object carries the real size).
static bool makeContext(EGLDisplay d) {
  if (!eglBindAPI(EGL_OPENGL_API)) return false;
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  if (!eglChooseConfig(d, configAttributes, &config, 1, &count) || count < 1) return false;
  const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  EGLContext c = eglCreateContext(d, config, EGL_NO_CONTEXT, contextAttributes);
  if (c == EGL_NO_CONTEXT) return false;
  offscreen.context = c;
  const char* extensions = eglQueryString(d, EGL_EXTENSIONS);
  if (extensions && strstr(extensions, "EGL_KHR_surfaceless_context"))
    return eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c);
  const EGLint pbufferAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
  EGLSurface s = eglCreatePbufferSurface(d, config, pbufferAttributes);
  return s != EGL_NO_SURFACE && eglMakeCurrent(d, s, s, c);
}

static bool loadFramebufferCalls(FramebufferCalls* f) {
  f->genFramebuffers = (PFNGLGENFRAMEBUFFERSPROC)eglGetProcAddress("glGenFramebuffers");
  f->bindFramebuffer = (PFNGLBINDFRAMEBUFFERPROC)eglGetProcAddress("glBindFramebuffer");
  f->genRenderbuffers = (PFNGLGENRENDERBUFFERSPROC)eglGetProcAddress("glGenRenderbuffers");
  f->bindRenderbuffer = (PFNGLBINDRENDERBUFFERPROC)eglGetProcAddress("glBindRenderbuffer");
  f->renderbufferStorage = (PFNGLRENDERBUFFERSTORAGEPROC)eglGetProcAddress("glRenderbufferStorage");
  f->framebufferRenderbuffer = (PFNGLFRAMEBUFFERRENDERBUFFERPROC)eglGetProcAddress("glFramebufferRenderbuffer");
  f->checkFramebufferStatus = (PFNGLCHECKFRAMEBUFFERSTATUSPROC)eglGetProcAddress("glCheckFramebufferStatus");
  return f->genFramebuffers && f->bindFramebuffer && f->genRenderbuffers && f->bindRenderbuffer &&
         f->renderbufferStorage && f->framebufferRenderbuffer && f->checkFramebufferStatus;
}

// Colour 8 bits per channel and a 24-bit depth buffer, as the player's window
// gets them from the driver.
static bool makeFramebuffer(int width, int height) {
  FramebufferCalls f;
  if (!loadFramebufferCalls(&f)) return false;
  // Checked before the buffers are made: past the driver's limits they would
  // be refused or drawn only in part, after gigabytes were asked for.
  GLint maxSize = 0, viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  int maxWidth = std::min((int)maxSize, (int)viewport[0]), maxHeight = std::min((int)maxSize, (int)viewport[1]);
  if (width > maxWidth || height > maxHeight) {
    fprintf(stderr, "vantor-capture: %dx%d is larger than this GL driver draws (at most %dx%d)\n", width, height,
            maxWidth, maxHeight);
    return false;
  }
  GLuint framebuffer = 0, buffers[2] = {0, 0};
  f.genFramebuffers(1, &framebuffer);
  f.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  f.genRenderbuffers(2, buffers);
  f.bindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
  f.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
  f.bindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
  f.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  return f.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool openOffscreen(int width, int height) {
  offscreen.display = openDisplay();
  if (offscreen.display == EGL_NO_DISPLAY) {
    fprintf(stderr, "vantor-capture: no EGL display (is Mesa's libEGL installed?)\n");
    return false;
  }
  if (!makeContext(offscreen.display)) {
    fprintf(stderr, "vantor-capture: cannot make a desktop GL context through EGL (error 0x%x)\n",
            (unsigned)eglGetError());
    return false;
  }
  if (!makeFramebuffer(width, height)) {
    fprintf(stderr, "vantor-capture: cannot make a %dx%d offscreen framebuffer\n", width, height);
    return false;
  }
  offscreen.width = width;
  offscreen.height = height;
  setFrameKept(true);
  return true;
}

// The renderer never touches the viewport or the scissor test, so the
// capture may narrow both for frames whose picture nobody reads: the GL
// state that carries over to the next frame is the same either way.
void setFrameKept(bool kept) {
  if (kept) {
    glViewport(0, 0, offscreen.width, offscreen.height);
    glDisable(GL_SCISSOR_TEST);
  } else {
    glViewport(0, 0, 1, 1);
    glScissor(0, 0, 1, 1);
    glEnable(GL_SCISSOR_TEST);
  }
  offscreen.kept = kept;
}

void readOffscreenRgbaBottomUp(uint8_t* rgba) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, offscreen.width, offscreen.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void readOffscreenRgb(uint8_t* rgb) {
  int w = offscreen.width, h = offscreen.height;
  std::vector<uint8_t> rgba((size_t)w * h * 4);
  readOffscreenRgbaBottomUp(rgba.data());
  for (int y = 0; y < h; y++) {
    const uint8_t* from = &rgba[(size_t)(h - 1 - y) * w * 4];
    uint8_t* to = &rgb[(size_t)y * w * 3];
    for (int x = 0; x < w; x++) {
      to[x * 3 + 0] = from[x * 4 + 0];
      to[x * 3 + 1] = from[x * 4 + 1];
      to[x * 3 + 2] = from[x * 4 + 2];
    }
  }
}
