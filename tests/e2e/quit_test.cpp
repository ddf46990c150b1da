// How the player and the preview end while they play heavy content: a stop
// signal, Escape or the window's close ends them with status 0 (the player
// with its farewell), also while one very large video picture is being
// decoded. How soon they end is measured by bench/quit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "run_player.h"
#include "support.h"
#include "videofixture.h"

// After the test framework, whose templates take names Xlib defines as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

double secondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A show of a 30 s tone and, as its backdrop, `clip`.
std::string makeShow(const char* tag, const ClipSpec& clip) {
  std::string dir = makeTempDir(tag);
  mkdir((dir + "/data").c_str(), 0755);
  writeFile(dir + "/data/demo.script",
            "set music = 'data/music.wav';\nepisode 1;\ntexture v = LoadAVI('data/large.avi');\n");
  writeToneWav(dir + "/data/music.wav", 30.0);
  EXPECT_TRUE(writeClip(dir + "/data/large.avi", clip));
  return dir;
}

// Five 4096 x 4096 pictures: at 25 pictures per second of show time each
// frame has many due at once.
std::string showOfLargePictures() {
  ClipSpec clip;
  clip.width = clip.height = 4096;
  clip.pictures = 5;
  clip.qscale = 31;
  return makeShow("quit-large", clip);
}

// Luma in 4 x 4 blocks of noise: a lossless picture that takes its decoder
// long on a quiet machine too (flat bars decode in a blink).
void paintBlockNoise(AVFrame* frame, int) {
  uint32_t state = 12345;
  std::vector<uint8_t> blocks((frame->width + 3) / 4);
  for (int y = 0; y < frame->height; y++) {
    if (y % 4 == 0)
      for (uint8_t& b : blocks) b = (uint8_t)((state = state * 1664525u + 1013904223u) >> 24);
    uint8_t* row = frame->data[0] + y * frame->linesize[0];
    for (int x = 0; x < frame->width; x++) row[x] = blocks[x / 4];
  }
  for (int plane = 1; plane < 3; plane++)
    for (int y = 0; y < (frame->height + 1) / 2; y++)
      memset(frame->data[plane] + y * frame->linesize[plane], 128, (frame->width + 1) / 2);
}

// One 16000 x 16000 picture: decoding or converting it is a single call
// into FFmpeg that takes seconds.
std::string showOfHugePictures() {
  ClipSpec clip;
  clip.width = clip.height = 16000;
  clip.pictures = 1;
  clip.paint = paintBlockNoise;
  clip.encoder = "libx264";  // MPEG-4 Part 2 stops at 8191 pixels
  clip.options = "preset=ultrafast";
  clip.qscale = 0;
  return makeShow("quit-huge", clip);
}

// One 16000 x 16000 picture (one colour, a small file): the GL driver takes
// seconds to make room for its texture, in one call on the window's thread.
std::string showOfHugeTexture() {
  std::string dir = makeTempDir("quit-texture");
  mkdir((dir + "/data").c_str(), 0755);
  writeFile(dir + "/data/demo.script",
            "set music = 'data/music.wav';\nepisode 1;\ntexture p = LoadPNG('data/huge.png');\n");
  writeToneWav(dir + "/data/music.wav", 30.0);
  const int side = 16000;
  std::vector<uint8_t> pixels((size_t)side * side * 4, 90);
  EXPECT_TRUE(writePng(dir + "/data/huge.png", pixels.data(), side, side, 4));
  return dir;
}

// ---- the program under test -------------------------------------------------

struct Running {
  pid_t pid = -1;
  int out = -1;  // its standard output
  std::string printed;
};

