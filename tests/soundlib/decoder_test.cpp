// soundlib's pull decoder: the blocks in the format asked for, passes that
// start over, and hostile files refused quickly with their own codes, both
// by the decoder and by the streams built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "hostilemusic.h"
#include "soundlib/soundlib.h"
#include "support.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every block of one pass, as interleaved (or first-plane) values of `T`.
template <typename T>
std::vector<T> decodePass(SndDecoder* decoder, int channels, bool planar, std::vector<T>* right = nullptr) {
  std::vector<T> out;
  for (;;) {
    const uint8_t* const* planes = nullptr;
    int frames = 0;
    SndResult result = sndDecoderNext(decoder, &planes, &frames);
    if (result == SND_ERR_FILE_EOF) {
      EXPECT_EQ(frames, 0);
      return out;
    }
    EXPECT_EQ(result, SND_OK);
    if (result != SND_OK) return out;
    const T* first = (const T*)planes[0];
    out.insert(out.end(), first, first + (size_t)frames * (planar ? 1 : channels));
    if (right && planar) right->insert(right->end(), (const T*)planes[1], (const T*)planes[1] + frames);
  }
}

TEST(SoundlibDecoder, HandsOutTheFileInTheFormatAskedForPassAfterPass) {
  std::string dir = makeTempDir("decoder");
  std::string path = dir + "/tone.wav";
  ASSERT_TRUE(writeToneWav(path, 1.0, 44100));
  // The file's own format: its exact samples, twice over.
  SndDecoderFormat own = {0, -1, 0};
  SndDecoder* decoder = nullptr;
  ASSERT_EQ(sndDecoderCreate(nullptr, path.c_str(), &own, &decoder), SND_OK);
  SndDecoderInfo info = {};
  ASSERT_EQ(sndDecoderGetInfo(decoder, &info), SND_OK);
  EXPECT_EQ(info.sampleRate, 44100);
  EXPECT_EQ(info.channels, 2);
  std::string bytes = readWholeFile(path);
  std::vector<int16_t> file(44100 * 2);
  memcpy(file.data(), bytes.data() + 44, file.size() * 2);
  EXPECT_EQ(decodePass<int16_t>(decoder, 2, false), file);
  EXPECT_EQ(sndDecoderRestart(decoder), SND_OK);
  EXPECT_EQ(decodePass<int16_t>(decoder, 2, false), file);
  EXPECT_EQ(sndDecoderRelease(decoder), SND_OK);

  // Planar float at half the rate: half the frames, the same tone in both planes.
  SndDecoderFormat half = {22050, AV_SAMPLE_FMT_FLTP, 2};
  ASSERT_EQ(sndDecoderCreate(nullptr, path.c_str(), &half, &decoder), SND_OK);
  std::vector<float> right;
  std::vector<float> left = decodePass<float>(decoder, 2, true, &right);
  EXPECT_NEAR((double)left.size(), 22050, 40);
  EXPECT_EQ(left, right);
  float peak = 0;
  for (float v : left) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 3000 / 32768.0, 0.005);
  sndDecoderRelease(decoder);

  SndDecoderFormat bad = {44100, 99, 2};
  EXPECT_EQ(sndDecoderCreate(nullptr, path.c_str(), &bad, &decoder), SND_ERR_INVALID_PARAM);
  EXPECT_EQ(sndDecoderCreate(nullptr, nullptr, &own, &decoder), SND_ERR_INVALID_PARAM);
  EXPECT_EQ(sndDecoderNext(nullptr, nullptr, nullptr), SND_ERR_INVALID_PARAM);
}

// Whatever the file is, it opens or is refused with a fitting code, within
// the few seconds that opening may take.
TEST(SoundlibDecoder, HostileFilesAreRefusedQuicklyByDecoderAndStream) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string dir = makeTempDir("hostile-music");
  std::vector<HostileMusic> cases = makeHostileMusic(dir);
  SndSystem* system = nullptr;
  ASSERT_EQ(sndSystemCreate(&system), SND_OK);
  ASSERT_EQ(sndSystemInit(system, 1, SND_INIT_NORMAL, nullptr), SND_OK);
  SndDecoderFormat output = {44100, AV_SAMPLE_FMT_S16, 2};
  for (const HostileMusic& c : cases) {
    std::string path = c.name[0] == '/' ? c.name : dir + "/" + c.name;
    auto start = std::chrono::steady_clock::now();
    SndDecoder* decoder = nullptr;
    int decoded = sndDecoderCreate(nullptr, path.c_str(), &output, &decoder);
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), decoded), c.codes.end()) << c.name << " gave " << decoded;
    if (decoder) sndDecoderRelease(decoder);
    SndSound* sound = nullptr;
    int streamed = sndSystemCreateStream(system, path.c_str(), SND_LOOP_NORMAL, nullptr, &sound);
    EXPECT_EQ(streamed, decoded) << c.name;
    if (sound) sndSoundRelease(sound);
    EXPECT_LT(secondsSince(start), 6.0) << c.name;
  }
  sndSystemRelease(system);
}

// File hooks whose every read takes 50 ms, as on a slow network share.
int32_t slowOpen(const char* name, int, uint32_t* size, void** handle, void** userData) {
  FILE* f = fopen(name, "rb");
  if (!f) return SND_ERR_FILE_NOTFOUND;
  fseek(f, 0, SEEK_END);
  *size = (uint32_t)ftell(f);
  fseek(f, 0, SEEK_SET);
  *handle = f;
  *userData = nullptr;
  return SND_OK;
}
int32_t slowClose(void* handle, void*) { return fclose((FILE*)handle) == 0 ? SND_OK : SND_ERR_FILE_READ; }
int32_t slowRead(void* handle, void* buffer, uint32_t size, uint32_t* got, void*) {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  *got = (uint32_t)fread(buffer, 1, size, (FILE*)handle);
  return *got < size ? SND_ERR_FILE_EOF : SND_OK;
}
int32_t slowSeek(void* handle, uint32_t position, void*) {
  return fseek((FILE*)handle, position, SEEK_SET) == 0 ? SND_OK : SND_ERR_FILE_READ;
}

// Probing a megabyte of noise block by block would take half a minute: the
// open gives up at its 5 s deadline instead.
TEST(SoundlibDecoder, OpeningThatTakesTooLongEndsAtTheDeadline) {
  std::string dir = makeTempDir("slow-music");
  std::string noise;
  uint32_t x = 88172645u;
  for (int i = 0; i < (1 << 20); i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise += (char)x;
  }
  ASSERT_TRUE(writeFile(dir + "/noise.mp3", noise));
  SndSystem* system = nullptr;
  ASSERT_EQ(sndSystemCreate(&system), SND_OK);
  ASSERT_EQ(sndSystemSetFileSystem(system, slowOpen, slowClose, slowRead, slowSeek, 2048), SND_OK);
  SndDecoderFormat output = {44100, AV_SAMPLE_FMT_S16, 2};
  SndDecoder* decoder = nullptr;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sndDecoderCreate(system, (dir + "/noise.mp3").c_str(), &output, &decoder), SND_ERR_TIMEOUT);
  double seconds = secondsSince(start);
  EXPECT_GE(seconds, 4.9);
  EXPECT_LT(seconds, 6.5);
  sndSystemRelease(system);
}

}  // namespace
