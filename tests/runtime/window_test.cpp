// The window's side of quitting and of its size, on real GL: Escape or a
// closed window seen from inside a long step, and a screen larger than the
// driver draws refused with a line that says what it allows.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "common/quit.h"
#include "glharness.h"
#include "runtime/runtime.h"

namespace {

// One GL context serves the whole suite. The quit state is reset on both sides of a test because
// it is global to the process and would otherwise carry over into the next one.
class Window : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(openGlHarness(64, 48)); }
  void SetUp() override {
    SDL_Event drop;
    while (SDL_PollEvent(&drop)) {
    }
    resetQuitForTests();
  }
  void TearDown() override { resetQuitForTests(); }
};

SDL_Event keyDown(SDLKey sym) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = sym;
  return e;
}

TEST_F(Window, ALongStepSeesEscapeAndTheClosedWindowAndLeavesThemQueued) {
  setQuitPoll(lookForQuitEvents);
  SDL_Event space = keyDown(SDLK_SPACE);
  SDL_PushEvent(&space);
  // A key other than Escape is no reason to quit. The space stays out of the cases below because
  // each of them drains the queue first.
  EXPECT_FALSE(quitAsked());

  const struct {
    const char* name;
    SDL_Event event;
  } cases[] = {{"Escape", keyDown(SDLK_ESCAPE)}, {"closed window", SDL_Event{SDL_QUIT}}};
  for (const auto& c : cases) {
    // Each case starts with the quit state cleared, the poll installed again and the queue empty,
    // so a true answer can come only from its own event.
    resetQuitForTests();
    setQuitPoll(lookForQuitEvents);
    SDL_Event drop;
    while (SDL_PollEvent(&drop)) {
    }
    SDL_Event event = c.event;
    SDL_PushEvent(&event);
    EXPECT_TRUE(quitAsked()) << c.name;
    SDL_Event still;
    // The look must not consume the event: the main loop reads the same queue later and has to
    // find the reason to stop there.
    ASSERT_EQ(SDL_PollEvent(&still), 1) << c.name << ": the event loop still gets it";
    EXPECT_EQ(still.type, c.event.type) << c.name;
  }
}

TEST_F(Window, ScreensLargerThanTheDriverDrawsAreRefused) {
  GLint viewport[2] = {0, 0};
  // The driver gives its largest width and height, so the test adapts to whatever machine it runs
  // on.
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  ASSERT_GT(viewport[0], 0);
  // The limit itself is still allowed; one pixel more, below, is not.
  EXPECT_EQ(refuseScreenAboveGlLimits("vantor", viewport[0], viewport[1]), 0);
  EXPECT_EQ(refuseScreenAboveGlLimits("vantor", 800, 600), 0);

  testing::internal::CaptureStderr();
  // Only one side is too large in each call, so width and height are each shown to be checked. The
  // two program names show that the message begins with the name passed in.
  EXPECT_EQ(refuseScreenAboveGlLimits("vantor", viewport[0] + 1, 600), -1);
  EXPECT_EQ(refuseScreenAboveGlLimits("vantor-preview", 800, viewport[1] + 1), -1);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("vantor: the screen size " + std::to_string(viewport[0] + 1) +
                      "x600 is larger than this GL driver draws (at most "),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("vantor-preview: the screen size 800x" + std::to_string(viewport[1] + 1)), std::string::npos)
      << said;
  // Asking for the limits must leave no GL error behind for later code to trip over.
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
