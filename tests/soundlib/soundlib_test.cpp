// soundlib on SDL's dummy (and disk) output: argument checks, opening
// failures, block-aligned file hooks, decoding of several formats, looping,
// the position clock and the PCM that reaches the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "soundlib/soundlib.h"
#include "support.h"
#include "tonefile.h"

namespace {

using Clock = std::chrono::steady_clock;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ASSERT needs a void function, so a failed query is only recorded here and the caller gets
// whatever ms holds, which starts at 0.
uint32_t positionOf(SndChannel* channel) {
  uint32_t ms = 0;
  EXPECT_EQ(sndChannelGetPosition(channel, &ms, SND_TIMEUNIT_MS), SND_OK);
  return ms;
}

// Positions read every `everyMs` for `forMs`.
std::vector<uint32_t> samplePositions(SndChannel* channel, int forMs, int everyMs) {
  std::vector<uint32_t> seen;
  auto start = Clock::now();
  // Both ends are included, so 1000 ms at every 5 ms gives 201 readings. Sleeping until start + t,
  // rather than for a fixed time, keeps one late wake-up from shifting the readings after it.
  for (int t = 0; t <= forMs; t += everyMs) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(t));
    seen.push_back(positionOf(channel));
  }
  return seen;
}

// Gives each test a fresh folder and system. SetUp stops short of sndSystemInit, so a test can
// first try calls that need it, or choose another SDL driver, which has to happen before init().
// TearDown expects the release to succeed even when the test has already closed the system.
class SoundlibTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    dir = makeTempDir("soundlib");
    ASSERT_EQ(sndSystemCreate(&system), SND_OK);
  }
  void TearDown() override { EXPECT_EQ(sndSystemRelease(system), SND_OK); }
  // An ASSERT that fails in here leaves only this helper; the test itself runs on.
  void init() { ASSERT_EQ(sndSystemInit(system, 1, SND_INIT_NORMAL, nullptr), SND_OK); }
  // Opens a stream and starts it, looping unless told otherwise. The channel is returned and the
  // sound is kept in lastSound, so a test can release it or play it again; a second call
  // overwrites lastSound.
  SndChannel* play(const std::string& path, uint32_t mode = SND_LOOP_NORMAL) {
    SndSound* sound = nullptr;
    SndChannel* channel = nullptr;
    EXPECT_EQ(sndSystemCreateStream(system, path.c_str(), mode, nullptr, &sound), SND_OK) << path;
    EXPECT_EQ(sndSystemPlaySound(system, SND_CHANNEL_FREE, sound, false, &channel), SND_OK);
    lastSound = sound;
    return channel;
  }
  std::string dir;
  SndSystem* system = nullptr;
  SndSound* lastSound = nullptr;
};

