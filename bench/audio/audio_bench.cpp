// Music clock benchmark: plays a music file for 10 s, samples the position
// every millisecond and prints how smooth and how true the clock is.
//
//   bench_audio [music-file]     (default: a generated 12 s tone)
//
// Figures: largest single step and backward steps of the position; jitter,
// the standard deviation of position minus wall-clock time after removing
// the mean (and, for comparison, after removing a linear drift too); and the
// offset between the samples handed to the device and the reported position.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/messages.h"
#include "audio/audio.h"
#include "soundlib/soundlib.h"
#include "support.h"

namespace {

constexpr double runSeconds = 10.0;

struct Sample {
  double wallMs;
  double positionMs;
  double handedMs;
};

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / v.size();
}

double deviation(const std::vector<double>& v) {
  double m = mean(v), sum = 0;
  for (double x : v) sum += (x - m) * (x - m);
  return v.empty() ? 0 : std::sqrt(sum / v.size());
}

std::vector<Sample> sampleClock(double seconds) {
  std::vector<Sample> samples;
  auto start = std::chrono::steady_clock::now();
  uint32_t startPosition = musicPositionMs();
  for (int tick = 1; tick <= (int)(seconds * 1000); tick++) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(tick));
    uint32_t position = musicPositionMs();
    uint32_t handed = 0;
    sndChannelGetHandedPosition(musicPlayer.channel, &handed);
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    samples.push_back(Sample{wall, (double)(position - startPosition), (double)(handed - startPosition)});
  }
  return samples;
}

void report(const std::vector<Sample>& samples, const SndOutputInfo& info) {
  double largestStep = 0, largestGap = 0, largestExcess = 0;
  int backward = 0;
  std::vector<double> lag, offset;
  for (size_t i = 0; i < samples.size(); i++) {
    lag.push_back(samples[i].positionMs - samples[i].wallMs);
    offset.push_back(samples[i].handedMs - samples[i].positionMs);
    if (i == 0) continue;
    double step = samples[i].positionMs - samples[i - 1].positionMs;
    double gap = samples[i].wallMs - samples[i - 1].wallMs;
    if (step < 0) backward++;
    largestStep = std::max(largestStep, step);
    largestGap = std::max(largestGap, gap);
    largestExcess = std::max(largestExcess, std::fabs(step - gap));
  }
  // Least-squares line through position - wall: its slope is the drift.
  double n = (double)samples.size(), sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < samples.size(); i++) {
    sx += samples[i].wallMs;
    sy += lag[i];
    sxx += samples[i].wallMs * samples[i].wallMs;
    sxy += samples[i].wallMs * lag[i];
  }
  double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  double intercept = (sy - slope * sx) / n;
  std::vector<double> residual;
  for (size_t i = 0; i < samples.size(); i++) residual.push_back(lag[i] - (intercept + slope * samples[i].wallMs));

  double bufferMs = 1000.0 * info.bufferFrames / info.sampleRate;
  printf("driver: %s%s, %d Hz, device buffer %d frames = %.1f ms\n", info.driver,
         info.silentFallback ? " (silent fallback)" : "", info.sampleRate, info.bufferFrames, bufferMs);
  printf("samples: %zu over %.1f s (largest sampling gap %.2f ms)\n", samples.size(), samples.back().wallMs / 1000,
         largestGap);
  printf("largest step: %.0f ms (largest step minus its sampling gap: %.2f ms)\n", largestStep, largestExcess);
  printf("backward steps: %d\n", backward);
  printf("jitter (sd of position - wall, mean removed): %.3f ms\n", deviation(lag));
  printf("jitter with the drift removed too: %.3f ms (drift %.0f ppm)\n", deviation(residual), slope * 1e6);
  std::vector<double> sorted = offset;
  std::sort(sorted.begin(), sorted.end());
  printf("offset handed - position: mean %.1f ms, min %.1f ms, max %.1f ms (device buffer %.1f ms)\n", mean(offset),
         sorted.front(), sorted.back(), bufferMs);
}

}  // namespace

int main(int argc, char** argv) {
  std::string music = argc > 1 ? argv[1] : "";
  if (music.empty()) {
    music = makeTempDir("bench-audio") + "/tone.wav";
    if (!writeToneWav(music, runSeconds + 2)) {
      fprintf(stderr, "cannot write %s\n", music.c_str());
      return 1;
    }
  }
  LoadProblem problem;
  if (initAudio(&problem) != 0 || playMusic(music.c_str(), &problem) != 0) {
    sayLoadProblem(problem);
    return 1;
  }
  SndOutputInfo info{};
  sndSystemGetOutputInfo(musicPlayer.system, &info);
  printf("music: %s\n", music.c_str());
  std::vector<Sample> samples = sampleClock(runSeconds);
  sndSystemGetOutputInfo(musicPlayer.system, &info);
  report(samples, info);
  releaseAudio(&problem);
  return 0;
}
