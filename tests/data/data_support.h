// Helpers of the default-content tests: where the content lives, and the
// music decoded and measured by FFmpeg's EBU R128 meter.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The source tree (where data/ and data/demo.script live), from the test environment.
std::string sourceDir();

// Runs `body` with the source tree as the working directory, as the player runs.
void inSourceDir(const std::function<void()>& body);

// The music file decoded and measured: its length, integrated loudness, true
// peak, and the momentary loudness (400 ms windows) every 100 ms.
struct MusicMeasure {
  bool ok;
  double seconds;
  double integratedLufs;
  double truePeakDb;
  double samplePeak;                  // linear, the highest decoded sample
  std::vector<double> momentaryLufs;  // entry i: the window ending at (i + 1) x 100 ms
};

MusicMeasure measureMusic(const std::string& path);

// The music re-encoded as vantor-capture gives it to its videos (AAC at
// 192 kbit/s at the music's own rate) into `scratch`, then measured.
MusicMeasure measureMusicAsCaptured(const std::string& path, const std::string& scratch);

// The music file decoded and mixed down to mono at its own rate (empty when it cannot be read).
struct MonoMusic {
  int rate;
  std::vector<float> samples;
};

MonoMusic decodeMono(const std::string& path);

// The strongest onset near `cue` seconds: the start of the 5 ms frame within
// `reach` seconds of the cue whose energy rises most above the 10 to 30 ms
// before it. Gives its time and its rise in dB.
struct Onset {
  double seconds;
  double riseDb;
};

Onset strongestOnsetNear(const MonoMusic& music, double cue, double reach);

// Energy mean of the momentary loudness over the windows ending in [from, to] seconds.
double meanLoudness(const MusicMeasure& m, double from, double to);