TEST_F(SoundlibTest, RefusesBadArgumentsAndCallsOutOfOrder) {
  SndSound* sound = nullptr;
  SndChannel* channel = nullptr;
  uint32_t value = 0;
  writeToneWav(dir + "/tone.wav", 0.5);
  // The file exists by now, so the refusal can only come from the missing init.
  EXPECT_EQ(sndSystemCreateStream(system, (dir + "/tone.wav").c_str(), 0, nullptr, &sound), SND_ERR_NOT_INITIALIZED);
  init();
  EXPECT_EQ(sndSystemInit(system, 1, 0, nullptr), SND_ERR_ALREADY_INITIALIZED);
  ASSERT_EQ(sndSystemCreateStream(system, (dir + "/tone.wav").c_str(), 0, nullptr, &sound), SND_OK);
  // The calls run in order while this array is filled, with the system initialized, the sound open
  // and channel still null; the loop below only compares results. Some calls get &sound or
  // &channel although they must fail, and the play after the loop relies on sound still being the
  // open stream.
  struct Case {
    const char* what;
    SndResult result;
  } cases[] = {
      {"create without out", sndSystemCreate(nullptr)},
      {"version without out", sndSystemGetVersion(system, nullptr)},
      {"init without system", sndSystemInit(nullptr, 1, 0, nullptr)},
      {"three hooks of four", sndSystemSetFileSystem(system, nullptr, nullptr, nullptr,
                                                     [](void*, uint32_t, void*) -> int32_t { return 0; }, 2048)},
      {"negative alignment", sndSystemSetFileSystem(system, nullptr, nullptr, nullptr, nullptr, -1)},
      {"stream without path", sndSystemCreateStream(system, nullptr, 0, nullptr, &sound)},
      {"play paused", sndSystemPlaySound(system, SND_CHANNEL_FREE, sound, true, &channel)},
      {"play on channel 1 of 1", sndSystemPlaySound(system, 1, sound, false, &channel)},
      {"position of no channel", sndChannelGetPosition(nullptr, &value, SND_TIMEUNIT_MS)},
      {"release no sound", sndSoundRelease(nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, SND_ERR_INVALID_PARAM) << c.what;
  ASSERT_EQ(sndSystemPlaySound(system, SND_CHANNEL_FREE, sound, false, &channel), SND_OK);
  EXPECT_EQ(sndChannelGetPosition(channel, &value, 3), SND_ERR_INVALID_PARAM);
  // Only one system at a time owns the output.
  SndSystem* second = nullptr;
  ASSERT_EQ(sndSystemCreate(&second), SND_OK);
  EXPECT_EQ(sndSystemInit(second, 1, 0, nullptr), SND_ERR_OUTPUT_BUSY);
  EXPECT_EQ(sndSystemRelease(second), SND_OK);
  // A released sound leaves its channel stopped.
  EXPECT_EQ(sndSoundRelease(sound), SND_OK);
  // The channel pointer must stay usable after its sound is gone: the query answers with the
  // stopped code, not with the one for a bad argument.
  EXPECT_EQ(sndChannelGetPosition(channel, &value, SND_TIMEUNIT_MS), SND_ERR_CHANNEL_STOPPED);
}

// 0x0004030F is one below 0x00040310, the least the real version may be. The override is given no
// system, so it could outlast this one; setting it to 0 at the end brings SND_VERSION back for the
// tests that follow.
TEST_F(SoundlibTest, ReportsItsVersionOrTheOneTestsSet) {
  uint32_t version = 0;
  ASSERT_EQ(sndSystemGetVersion(system, &version), SND_OK);
  EXPECT_GE(version, 0x00040310u);
  sndSetReportedVersionForTests(0x0004030F);
  sndSystemGetVersion(system, &version);
  EXPECT_EQ(version, 0x0004030Fu);
  sndSetReportedVersionForTests(0);
  sndSystemGetVersion(system, &version);
  EXPECT_EQ(version, SND_VERSION);
}

TEST_F(SoundlibTest, StreamsThatCannotOpenGiveTheirCode) {
  init();
  writeFile(dir + "/empty.mp3", "");
  writeFile(dir + "/notes.mp3", "This is a text file, not music.\nset music = 'x';\n");
  std::string noise;
  // The noise is the same on every run: byte i is i * 7919 mod 251, so it begins 0, 138, 25 and
  // repeats after 251 bytes.
  for (int i = 0; i < 5000; i++) noise += (char)(i * 7919 % 251);
  writeFile(dir + "/noise.ogg", noise);
  struct Case {
    const char* name;
    // Any one of the listed codes passes. The text and the noise may be refused either as an
    // unknown format or as holding no audio.
    std::vector<SndResult> expected;
  } cases[] = {
      {"missing.mp3", {SND_ERR_FILE_NOTFOUND}},
      {"empty.mp3", {SND_ERR_FILE_EOF}},
      {"notes.mp3", {SND_ERR_FORMAT_UNKNOWN, SND_ERR_NO_AUDIO}},
      {"noise.ogg", {SND_ERR_FORMAT_UNKNOWN, SND_ERR_NO_AUDIO}},
  };
  for (const Case& c : cases) {
    SndSound* sound = nullptr;
    SndResult result = sndSystemCreateStream(system, (dir + "/" + c.name).c_str(), SND_LOOP_NORMAL, nullptr, &sound);
    EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), result), c.expected.end())
        << c.name << " gave " << result;
    // sound is set to null anew for each case, so this shows that a failed open hands out no
    // sound.
    EXPECT_EQ(sound, nullptr) << c.name;
  }
}

// ---- file hooks ----

struct HookLog {
  // Taken by the open, close and read hooks and by the test when it clears or checks the log, so
  // the log stays whole if the library calls the hooks from another thread than the test's.
  std::mutex lock;
  std::string opened;
  std::vector<std::pair<long, uint32_t>> reads;  // offset, size asked
  // Bytes delivered, entry for entry with reads: logRead adds to both under one lock, so index i
  // is the same read in each.
  std::vector<uint32_t> got;
  int closes = 0;
} hookLog;

