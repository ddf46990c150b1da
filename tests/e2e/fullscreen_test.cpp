// Full screen on a screen larger than the show (1920 x 1080, the virtual X
// server of this test), with and without a window manager: the picture is
// scaled to the screen's height and centred, the same pixels either way, and
// F (off, then on again) brings it back the same. Read from the screen
// itself, as a viewer would see it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture_fixture.h"
#include "support.h"

// After GoogleTest: Xlib's macros (None, Bool...) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int screenWidth = 1920, screenHeight = 1080;
// The 160 x 120 fixture show scaled to the screen's height: 1440 x 1080 from x = 240.
constexpr int pictureLeft = 240, pictureRight = 1680;

struct Screen {
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[((size_t)y * screenWidth + x) * 3]; }
  bool dark(int x, int y) const { return at(x, y)[0] + at(x, y)[1] + at(x, y)[2] < 12; }
};

Screen grabScreen() {
  Screen s;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return s;
  Window root = DefaultRootWindow(display);
  XImage* image = XGetImage(display, root, 0, 0, screenWidth, screenHeight, AllPlanes, ZPixmap);
  if (image) {
    s.rgb.resize((size_t)screenWidth * screenHeight * 3);
    for (int y = 0; y < screenHeight; y++)
      for (int x = 0; x < screenWidth; x++) {
        unsigned long pixel = XGetPixel(image, x, y);
        uint8_t* p = &s.rgb[((size_t)y * screenWidth + x) * 3];
        p[0] = (uint8_t)(pixel >> 16), p[1] = (uint8_t)(pixel >> 8), p[2] = (uint8_t)pixel;
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return s;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The screen once the show's picture is on it and has stopped changing (the
// program starts, a window manager places the window, a loaded machine takes
// its time): the centre lit, and, when `bars` is given, dark where the bars
// are; two looks half a second apart the same. The last look after 40 s.
Screen settledScreen(bool bars) {
  Screen last;
  for (int i = 0; i < 80; i++) {
    sleepMs(500);
    Screen now = grabScreen();
    bool lit = !now.rgb.empty() && !now.dark(screenWidth / 2, screenHeight / 2);
    bool barsDark = lit && now.dark(pictureLeft - 4, screenHeight / 2) && now.dark(pictureRight + 3, screenHeight / 2);
    if (lit && (!bars || barsDark) && now.rgb == last.rgb) return now;
    last = now;
  }
  return last;
}

// A program started in the background, ended with SIGTERM.
struct Child {
  pid_t pid = -1;
  void start(const std::string& dir, const std::vector<std::string>& argv) {
    pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    sleepMs(300);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Child() { stop(); }
};

int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The root names a window manager's check window, and that window exists.
bool windowManagerRuns() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool named = check != None &&
               XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type,
                                  &format, &count, &after, &data) == Success &&
               count == 1 && data;
  Window manager = named ? *(Window*)data : 0;
  if (data) XFree(data);
  XSetErrorHandler(ignoreXError);
  XWindowAttributes attributes;
  bool runs = named && XGetWindowAttributes(display, manager, &attributes) != 0;
  XCloseDisplay(display);
  return runs;
}

std::string binary(const char* name) { return std::string(getenv("VANTOR_BINARY_DIR")) + "/" + name; }

const std::string& showDir() {
  static std::string dir = [] {
    std::string d = makeTempDir("fullscreen");
    if (!makeFixtureShow(d, 60.0)) ADD_FAILURE() << "fixture show not written";
    return d;
  }();
  return dir;
}

void pressKey(const char* key) {
  ASSERT_EQ(system((std::string("xdotool key ") + key).c_str()), 0);
}

// What the preview shows full screen at 30.5 s (the backdrop under the
// noise): before F, after F (a window), and after F again.
struct Looks {
  Screen fullscreen, windowed, again;
};

Looks previewLooks() {
  Looks looks;
  Child preview;
  preview.start(showDir(), {binary("vantor-preview"), "--fullscreen", "--start", "30500", "--paused"});
  looks.fullscreen = settledScreen(true);
  pressKey("f");
  looks.windowed = settledScreen(false);
  pressKey("f");
  looks.again = settledScreen(true);
  preview.stop();
  sleepMs(500);
  return looks;
}

// Black bars left and right of the picture, the picture lit from edge to edge.
void expectScaledAndCentred(const Screen& s, const char* what) {
  ASSERT_FALSE(s.rgb.empty()) << what;
  for (int y : {10, screenHeight / 2, screenHeight - 10}) {
    EXPECT_TRUE(s.dark(pictureLeft - 4, y)) << what << " y " << y;
    EXPECT_TRUE(s.dark(pictureRight + 3, y)) << what << " y " << y;
    EXPECT_FALSE(s.dark(pictureLeft + 4, y)) << what << " y " << y;
    EXPECT_FALSE(s.dark(pictureRight - 5, y)) << what << " y " << y;
  }
}

// The virtual X server starts afresh whenever its last client leaves, and
// refuses connections meanwhile: one connection stays open throughout.
class FullScreen : public testing::Test {
 protected:
  static void SetUpTestSuite() { keepServer = XOpenDisplay(nullptr); }
  static void TearDownTestSuite() {
    if (keepServer) XCloseDisplay(keepServer);
  }
  static Display* keepServer;
};
Display* FullScreen::keepServer = nullptr;

TEST_F(FullScreen, ThePreviewIsScaledAndCentredWithOrWithoutAWindowManager) {
  ASSERT_FALSE(windowManagerRuns());
  Looks bare = previewLooks();
  expectScaledAndCentred(bare.fullscreen, "no window manager");
  expectScaledAndCentred(bare.again, "no window manager, after F twice");
  EXPECT_TRUE(bare.again.rgb == bare.fullscreen.rgb);
  // F: the show's own size, in the middle of the screen, as drawn.
  CommandRun still = runCapture(showDir(), "--at 30500 -y --out still.png");
  ASSERT_EQ(still.status, 0) << still.err;
  Picture picture;
  ASSERT_TRUE(readPng(showDir() + "/still.png", &picture));
  int left = (screenWidth - fixtureScrX) / 2, top = (screenHeight - fixtureScrY) / 2;
  int differing = 0;
  for (int y = 0; y < fixtureScrY; y++)
    for (int x = 0; x < fixtureScrX; x++)
      differing += memcmp(bare.windowed.at(left + x, top + y), picture.at(x, y), 3) != 0;
  EXPECT_EQ(differing, 0);

  Child manager;
  manager.start("/", {"jwm"});
  for (int i = 0; i < 100 && !windowManagerRuns(); i++) sleepMs(100);
  ASSERT_TRUE(windowManagerRuns());
  Looks managed = previewLooks();
  expectScaledAndCentred(managed.fullscreen, "window manager");
  EXPECT_TRUE(managed.fullscreen.rgb == bare.fullscreen.rgb);
  EXPECT_TRUE(managed.again.rgb == bare.fullscreen.rgb);
  manager.stop();
}

// The mapped top-level windows' places and sizes.
std::vector<XWindowAttributes> topWindows() {
  std::vector<XWindowAttributes> found;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return found;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; i++) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable) found.push_back(a);
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

TEST_F(FullScreen, ThePlayerFillsTheScreenWithoutAWindowManager) {
  ASSERT_FALSE(windowManagerRuns());
  Child player;
  player.start(showDir(), {binary("vantor")});
  // Slide 1 (red, square) holds around 6.5 s: lit in the middle of the
  // screen, and nothing of it beyond the picture's sides.
  Screen s;
  for (int i = 0; i < 60; i++) {
    sleepMs(250);
    s = grabScreen();
    if (s.at(screenWidth / 2, screenHeight / 2)[0] > 150) break;
  }
  ASSERT_FALSE(s.rgb.empty());
  EXPECT_GT(s.at(screenWidth / 2, screenHeight / 2)[0], 150);
  EXPECT_TRUE(s.dark(pictureLeft - 4, screenHeight / 2));
  EXPECT_TRUE(s.dark(pictureRight + 3, screenHeight / 2));
  bool covers = false;
  for (const XWindowAttributes& a : topWindows())
    covers = covers || (a.x == 0 && a.y == 0 && a.width == screenWidth && a.height == screenHeight);
  EXPECT_TRUE(covers) << "no window covers the screen";
  player.stop();
}

}  // namespace
