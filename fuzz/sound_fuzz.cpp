// Fuzz target: the audio layer's music decoding. The input, as a file, is
// opened through the player's own file hooks with the sound library's pull
// decoder (what every music stream decodes with) and decoded for two seconds
// of output, starting over at its end as the looping music does. No sound
// device and no threads take part.
#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "audio/audio.h"
#include "fuzzsupport.h"
#include "soundlib/soundlib.h"

enum { outputRate = 44100, framesWanted = 2 * outputRate };  // two seconds of output

static SndSystem* sounds = nullptr;  // no output opened; holds the player's file hooks

// Decodes pass after pass until `wanted` frames came, a pass gives nothing or a block fails.
static void decodeLooping(SndDecoder* decoder, int64_t wanted) {
  int64_t made = 0, madeThisPass = 0;
  while (made < wanted) {
    const uint8_t* const* planes = nullptr;
    int frames = 0;
    SndResult result = sndDecoderNext(decoder, &planes, &frames);
    made += frames;
    madeThisPass += frames;
    if (result == SND_OK) continue;
    if (result != SND_ERR_FILE_EOF || madeThisPass == 0) return;
    if (sndDecoderRestart(decoder) != SND_OK) return;
    madeThisPass = 0;
  }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quietLibraries();
  sndSystemCreate(&sounds);
  sndSystemSetFileSystem(sounds, musicOpenCallback, musicCloseCallback, musicReadCallback, musicSeekCallback,
                         2048);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = writeFuzzInputFile(data, size, ".mp3");
  const SndDecoderFormat format = {outputRate, AV_SAMPLE_FMT_S16, 2};
  SndDecoder* decoder = nullptr;
  if (sndDecoderCreate(sounds, path.c_str(), &format, &decoder) != SND_OK) return 0;
  decodeLooping(decoder, framesWanted);
  sndDecoderRelease(decoder);
  return 0;
}