int32_t logOpen(const char* name, int, uint32_t* size, void** handle, void** userData) {
  std::lock_guard<std::mutex> hold(hookLog.lock);
  // Noted before the open is tried, so a name that cannot be opened is logged too.
  hookLog.opened = name;
  FILE* f = fopen(name, "rb");
  if (!f) return SND_ERR_FILE_NOTFOUND;
  fseek(f, 0, SEEK_END);
  *size = (uint32_t)ftell(f);
  // Back to the start after measuring the size; otherwise the first read would begin at the end of
  // the file and get nothing.
  fseek(f, 0, SEEK_SET);
  *handle = f;
  *userData = nullptr;
  return SND_OK;
}
int32_t logClose(void* handle, void*) {
  std::lock_guard<std::mutex> hold(hookLog.lock);
  hookLog.closes++;
  fclose((FILE*)handle);
  return SND_OK;
}
int32_t logRead(void* handle, void* buffer, uint32_t size, uint32_t* got, void*) {
  std::lock_guard<std::mutex> hold(hookLog.lock);
  // The offset has to be taken before fread moves it.
  hookLog.reads.emplace_back(ftell((FILE*)handle), size);
  *got = (uint32_t)fread(buffer, 1, size, (FILE*)handle);
  hookLog.got.push_back(*got);
  // A short read reports the end of the file and still delivers its bytes through got. For the
  // 35324-byte file of the test below, 2048-byte blocks end with a read at 34816 that gets 508
  // bytes.
  return *got < size ? SND_ERR_FILE_EOF : SND_OK;
}
int32_t logSeek(void* handle, uint32_t position, void*) {
  fseek((FILE*)handle, position, SEEK_SET);
  return SND_OK;
}

// Plays a short file through the logging hooks and then checks the log: each read asks for exactly
// one block at a multiple of the block size, and the reads together touch every byte. 1000 is not
// a power of two, so aligning by a bit mask would fail the second round.
TEST_F(SoundlibTest, HooksReadEveryByteInAlignedBlocks) {
  init();
  std::string path = dir + "/short.wav";
  writeToneWav(path, 0.2);  // loops several times while we listen
  // The 44-byte header plus 8820 frames of 4 bytes: 35324.
  long fileSize = 44 + (long)(0.2 * 44100) * 4;
  for (int align : {2048, 1000}) {
    {
      // Held for this block only. The hooks take the same mutex, which is not recursive, so
      // keeping it while the stream opens would deadlock.
      std::lock_guard<std::mutex> hold(hookLog.lock);
      hookLog.reads.clear();
      hookLog.got.clear();
      hookLog.closes = 0;
    }
    ASSERT_EQ(sndSystemSetFileSystem(system, logOpen, logClose, logRead, logSeek, align), SND_OK);
    play(path);
    sleepMs(500);
    ASSERT_EQ(sndSoundRelease(lastSound), SND_OK);
    // Taken only after the release, because logClose needs the lock to count the close. That count
    // must be 1 although 500 ms of a 200 ms file spans more than two passes, so looping may not
    // close and reopen the file.
    std::lock_guard<std::mutex> hold(hookLog.lock);
    EXPECT_EQ(hookLog.opened, path);
    EXPECT_EQ(hookLog.closes, 1);
    std::vector<bool> covered((size_t)fileSize, false);
    for (size_t i = 0; i < hookLog.reads.size(); i++) {
      EXPECT_EQ(hookLog.reads[i].second, (uint32_t)align) << "read " << i;
      EXPECT_EQ(hookLog.reads[i].first % align, 0) << "read " << i;
      // Marks the bytes that arrived, not those asked for, since the last block is usually short.
      for (uint32_t b = 0; b < hookLog.got[i]; b++) covered[(size_t)hookLog.reads[i].first + b] = true;
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0) << "align " << align;
  }
}

TEST_F(SoundlibTest, MissingFileThroughHooksFailsWithTheHooksCode) {
  init();
  ASSERT_EQ(sndSystemSetFileSystem(system, logOpen, logClose, logRead, logSeek, 2048), SND_OK);
  SndSound* sound = nullptr;
  EXPECT_EQ(sndSystemCreateStream(system, (dir + "/none.mp3").c_str(), SND_LOOP_NORMAL, nullptr, &sound),
            SND_ERR_FILE_NOTFOUND);
}

