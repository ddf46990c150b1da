// The main loop over an injected clock, with real SDL events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "audio/audio.h"
#include "runtime/runtime.h"

namespace {

// Drives the main loop and the single show pass with a scripted clock and a recording frame
// callback, then compares the times drawn, the time stored and the events left over. The
// file-level vectors link both sides: a test fills clockValues and eventsAtFrame, and the callback
// pushes a frame's events while that frame is drawn, so input arrives in the middle of a pass.
// SetUp clears them all, so a test must fill them after it.
std::vector<uint32_t> clockValues;  // what the injected clock answers, pass by pass
size_t clockIndex = 0;
std::vector<int32_t> framesDrawn;
std::vector<int32_t> demoTimesSeen;
std::vector<std::vector<SDL_Event>> eventsAtFrame;  // pushed while frame k is drawn

// Each call uses up one value and the index is not checked: supply a value for each pass, the one
// that ends the loop included.
uint32_t fakeClock() { return clockValues[clockIndex++]; }

int recordFrame(int32_t t) {
  demoTimesSeen.push_back(demoTimeMs);
  // Taken before the push below, so the first frame is 0. Frames beyond the end of eventsAtFrame
  // push nothing.
  size_t k = framesDrawn.size();
  framesDrawn.push_back(t);
  if (k < eventsAtFrame.size())
    for (SDL_Event e : eventsAtFrame[k]) SDL_PushEvent(&e);
  return 0;
}

SDL_Event keyEvent(Uint8 type, SDLKey sym) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  return e;
}

SDL_Event quitEvent() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return e;
}

SDL_Event mouseEvent() {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.type = SDL_MOUSEMOTION;
  e.motion.x = 10;
  return e;
}

class MainLoop : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  void SetUp() override {
    SDL_Event drop;
    // SDL is started once for the whole suite, so events left by one test would otherwise reach
    // the next.
    while (SDL_PollEvent(&drop)) {
    }
    resetRuntimeForTests();
    clockValues.clear();
    clockIndex = 0;
    framesDrawn.clear();
    demoTimesSeen.clear();
    eventsAtFrame.clear();
  }
};

TEST_F(MainLoop, DrawsUpToTheEndAndStopsAtTheFirstTimeBeyondIt) {
  // With the start at 1000 the passes stand at 0, 173999, 174000 and 174001 ms. The fifth value
  // must stay unread.
  clockValues = {1000, 1000 + 173999, 1000 + 174000, 1000 + 174001, 1000 + 174002};
  EXPECT_EQ(runMainLoop(fakeClock, 1000, recordFrame), 3);
  EXPECT_EQ(framesDrawn, (std::vector<int32_t>{0, 173999, 174000}));
  EXPECT_EQ(demoTimesSeen, framesDrawn);  // stored before the frame runs
  EXPECT_EQ(demoTimeMs, 174001);          // the pass that ended the loop stored its time too
  EXPECT_EQ(clockIndex, 4u);
}

TEST_F(MainLoop, DemoTimeIsASigned32BitDifference) {
  // The music looped: the position fell below the start position.
  clockValues = {5, 200000};
  // 5 - 20 wraps to 4294967281, which is -15 as int32_t and still gets drawn; 200000 - 20 = 199980
  // then ends the loop.
  runMainLoop(fakeClock, 20, recordFrame);
  EXPECT_EQ(framesDrawn, (std::vector<int32_t>{-15}));
}

TEST_F(MainLoop, EscapeOrQuitEndsAfterTheCurrentFrameAndEmptiesTheQueue) {
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
  };
  const std::vector<Case> cases = {
      {"escape", {keyEvent(SDL_KEYDOWN, SDLK_ESCAPE), mouseEvent(), keyEvent(SDL_KEYDOWN, SDLK_a)}},
      {"quit", {mouseEvent(), quitEvent(), keyEvent(SDL_KEYUP, SDLK_a)}},
      {"both", {keyEvent(SDL_KEYDOWN, SDLK_ESCAPE), quitEvent()}},
  };
  for (const Case& c : cases) {
    SetUp();
    clockValues = {0, 10, 20, 30, 40};
    // Frame 0 brings no input and frame 1 brings the case's events, so the times 0 and 10 are
    // drawn and 20 is not.
    eventsAtFrame = {{}, c.events};
    EXPECT_EQ(runMainLoop(fakeClock, 0, recordFrame), 2) << c.name;
    EXPECT_TRUE(quitRequested) << c.name;
    SDL_Event left;
    EXPECT_EQ(SDL_PollEvent(&left), 0) << c.name << ": the queue was not emptied";
  }
}

TEST_F(MainLoop, OtherInputChangesNothing) {
  clockValues = {0, 10, 20, 174001};
  eventsAtFrame = {{keyEvent(SDL_KEYUP, SDLK_ESCAPE)}, {keyEvent(SDL_KEYDOWN, SDLK_SPACE)}, {mouseEvent()}};
  EXPECT_EQ(runMainLoop(fakeClock, 0, recordFrame), 3);
  EXPECT_FALSE(quitRequested);
}

// The page draws one pass per browser turn: what each answers decides
// whether it goes on, shows the end screen, or stops on Escape.
TEST_F(MainLoop, OnePassSaysWhetherTheShowGoesOn) {
  struct Case {
    const char* name;
    uint32_t clock;
    std::vector<SDL_Event> events;
    ShowPass expected;
    size_t framesDrawn;
  };
  // Past the end, the waiting Escape does not matter: no frame is drawn and the end is reported.
  // Within the show, Escape still lets its frame be drawn.
  const std::vector<Case> cases = {
      {"a frame", 100, {mouseEvent()}, showPassDrawn, 1},
      {"the last frame", 174000, {}, showPassDrawn, 1},
      {"past the end", 174001, {keyEvent(SDL_KEYDOWN, SDLK_ESCAPE)}, showPassPastEnd, 0},
      {"escape", 100, {keyEvent(SDL_KEYDOWN, SDLK_ESCAPE)}, showPassQuit, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    clockValues = {c.clock};
    for (SDL_Event e : c.events) SDL_PushEvent(&e);
    EXPECT_EQ(runShowPass(fakeClock, 0, recordFrame), c.expected) << c.name;
    EXPECT_EQ(framesDrawn.size(), c.framesDrawn) << c.name;
    EXPECT_EQ(demoTimeMs, (int32_t)c.clock) << c.name;
  }
}

}  // namespace
