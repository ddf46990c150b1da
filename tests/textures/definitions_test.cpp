// Texture definitions and the table: definition text in, slot contents and
// exact output out.
#include <gtest/gtest.h>

#include <string>

#include "common/messages.h"
#include "common/fatal.h"
#include "pngfixtures.h"
#include "script/script.h"
#include "support.h"
#include "textures/textures.h"
#include "video/video.h"

// Fixture whose directory holds the same 2 x 1 picture under three names, so that a definition
// loads only when its path was cut to exactly one of them: a plain name, one with a space, and one
// with a quote inside.
class Definitions : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    ASSERT_TRUE(writePng("p.png", picture2x1));
    ASSERT_TRUE(writePng("my picture.png", picture2x1));
    // The quote belongs to the file name: 'p.png'x in a definition loses its leading quote and
    // must then find p.png'x.
    ASSERT_TRUE(writePng("p.png'x", picture2x1));
  }
  // Only width and data are set; height 1, RGBA and 8 bits come from the defaults, which makes 2 x
  // 1 x 4 = 8 bytes. As a member initializer it runs before SetUp, which needs it.
  PngPicture picture2x1 = [] {
    PngPicture p;
    p.width = 2;
    p.data = {1, 2, 3, 4, 5, 6, 7, 8};
    return p;
  }();
};

// One definition text with the return value, the exact standard output and the slot name it must
// produce.
struct DefinitionCase {
  const char* text;
  int result;
  std::string output;
  const char* name;  // null: the slot stays empty
};