// ---- formats, looping and the clock ----

struct FormatCase {
  // The part after the dot becomes the test's name, so no two cases may share an extension.
  const char* file;
  const char* container;  // null: a plain WAV from the test support
  const char* codec;
  int rate;
  int channels;
};

class FormatTest : public SoundlibTest, public testing::WithParamInterface<FormatCase> {};

// Each format decodes, plays in step with the wall clock and starts over at its end.
TEST_P(FormatTest, PlaysAndLoops) {
  const FormatCase& c = GetParam();
  std::string path = dir + "/" + c.file;
  if (c.container) {
    // An encoder that this FFmpeg lacks skips the case instead of failing it.
    if (!writeToneFile(path, c.container, c.codec, 0.6, c.rate, c.channels)) GTEST_SKIP() << "no " << c.codec;
  } else {
    ASSERT_TRUE(writeToneWav(path, 0.6, c.rate));
  }
  init();
  SndChannel* channel = play(path);
  std::vector<uint32_t> seen = samplePositions(channel, 1000, 5);
  int fallbacks = 0;
  uint32_t peak = 0;
  for (size_t i = 1; i < seen.size(); i++) {
    // A reading lower than the one before marks the start of a new pass. With 600 ms of tone that
    // happens near 600 ms, and next near 1200 ms, after the sampling has ended, so exactly one is
    // expected.
    if (seen[i] < seen[i - 1]) {
      fallbacks++;
      EXPECT_LT(seen[i], 100u) << "fell back to " << seen[i];
    }
    // Only the first pass counts, so the peak is the last position reached before the loop: about
    // 600 ms, with 40 ms allowed either way.
    if (!fallbacks) peak = std::max(peak, seen[i]);
  }
  EXPECT_EQ(fallbacks, 1);
  EXPECT_GE(peak, 560u);
  EXPECT_LE(peak, 640u);
  EXPECT_GE(seen.back(), 100u);  // 1000 ms of playing is 400 ms into the second pass (less on a busy machine)
  EXPECT_LE(seen.back(), 500u);
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest,
                         testing::Values(FormatCase{"tone.wav", nullptr, nullptr, 44100, 2},
                                         FormatCase{"tone.flac", "flac", "flac", 48000, 2},
                                         FormatCase{"tone.mp3", "mp3", "libmp3lame", 44100, 2},
                                         FormatCase{"tone.ogg", "ogg", "libvorbis", 22050, 1}),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                           // GoogleTest allows no dot in a parameter's name, so "tone.flac"
                           // becomes "flac".
                           std::string name = info.param.file;
                           return name.substr(name.find('.') + 1);
                         });

TEST_F(SoundlibTest, PositionAdvancesWithWallTimeInSmallSteps) {
  std::string path = dir + "/tone.wav";
  writeToneWav(path, 4.0);
  init();
  SndChannel* channel = play(path);
  auto start = Clock::now();
  auto wallMs = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  uint32_t first = positionOf(channel);
  std::vector<std::pair<double, uint32_t>> seen;  // wall ms, position
  for (int t = 1; t <= 1500; t++) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(t));
    uint32_t position = positionOf(channel);
    // Wall time is stored beside each reading, so a late sample is judged by the time that really
    // passed and not by its planned millisecond.
    seen.emplace_back(wallMs(), position);
  }
  // A clock that moved in device-buffer steps (23 ms) would stand still at
  // most samples and then leap; a busy machine may hold up the sampler or
  // the output now and then, so a few leaps are allowed.
  size_t stills = 0, leaps = 0;
  for (size_t i = 1; i < seen.size(); i++) {
    ASSERT_GE(seen[i].second, seen[i - 1].second) << "went back at sample " << i;
    uint32_t step = seen[i].second - seen[i - 1].second;
    double gap = seen[i].first - seen[i - 1].first;
    if (step == 0) stills++;
    // A 23 ms step over a 1 ms gap is a leap, while a 30 ms step after the sampler was held up for
    // 30 ms is not. Moving in 23 ms steps would give about 65 leaps in 1500 samples, against the
    // 30 allowed below.
    if (step > gap + 6) leaps++;
  }
  EXPECT_LT(stills, seen.size() / 2);
  EXPECT_LE(leaps, seen.size() / 50);
  // Over the whole run the position may drift from the wall clock by 60 ms at most, which catches
  // a clock that moves smoothly but at the wrong rate.
  EXPECT_NEAR((double)(seen.back().second - first), seen.back().first, 60.0);
}