Running start(const std::string& dir, const std::string& program) {
  int ends[2];
  Running r;
  if (pipe(ends) != 0) return r;
  r.pid = fork();
  if (r.pid == 0) {
    dup2(ends[1], 1);
    int err = open((dir + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    close(ends[0]);
    if (chdir(dir.c_str()) != 0) _exit(120);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(program.c_str(), program.c_str(), (char*)nullptr);
    _exit(121);
  }
  close(ends[1]);
  r.out = ends[0];
  return r;
}

// Reads what the program prints until `text` shows or `seconds` pass (or it ends).
bool waitForText(Running* r, const char* text, double seconds) {
  double until = secondsNow() + seconds;
  while (r->printed.find(text) == std::string::npos) {
    pollfd p = {r->out, POLLIN, 0};
    int left = (int)((until - secondsNow()) * 1000);
    if (left <= 0 || poll(&p, 1, left) <= 0) return false;
    char buffer[4096];
    ssize_t got = read(r->out, buffer, sizeof buffer);
    if (got <= 0) return false;
    r->printed.append(buffer, (size_t)got);
  }
  return true;
}

// A window may go away while it is looked at (another program ends).
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The top-level window of process `pid` (SDL names it in _NET_WM_PID), or 0.
Window windowOf(Display* display, pid_t pid) {
  Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Window root, parent, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; i++) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success && data && items == 1 && *(unsigned long*)data == (unsigned long)pid)
      found = children[i];
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

// Waits up to `seconds` for process `pid` to open its window.
bool waitForWindow(pid_t pid, double seconds) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XSetErrorHandler(ignoreXError);
  double until = secondsNow() + seconds;
  bool opened = false;
  while (!(opened = windowOf(display, pid) != 0) && secondsNow() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  XCloseDisplay(display);
  return opened;
}

// What a window manager sends when the window's close button is pressed.
bool askWindowToClose(pid_t pid) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window window = windowOf(display, pid);
  if (window) {
    XEvent close = {};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return window != 0;
}

enum Stop { sigterm, sigint, escape, windowClose };
const char* const stopNames[] = {"SIGTERM", "SIGINT", "Escape", "the window's close"};

bool sendStop(const Running& r, Stop stop) {
  switch (stop) {
    case sigterm: return kill(r.pid, SIGTERM) == 0;
    case sigint: return kill(r.pid, SIGINT) == 0;
    case escape: return system("xdotool key Escape") == 0;  // to the focused window: the program's
    case windowClose: return askWindowToClose(r.pid);
  }
  return false;
}

struct Ended {
  int status = -1;  // as a shell gives it; 137 after the hang guard
  double seconds = 0;  // from the stop to the end
  std::string printed;
};

// Sends `stop` and waits for the end; one that has not come within a minute
// is a hang: the program is killed.
Ended stopAndWait(Running* r, Stop stop) {
  Ended e;
  double sent = secondsNow();
  EXPECT_TRUE(sendStop(*r, stop)) << stopNames[stop];
  int status = 0;
  while (waitpid(r->pid, &status, WNOHANG) == 0) {
    if (secondsNow() - sent > 60) kill(r->pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  e.seconds = secondsNow() - sent;
  waitForText(r, "\x01", 5);  // the rest of its output, up to its end
  close(r->out);
  e.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  e.printed = r->printed;
  return e;
}

std::string previewPath() { return std::string(getenv("VANTOR_BINARY_DIR")) + "/vantor-preview"; }

const std::string playerEnd = std::string(playerBanner) + "Running...\nDemo finished..\n\n";

// ---- the tests ----------------------------------------------------------------

TEST(Quit, EveryStopEndsThePlayerAndThePreviewWhilePicturesPileUp) {
  std::string dir = showOfLargePictures();
  for (Stop stop : {sigterm, sigint, escape, windowClose}) {
    Running player = start(dir, playerPath());
    ASSERT_TRUE(waitForText(&player, "Running...", 120)) << player.printed;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Ended e = stopAndWait(&player, stop);
    EXPECT_EQ(e.status, 0) << "player, " << stopNames[stop] << ": " << readWholeFile(dir + "/err.txt");
    EXPECT_EQ(e.printed, playerEnd) << stopNames[stop];

    Running preview = start(dir, previewPath());
    ASSERT_TRUE(waitForText(&preview, "playing from", 120)) << preview.printed;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    e = stopAndWait(&preview, stop);
    EXPECT_EQ(e.status, 0) << "preview, " << stopNames[stop] << ": " << readWholeFile(dir + "/err.txt");
  }
}

// One 16000 x 16000 picture takes FFmpeg seconds to decode and as long to
// convert, in single calls. Escape and the window's close come in the middle
// of them, in the first frame (and Escape in the preview's reload, whose
// check decodes the picture again): they end the program well before that
// picture would be done (which takes several seconds even on a quiet machine).
TEST(Quit, EscapeAndTheWindowsCloseEndThemDuringOneLongPictureDecode) {
  std::string dir = showOfHugePictures();
  const double generousSeconds = 3.0;
  for (Stop stop : {escape, windowClose}) {
    // The player's first frame follows "Running...".
    Running player = start(dir, playerPath());
    ASSERT_TRUE(waitForText(&player, "Running...", 120)) << player.printed;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Ended e = stopAndWait(&player, stop);
    printf("[ figures  ] player, %s during a 16000 x 16000 picture: ended after %.3f s\n", stopNames[stop],
           e.seconds);
    EXPECT_EQ(e.status, 0) << stopNames[stop] << ": " << readWholeFile(dir + "/err.txt");
    EXPECT_EQ(e.printed, playerEnd) << stopNames[stop];
    EXPECT_LT(e.seconds, generousSeconds) << stopNames[stop];

    // The preview draws its first frame once its window is open, and says so after it.
    Running preview = start(dir, previewPath());
    ASSERT_TRUE(waitForWindow(preview.pid, 120));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    e = stopAndWait(&preview, stop);
    printf("[ figures  ] preview, %s during a 16000 x 16000 picture: ended after %.3f s\n", stopNames[stop],
           e.seconds);
    EXPECT_EQ(e.status, 0) << stopNames[stop] << ": " << readWholeFile(dir + "/err.txt");
    EXPECT_EQ(e.printed.find("playing from"), std::string::npos) << "the stop came after the first frame";
    EXPECT_LT(e.seconds, generousSeconds) << stopNames[stop];
  }

  // R reloads the content, and the check decodes the video's first picture again.
  Running preview = start(dir, previewPath());
  ASSERT_TRUE(waitForText(&preview, "playing from", 120)) << preview.printed;
  ASSERT_EQ(system("xdotool key r"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Ended e = stopAndWait(&preview, escape);
  printf("[ figures  ] preview, Escape during a reload of a 16000 x 16000 picture: ended after %.3f s\n", e.seconds);
  EXPECT_EQ(e.status, 0) << readWholeFile(dir + "/err.txt");
  EXPECT_EQ(e.printed.find("reloaded"), std::string::npos) << "the stop came after the reload";
  EXPECT_LT(e.seconds, generousSeconds);
}

// The window's thread is inside the one GL call that makes room for a
// 16000 x 16000 texture (seconds on a software driver) when Escape comes:
// a watcher of the window's keys beside it sees Escape all the same.
TEST(Quit, EscapeEndsThemWhileTheWindowsThreadIsInsideOneLongGlCall) {
  std::string dir = showOfHugeTexture();
  const double generousSeconds = 3.0;
  Running player = start(dir, playerPath());
  ASSERT_TRUE(waitForText(&player, "Running...", 120)) << player.printed;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Ended e = stopAndWait(&player, escape);
  printf("[ figures  ] player, Escape while GL makes a 16000 x 16000 texture: ended after %.3f s\n", e.seconds);
  EXPECT_EQ(e.status, 0) << readWholeFile(dir + "/err.txt");
  EXPECT_EQ(e.printed, playerEnd);
  EXPECT_LT(e.seconds, generousSeconds);

  Running preview = start(dir, previewPath());
  ASSERT_TRUE(waitForWindow(preview.pid, 120));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  e = stopAndWait(&preview, escape);
  printf("[ figures  ] preview, Escape while GL makes a 16000 x 16000 texture: ended after %.3f s\n", e.seconds);
  EXPECT_EQ(e.status, 0) << readWholeFile(dir + "/err.txt");
  EXPECT_EQ(e.printed.find("playing from"), std::string::npos) << "the stop came after the first frame";
  EXPECT_LT(e.seconds, generousSeconds);
}

}  // namespace