// Tells three outcomes apart: a loaded picture (0), a refusal with a message, and a refusal
// without one (-1 both times). The silent refusals are the texts with no equals sign; once there
// is one, a broken right side is reported. Spacing counts: "LoadPNG (" is not taken as the
// function name, and neither is lower case.
TEST_F(Definitions, CutNameFunctionAndPath) {
  const DefinitionCase cases[] = {
      {"logo = LoadPNG( 'p.png' )", 0, "", "logo"},
      {"bare = LoadPNG( p.png )", 0, "", "bare"},
      {"lead = LoadPNG( 'p.png )", 0, "", "lead"},
      {"trail = LoadPNG( p.png' )", 0, "", "trail"},
      {"inner = LoadPNG( 'p.png'x )", 0, "", "inner"},  // only the leading quote goes
      {"spaced = LoadPNG( 'my picture.png' )", 0, "", "spaced"},
      {"sp = LoadPNG ( 'p.png' )", -1, "Invalid procedure init function!\n", nullptr},
      {"lower = loadpng( 'p.png' )", -1, "Invalid procedure init function!\n", nullptr},
      {"x LoadPNG( 'p.png' )", -1, "", nullptr},
      {"x", -1, "", nullptr},
      {"", -1, "", nullptr},
      {"x = LoadPNG 'p.png'", -1, "Error in texture definition!\n", nullptr},
      {"x = LoadPNG( 'p.png'", -1, "Error in texture definition!\n", nullptr},
      {"x = ", -1, "Error in texture definition!\n", nullptr},
      {"x =", -1, "Error in texture definition!\n", nullptr},
      {"x = LoadPNG(", -1, "Error in texture definition!\n", nullptr},
  };
  for (const DefinitionCase& c : cases) {
    SCOPED_TRACE(std::string("definition: [") + c.text + "]");
    // Each row reuses slot 4, so a name or picture left by the row before would make the rows that
    // expect an empty slot fail.
    resetTexturesForTests();
    int result = 0;
    // The slot number is passed in directly, so no slot has to be allocated first; 4 rather than 0
    // shows that the given index is used and stored.
    std::string out = captureStdout([&] { result = defineTexture(0, 4, c.text, nullptr); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out, c.output);
    const TextureSlot& slot = textureTable.slots[4];
    if (c.name) {
      EXPECT_STREQ(slot.name, c.name);
      EXPECT_EQ(slot.index, 4);
      EXPECT_EQ(slot.kind, Image);
      EXPECT_EQ(slot.width, 2);
      EXPECT_EQ(slot.height, 1);
      ASSERT_NE(slot.pixels, nullptr);
      // The last byte of the second pixel, so the whole row has arrived and not just its start.
      EXPECT_EQ(slot.pixels[7], 8);
    } else {
      EXPECT_EQ(slot.name, nullptr);
      EXPECT_EQ(slot.pixels, nullptr);
      EXPECT_EQ(slot.width, 0);
    }
    EXPECT_EQ(slot.episode, 0);
    EXPECT_EQ(slot.video, nullptr);
  }
}

// A well-formed definition whose picture cannot be loaded returns -2, unlike the -1 of a malformed
// one. An empty path, quoted or not, gets as far as opening the file and fails there.
TEST_F(Definitions, UnreadablePicturesStopTheShow) {
  const struct {
    const char* text;
    std::string output;
  } cases[] = {
      {"e = LoadPNG( )", "Can't open PNG file: \n"},
      {"m = LoadPNG( 'missing.png' )", "Can't open PNG file: missing.png\n"},
      {"q = LoadPNG( '' )", "Can't open PNG file: \n"},
      {"c = LoadPNG( 'P.png' )", "Can't open PNG file: P.png\n"},  // no case folding
  };
  for (const auto& c : cases) {
    int result = 0;
    LoadProblem problem{};
    std::string out = captureStdout([&] { result = defineTexture(1, 0, c.text, &problem); });
    EXPECT_EQ(result, -2) << c.text;
    EXPECT_EQ(out, "");  // the program says it
    // The problem's line carries no line end, while the expected texts are written as they appear
    // when printed, so one is added before comparing.
    EXPECT_EQ(problem.line + std::string("\n"), c.output);
    // After a failed load the slot still owns its name. It is freed before the slot is
    // overwritten, since the assignment would lose the only pointer to it; the next row then
    // starts from an empty slot.
    free(textureTable.slots[0].name);
    textureTable.slots[0] = TextureSlot{};
  }
}

// Found by fuzzing: a failed load left the definition's function name and path
// behind. What the slot took (its name) is the table's until it is released.
TEST_F(Definitions, FailedPictureLoadsLeaveOnlyTheSlotsName) {
  // A round is 100 failed loads that free the one thing the slot keeps, its name, so any growth
  // from round to round comes from something else left behind.
  auto runRound = [] {
    captureStdout([] {
      for (int i = 0; i < 100; i++) {
        defineTexture(1, 0, "m = LoadPNG( 'missing.png' )", nullptr);
        free(textureTable.slots[0].name);
        textureTable.slots[0] = TextureSlot{};
      }
    });
  };
  // The first round is not measured: allocations made once and then kept would otherwise count as
  // a leak.
  runRound();
  size_t before = heapBytesInUse();
  for (int round = 0; round < 10; round++) runRound();
  // Ten rounds make 1000 failed loads, so a leak of just 5 bytes per load would reach 5000 and
  // break the 4096 limit, which leaves room for small unrelated changes.
  EXPECT_LT(heapBytesInUse(), before + 4096);
}

// Opener that fails with -2 after filling in the problem, leaving the stream record untouched.
static int openRefusing(VideoStream*, const char* path, LoadProblem* problem) {
  noteLoadProblem(problem, path, "Error! Couldn't open file v.avi", "refused by the test");
  return -2;
}

// After -2 the slot keeps both the stream and the name, so whatever the opener had made can still
// be reached through the table. An opener's -1 differs: the name is not set then.
TEST_F(Definitions, AVideoThatStopsTheShowIsHeldByItsSlot) {
  setVideoOpenerForTests(openRefusing);
  LoadProblem problem{};
  EXPECT_EQ(defineTexture(1, 0, "v = LoadAVI( 'v.avi' )", &problem), -2);
  EXPECT_STREQ(problem.reason, "refused by the test");
  EXPECT_NE(textureTable.slots[0].video, nullptr);
  EXPECT_STREQ(textureTable.slots[0].name, "v");
}

// A stand-in for the video stream: reports a 32 x 16 picture.
static std::string openedPath;
// Written by openFakeVideo and read by the test after the definition has run; it tells whether the
// opener was handed a cleared record.
static bool recordWasZero;

static int openFakeVideo(VideoStream* stream, const char* path, LoadProblem*) {
  // Must come before the assignments below, because setting the path would make the check false.
  recordWasZero = !stream->formatContext && !stream->codecContext && !stream->path;
  openedPath = path;
  // Stores the pointer and not a copy, so a test that reads the path after defineTexture has
  // returned also checks that the string still lives.
  stream->path = path;
  stream->width = 32;
  stream->height = 16;
  return 0;
}
// Reports success without setting a size, so the slot ends up 0 x 0.
static int openWithoutDecoder(VideoStream*, const char*, LoadProblem*) { return 0; }
// The page's late pictures: the slot's file replaced (a stand-in by the
// real picture) and loaded again into the same slot; a file that cannot be
// loaded then, or a slot that is no picture, leaves the slot as it was.
TEST_F(Definitions, APictureSlotLoadsItsFileAgain) {
  resetTexturesForTests();
  ASSERT_EQ(defineTexture(1, 0, "late = LoadPNG( 'p.png' )", nullptr), 0);
  TextureSlot& slot = textureTable.slots[0];
  EXPECT_STREQ(slot.path, "p.png");
  PngPicture real;
  // 1 x 2 instead of 2 x 1: both take 8 bytes, so the byte count alone could not show that the new
  // picture replaced the old; the sides and the contents do.
  real.width = 1;
  real.height = 2;
  real.data = {9, 8, 7, 6, 5, 4, 3, 2};
  ASSERT_TRUE(writePng("p.png", real));
  // Compared relative to this value, so the test does not depend on where the serial starts: a
  // successful reload adds one, a failed one adds nothing.
  uint32_t serial = slot.pixelsSerial;
  LoadProblem problem{};
  ASSERT_EQ(reloadPictureSlot(&slot, &problem), 0);
  EXPECT_EQ(slot.width, 1);
  EXPECT_EQ(slot.height, 2);
  EXPECT_EQ(slot.pixelBytes, 8);
  EXPECT_EQ(std::vector<uint8_t>(slot.pixels, slot.pixels + 8), real.data);
  EXPECT_EQ(slot.pixelsSerial, serial + 1);

  ASSERT_TRUE(writeFile("p.png", "not a picture"));
  // An unchanged pointer, size and serial together show that the failed reload did not touch the
  // loaded picture.
  uint8_t* kept = slot.pixels;
  EXPECT_EQ(reloadPictureSlot(&slot, &problem), -1);
  EXPECT_STREQ(problem.path, "p.png");
  EXPECT_EQ(slot.pixels, kept);
  EXPECT_EQ(slot.width, 1);
  EXPECT_EQ(slot.pixelsSerial, serial + 1);

  TextureSlot video{};
  video.kind = Video;
  EXPECT_EQ(reloadPictureSlot(&video, &problem), -1);
  releaseTextureTable(&textureTable);
}

// Fails with -1, the result that defineTexture reports as lack of memory.
static int openWithoutMemory(VideoStream*, const char*, LoadProblem*) { return -1; }

TEST_F(Definitions, VideoSlotsGetTheStreamAndAPlaceholder) {
  setVideoOpenerForTests(openFakeVideo);
  std::string out = captureStdout([] { EXPECT_EQ(defineTexture(3, 0, "intro = LoadAVI( 'data/intro.avi' )", nullptr), 0); });
  EXPECT_EQ(out, "");
  const TextureSlot& slot = textureTable.slots[0];
  EXPECT_TRUE(recordWasZero);
  EXPECT_EQ(openedPath, "data/intro.avi");
  EXPECT_EQ(slot.index, 0);
  EXPECT_EQ(slot.kind, Video);
  EXPECT_STREQ(slot.name, "intro");
  ASSERT_NE(slot.video, nullptr);
  EXPECT_STREQ(slot.video->path, "data/intro.avi");  // the stream keeps its path
  EXPECT_EQ(slot.width, 32);
  EXPECT_EQ(slot.height, 16);
  EXPECT_EQ(slot.episode, 3);
  ASSERT_NE(slot.pixels, nullptr);
  // Index 511 is the last of 512 bytes, one per pixel and not four. A buffer that is too short
  // shows up here in a sanitizer build.
  slot.pixels[32 * 16 - 1] = 1;  // the placeholder holds width x height bytes
  EXPECT_EQ(slot.layout, pixelsUnknown);  // and is not a picture
  EXPECT_EQ(slot.pixelBytes, 32 * 16);

  setVideoOpenerForTests(openWithoutDecoder);
  EXPECT_EQ(defineTexture(1, 1, "v = LoadAVI( v.avi )", nullptr), 0);
  EXPECT_EQ(textureTable.slots[1].width, 0);
  EXPECT_EQ(textureTable.slots[1].height, 0);
}

// Apart from the stream pointer the slot looks like one never defined, down to its kind, although
// the text named a video.
TEST_F(Definitions, VideoWithoutPictureMemoryLeavesTheSlotEmpty) {
  setVideoOpenerForTests(openWithoutMemory);
  int result = 0;
  std::string out = captureStdout([&] { result = defineTexture(1, 2, "v = LoadAVI( 'data/v.avi' )", nullptr); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, "Error! Not enough memory for video data/v.avi\n");
  const TextureSlot& slot = textureTable.slots[2];
  EXPECT_EQ(slot.kind, Image);
  EXPECT_EQ(slot.name, nullptr);
  EXPECT_NE(slot.video, nullptr);  // held, so what the opener made is not lost
  EXPECT_EQ(slot.pixels, nullptr);
  EXPECT_EQ(slot.width, 0);
  EXPECT_EQ(slot.height, 0);
}

// A refused definition still uses up its slot: the broken second texture leaves slot 1 empty and
// the third goes to slot 2.
TEST_F(Definitions, ScriptFillsSlotsInOrderAroundRefusedOnes) {
  std::string out = captureStdout([] {
    executeStatement("episode 1", nullptr);
    executeStatement("texture a = LoadPNG( 'p.png' )", nullptr);
    executeStatement("texture b = LoadPNG 'p.png'", nullptr);
    executeStatement("texture a = LoadPNG( p.png )", nullptr);
  });
  EXPECT_EQ(out, "Error in texture definition!\n");
  EXPECT_EQ(textureTable.lastIndex, 2);
  EXPECT_STREQ(textureTable.slots[0].name, "a");
  EXPECT_EQ(textureTable.slots[1].pixels, nullptr);
  EXPECT_STREQ(textureTable.slots[2].name, "a");  // names are never compared
  EXPECT_NE(textureTable.slots[2].pixels, nullptr);
}

// Runs under the sanitizer build as well: nothing may be written past the table.
TEST_F(Definitions, RefusesTexturesBeyondTheTable) {
  executeStatement("episode 1", nullptr);
  // Texts without an equals sign are refused silently but still take a slot each, so this uses up
  // slots 0 to 1022 without loading a file and leaves just 1023 for "last".
  for (int i = 0; i < textureSlotCount - 1; i++) executeStatement("texture refused", nullptr);
  std::string out = captureStdout([] {
    executeStatement("texture last = LoadPNG( 'p.png' )", nullptr);
    executeStatement("texture over = LoadPNG( 'p.png' )", nullptr);
    executeStatement("texture again = LoadPNG( 'p.png' )", nullptr);
  });
  EXPECT_EQ(out,
            "Texture table full (1024 slots), definition skipped: over = LoadPNG( 'p.png' )\n"
            "Texture table full (1024 slots), definition skipped: again = LoadPNG( 'p.png' )\n");
  EXPECT_EQ(textureTable.lastIndex, textureSlotCount - 1);
  EXPECT_STREQ(textureTable.slots[textureSlotCount - 1].name, "last");
  // The limit is checked at both levels: the allocator hands out nothing more, and defineTexture
  // itself refuses index 1024, one past the end.
  EXPECT_EQ(allocateTextureSlot(), -1);
  EXPECT_EQ(defineTexture(1, textureSlotCount, "x = LoadPNG( 'p.png' )", nullptr), -1);
}

// Runs without the fixture, so it resets the table itself. The last index is -1 while the table is
// empty, which makes the first slot handed out 0.
TEST(TextureTable, StartsEmptyAndHandsOutSlotsInOrder) {
  resetTexturesForTests();
  EXPECT_EQ(textureTable.lastIndex, -1);
  EXPECT_EQ(allocateTextureSlot(), 0);
  EXPECT_EQ(allocateTextureSlot(), 1);
  EXPECT_EQ(textureTable.lastIndex, 1);
}