TEST_F(SoundlibTest, OneShotStreamHoldsAtItsEnd) {
  std::string path = dir + "/tone.wav";
  writeToneWav(path, 0.3);
  init();
  SndChannel* channel = play(path, SND_LOOP_OFF);
  sleepMs(700);
  // The 300 ms file ended long before this reading at 700 ms. The position must rest in its last
  // 10 ms, never beyond its length, and read exactly the same 100 ms later.
  uint32_t held = positionOf(channel);
  EXPECT_GE(held, 290u);
  EXPECT_LE(held, 300u);
  sleepMs(100);
  EXPECT_EQ(positionOf(channel), held);
}

TEST_F(SoundlibTest, PlayingAgainStartsOver) {
  std::string path = dir + "/tone.wav";
  writeToneWav(path, 2.0);
  init();
  SndChannel* channel = play(path);
  sleepMs(600);
  // Shows that the first play had really moved on, so that the reading below 100 ms further down
  // can only come from a new start.
  EXPECT_GE(positionOf(channel), 400u);
  SndChannel* again = nullptr;
  ASSERT_EQ(sndSystemPlaySound(system, SND_CHANNEL_FREE, lastSound, false, &again), SND_OK);
  EXPECT_LT(positionOf(again), 100u);
}

// The disk driver writes what reaches the device: it must be the tone.
TEST_F(SoundlibTest, TheDeviceReceivesTheDecodedTone) {
  std::string path = dir + "/tone.wav", pcm = dir + "/out.raw";
  writeToneWav(path, 2.0);
  // SDL reads these variables when the audio output is opened, so both must be set before init().
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", pcm.c_str(), 1);
  init();
  play(path);
  sleepMs(600);
  // Closing ends the driver's writing, so the file is complete before it is read.
  ASSERT_EQ(sndSystemClose(system), SND_OK);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  FILE* f = fopen(pcm.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<int16_t> samples(44100 * 2 * 2);
  // The buffer has room for 2 s of stereo; shrinking it to the count fread returns drops the part
  // that was never filled.
  samples.resize(fread(samples.data(), sizeof(int16_t), samples.size(), f));
  fclose(f);
  // Skips the silence before the music, and the tone's own first frame, which is 0 as well. Both
  // channels carry the same value, so the first non-zero one is a left sample and first + i * 2
  // stays on the left channel.
  size_t first = 0;
  while (first < samples.size() && samples[first] == 0) first++;
  ASSERT_GT(samples.size(), first + 44100 / 5 * 2) << "less than 200 ms of sound reached the device";
  int peak = 0, crossings = 0;
  size_t frames = 44100 / 5;  // 200 ms: 88 periods of 440 Hz
  for (size_t i = 0; i < frames; i++) {
    int16_t left = samples[first + i * 2], right = samples[first + i * 2 + 1];
    EXPECT_EQ(left, right);
    peak = std::max(peak, std::abs((int)left));
    // Counts changes of sign, two to a period: 88 periods give 176. A wrong playing rate would
    // change the count even with the peak right.
    if (i && (samples[first + (i - 1) * 2] < 0) != (left < 0)) crossings++;
  }
  EXPECT_NEAR(peak, 3000, 10);
  EXPECT_NEAR(crossings, 176, 3);
}

// The music's end (the show's end, Escape): the output fades out over 30 ms
// and is silent after, so the device never stops at full level.
TEST_F(SoundlibTest, TheFadeOutRampsTheSoundDownToSilence) {
  std::string path = dir + "/tone.wav", pcm = dir + "/fade.raw";
  writeToneWav(path, 2.0);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", pcm.c_str(), 1);
  init();
  play(path);
  sleepMs(400);
  // No sleep stands between the fade and the close, so the checks below hold only if the ramp and
  // some silence have reached the device by the time the close ends the output.
  ASSERT_EQ(sndSystemFadeOut(system, 30), SND_OK);
  ASSERT_EQ(sndSystemClose(system), SND_OK);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  FILE* f = fopen(pcm.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<int16_t> samples(44100 * 2 * 2);
  samples.resize(fread(samples.data(), sizeof(int16_t), samples.size(), f));
  fclose(f);
  // The fade's end: the last sample that is not silent; silence after it to the file's end.
  size_t end = samples.size();
  while (end > 0 && samples[end - 1] == 0) end--;
  // 20000 interleaved values are 10000 frames, about 227 ms. This also keeps the unsigned
  // subtraction in peak from wrapping, as it goes back 1984 frames at most.
  ASSERT_GT(end, (size_t)20000) << "too little sound before the fade";
  EXPECT_GT(samples.size() - end, (size_t)512) << "the output closed before a buffer of silence";
  auto peak = [&](double fromMs, double toMs) {  // peak of the left channel, ms before the fade's end
    int p = 0;
    // end counts single values, so end / 2 is the frame, and 44.1 frames make a millisecond:
    // peak(45, 32) looks at 573 frames, more than five periods of the tone.
    for (size_t i = end / 2 - (size_t)(fromMs * 44.1); i < end / 2 - (size_t)(toMs * 44.1); i++)
      p = std::max(p, std::abs((int)samples[i * 2]));
    return p;
  };
  // The window stops 32 ms before the end, just outside the 30 ms fade.
  EXPECT_NEAR(peak(45, 32), 3000, 20);  // full level before the fade
  EXPECT_LT(peak(20, 10), 2300);        // then lower and lower
  // A straight ramp would still be near 1000 with 10 ms left and would fail here, so the fade has
  // to fall below a straight line towards its end.
  EXPECT_LT(peak(10, 0), 800);
  EXPECT_LT(peak(2, 0), 40);
}

}  // namespace

// ---- start offset, pause and jumps (the preview's music) ----

namespace {

// The ramp's value at frame i: never zero, so the first sound the device
// gets is found; each value names its frame within 20000 frames.
int16_t rampAt(uint64_t i) { return (int16_t)(i % 20000 + 1); }

// A stereo 16-bit WAV at 44100 Hz whose left channel is the ramp and right its negation.
bool writeRampWav(const std::string& path, double seconds) {
  // Four bytes a frame: 3.0 s gives 132300 frames and 529200 bytes.
  uint32_t frames = (uint32_t)(seconds * 44100), bytes = frames * 4;
  std::vector<int16_t> samples((size_t)frames * 2);
  // The right channel differs in sign, so swapped or mixed channels show up. Values run from 1 to
  // 20000, so the negation fits 16 bits too.
  for (uint32_t i = 0; i < frames; i++) samples[i * 2] = rampAt(i), samples[i * 2 + 1] = (int16_t)-rampAt(i);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  auto put32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
  auto put16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
  // The RIFF size counts what follows it: 36 bytes of header and then the samples. The numbers are
  // written in the host's byte order, which has to be little-endian for a WAV file.
  fwrite("RIFF", 1, 4, f), put32(36 + bytes), fwrite("WAVEfmt ", 1, 8, f), put32(16);
  put16(1), put16(2), put32(44100), put32(44100 * 4), put16(4), put16(16);
  fwrite("data", 1, 4, f), put32(bytes);
  fwrite(samples.data(), 2, samples.size(), f);
  return fclose(f) == 0;
}

}  // namespace

TEST_F(SoundlibTest, StartsAtAnOffsetWithTheFilesSamplesThere) {
  std::string path = dir + "/ramp.wav", pcm = dir + "/out.raw";
  ASSERT_TRUE(writeRampWav(path, 3.0));
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", pcm.c_str(), 1);
  init();
  SndSound* sound = nullptr;
  SndChannel* channel = nullptr;
  ASSERT_EQ(sndSystemCreateStream(system, path.c_str(), SND_LOOP_NORMAL, nullptr, &sound), SND_OK);
  ASSERT_EQ(sndSystemPlaySoundFrom(system, SND_CHANNEL_FREE, sound, 1500, false, &channel), SND_OK);
  uint32_t first = positionOf(channel);
  EXPECT_GE(first, 1500u);
  // Read straight after the play call, the clock must already count from the offset, with 60 ms
  // allowed for starting up.
  EXPECT_LT(first, 1560u);
  sleepMs(400);
  uint32_t later = positionOf(channel);
  EXPECT_GT(later, first + 200);
  ASSERT_EQ(sndSystemClose(system), SND_OK);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  FILE* f = fopen(pcm.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<int16_t> samples(44100 * 2);
  samples.resize(fread(samples.data(), sizeof(int16_t), samples.size(), f));
  fclose(f);
  // The ramp is never 0, so the first non-zero value is the left sample of the first frame played.
  size_t at = 0;
  while (at < samples.size() && samples[at] == 0) at++;
  ASSERT_GT(samples.size(), at + 4410 * 2) << "less than 100 ms of sound reached the device";
  for (uint64_t i = 0; i < 4410; i++) {
    // 1500 ms is frame 66150, where the ramp stands at 66150 % 20000 + 1 = 6151. A start that is
    // off by a single frame fails at once, and ASSERT stops at the first mismatch instead of
    // reporting thousands.
    ASSERT_EQ(samples[at + i * 2], rampAt(66150 + i)) << "frame " << i;
    ASSERT_EQ(samples[at + i * 2 + 1], -rampAt(66150 + i)) << "frame " << i;
  }
}

TEST_F(SoundlibTest, PauseHoldsThePositionAndResumeRunsOn) {
  std::string path = dir + "/tone.wav";
  writeToneWav(path, 4.0);
  init();
  SndChannel* channel = play(path);
  sleepMs(300);
  ASSERT_EQ(sndChannelSetPaused(channel, true), SND_OK);
  bool paused = false;
  EXPECT_EQ(sndChannelGetPaused(channel, &paused), SND_OK);
  EXPECT_TRUE(paused);
  sleepMs(100);  // the device plays out what it held
  uint32_t held = positionOf(channel);
  EXPECT_GE(held, 250u);
  sleepMs(300);
  EXPECT_EQ(positionOf(channel), held);
  ASSERT_EQ(sndChannelSetPaused(channel, false), SND_OK);
  sleepMs(300);
  uint32_t resumed = positionOf(channel);
  // 300 ms of playing should add about 300 ms. A clock that had also counted the pause since held
  // was read would have added 600.
  EXPECT_GT(resumed, held + 200);
  EXPECT_LT(resumed, held + 400);
}

TEST_F(SoundlibTest, SetPositionJumpsAndContinuesFromThere) {
  std::string path = dir + "/tone.wav";
  writeToneWav(path, 4.0);
  init();
  SndChannel* channel = play(path);
  sleepMs(300);
  ASSERT_EQ(sndChannelSetPosition(channel, 2500, SND_TIMEUNIT_MS), SND_OK);
  uint32_t jumped = positionOf(channel);
  // Must be exact: straight after the jump the clock gives the target, not the old position or
  // what the device still has to play.
  EXPECT_EQ(jumped, 2500u);
  std::vector<uint32_t> seen = samplePositions(channel, 400, 10);
  for (size_t i = 1; i < seen.size(); i++) ASSERT_GE(seen[i], seen[i - 1]) << "went back at sample " << i;
  EXPECT_GT(seen.back(), 2500u + 250);
  EXPECT_LT(seen.back(), 2500u + 460);
  // Back, while paused: the position goes there and holds.
  ASSERT_EQ(sndChannelSetPaused(channel, true), SND_OK);
  // A jump must not resume a paused channel, so the same 500 is expected again 200 ms later.
  ASSERT_EQ(sndChannelSetPosition(channel, 500, SND_TIMEUNIT_MS), SND_OK);
  EXPECT_EQ(positionOf(channel), 500u);
  sleepMs(200);
  EXPECT_EQ(positionOf(channel), 500u);
  ASSERT_EQ(sndChannelSetPaused(channel, false), SND_OK);
  sleepMs(300);
  EXPECT_GT(positionOf(channel), 500u + 200);
  // A position beyond the end of a looping sound starts it over.
  ASSERT_EQ(sndChannelSetPosition(channel, 9000, SND_TIMEUNIT_MS), SND_OK);
  sleepMs(300);
  // 9000 ms in a 4000 ms file goes to the start and is not wrapped round: wrapping would land at
  // 1000 and read about 1300 by now.
  EXPECT_LT(positionOf(channel), 400u);
  SndChannel* none = nullptr;
  EXPECT_EQ(sndChannelSetPosition(none, 0, SND_TIMEUNIT_MS), SND_ERR_INVALID_PARAM);
  EXPECT_EQ(sndChannelSetPosition(channel, 0, 3), SND_ERR_INVALID_PARAM);
}
