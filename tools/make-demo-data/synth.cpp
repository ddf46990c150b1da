// synth: oscillators, filters, envelopes, the instruments and the effects.
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace {

// ---- building blocks -------------------------------------------------------------

struct Noise {
  // Must never be zero: xorshift maps zero to zero, so the generator would give the same value for
  // ever.
  uint32_t state;
};

// White noise in -1..1 (xorshift32).
double white(Noise& n) {
  // These three shifts belong together in this order and change the state in place, so each call
  // moves the generator on by one sample.
  n.state ^= n.state << 13;
  n.state ^= n.state >> 17;
  n.state ^= n.state << 5;
  // The top 24 bits divided by 2^23 give 0 up to just under 2, so the result runs from -1 up to
  // just below 1; a shifted value of 8388608 gives exactly 0.
  return (n.state >> 8) / 8388608.0 - 1.0;
}

// A noise generator of its own for every note, seeded by the note's start,
// so no note depends on the order in which the score adds them.
Noise noiseFor(double time, uint32_t salt) {
  // The time is rounded to a whole sample first, so tiny rounding differences in the score do not
  // change the noise. The salt separates instruments, and the left and right sides, that start on
  // the same sample; equal time and salt repeat the same noise.
  uint32_t seed = uint32_t(std::lround(time * sampleRate)) * 2654435761u ^ salt * 40503u ^ 0x1234567u;
  if (seed == 0) seed = 1;
  return {seed};
}

// State-variable filter (trapezoidal integration): low, band and high at once.
struct Svf {
  // The filter's memory between samples. Retuning leaves it alone, so the cutoff can sweep in the
  // middle of a note without a restart.
  double ic1 = 0, ic2 = 0;
  // Set by tuneSvf, which has to run before the first runSvf: with these zeros the filter passes
  // nothing to its low and band outputs. The sweeping instruments meet this because their retune
  // test holds at n == 0.
  double a1 = 0, a2 = 0, a3 = 0, k = 1;
};

struct SvfOut {
  double low, band, high;
};

// Turns cutoff in Hz and resonance q into coefficients. q must not be zero, as the damping k is
// its inverse.
void tuneSvf(Svf& f, double cutoff, double q) {
  // The tangent makes the digital cutoff land on the requested frequency. It grows without bound
  // towards half the sample rate, so the clamp at 0.45 of the rate keeps it finite.
  const double g = std::tan(M_PI * std::clamp(cutoff, 10.0, 0.45 * sampleRate) / sampleRate);
  f.k = 1 / q;
  f.a1 = 1 / (1 + g * (g + f.k));
  f.a2 = g * f.a1;
  f.a3 = g * f.a2;
}

// Advances the filter by one sample, so it must be called exactly once per sample for each
// channel. Callers pick one output; the band output has a gain of q at its centre, so a higher q
// is also louder there.
SvfOut runSvf(Svf& f, double v0) {
  const double v3 = v0 - f.ic2;
  const double v1 = f.a1 * f.ic1 + f.a2 * v3;
  const double v2 = f.ic2 + f.a2 * f.ic1 + f.a3 * v3;
  // Both memories are updated from the new outputs and their own old values, so this has to come
  // after v1 and v2 are computed.
  f.ic1 = 2 * v1 - f.ic1;
  f.ic2 = 2 * v2 - f.ic2;
  return {v2, v1, v0 - f.k * v1 - v2};
}

// Saw with polynomial band-limited steps, so high notes do not alias.
struct Saw {
  // Position in the cycle, 0 up to but not including 1. Different starting phases keep stacked
  // saws from all jumping on the same sample.
  double phase;
};

// Correction around the saw's jump, for phase t and step dt. It is non-zero only within one step
// on either side of the wrap, where it bends the jump into a curve, and 0 elsewhere.
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// Returns the sample at the current phase, then advances. At phase 0 the plain saw gives -1 and
// the correction is -1, so the output is 0, the middle of the jump. A single subtraction wraps the
// phase, so dt (frequency over sample rate) must stay below 1.
double nextSaw(Saw& s, double dt) {
  const double v = 2 * s.phase - 1 - polyBlep(s.phase, dt);
  s.phase += dt;
  if (s.phase >= 1) s.phase -= 1;
  return v;
}

// Attack-decay-sustain-release, with an exponential decay; 0 after the release.
double adsr(double t, double gate, double attack, double decay, double sustain, double release) {
  // Level while the note is held. An attack of 0 is allowed, since u < 0 is then never true and
  // the division is skipped. With sustain at 1 the decay time has no effect, which several
  // instruments rely on.
  auto held = [&](double u) {
    if (u < attack) return u / attack;
    return sustain + (1 - sustain) * std::exp(-(u - attack) / decay);
  };
  if (t < gate) return held(t);
  // The release starts from the level reached at the gate, so a note shorter than its attack does
  // not jump: with attack 0.004 and gate 0.002 it falls in a straight line from 0.5 to 0.
  return held(gate) * std::max(0.0, 1 - (t - gate) / release);
}

// Frequency ratio for a detuning in hundredths of a semitone: 1200 gives 2, an octave, and -9
// gives about 0.995.
double cents(double c) { return std::pow(2.0, c / 1200); }

// Constant-power pan gains for pan in -1 (left) .. 1 (right).
void panGains(double pan, double& left, double& right) {
  // Maps pan to an angle from 0 to a quarter turn. The factor of root two makes the centre gain 1
  // on both sides; hard left gives about 1.414 and 0. The squares of the gains always add up to 2.
  const double angle = (pan + 1) * M_PI / 4;
  left = std::cos(angle) * M_SQRT2;
  right = std::sin(angle) * M_SQRT2;
}

// The sample range a sound starting at `time` and lasting `seconds` covers in the mix.
struct Span {
  size_t first;
  size_t count;
};

// Every instrument takes its loop bounds from here, which is what keeps its writes inside the
// buses. A sound that starts before 0 or past the end is left out whole, not trimmed; one that
// runs over the end is cut. In a mix of 1000 samples, a start at 900 with 300 samples gives a
// count of 100.
Span spanOf(const Mix& mix, double time, double seconds) {
  const long first = std::lround(time * sampleRate);
  long count = std::lround(seconds * sampleRate);
  if (first < 0 || size_t(first) >= mix.length) return {0, 0};
  count = std::min<long>(count, long(mix.length) - first);
  return {size_t(first), size_t(count)};
}

// Sums into the bus, so overlapping notes mix. There is no bounds check: i must come from a span
// of the same mix.
void add(Bus& bus, size_t i, double left, double right) {
  bus.left[i] += float(left);
  bus.right[i] += float(right);
}

struct Pan {
  double left, right;
};

Pan panOf(double pan) {
  Pan p;
  panGains(pan, p.left, p.right);
  return p;
}

// Adds a mono sample at a pan position to a bus and its sends.
void place(Mix& mix, Bus& bus, size_t i, double v, Pan pan, double reverb, double delay) {
  // The sends are scaled copies of the panned signal, on top of the full dry signal in the bus, so
  // raising a send does not lower the dry sound.
  const double l = pan.left, r = pan.right;
  add(bus, i, v * l, v * r);
  if (reverb > 0) add(mix.reverbSend, i, v * l * reverb, v * r * reverb);
  if (delay > 0) add(mix.delaySend, i, v * l * delay, v * r * delay);
}

// A short snare stroke: band-passed noise and a falling tone.
void addSnareHit(Mix& mix, double time, double velocity, double decay) {
  const Span span = spanOf(mix, time, 0.3);
  Noise noise = noiseFor(time, 11);
  Svf band;
  tuneSvf(band, 1900, 0.9);
  const Pan at = panOf(0.05);
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    // Here decay is a time constant in seconds; at the roll's 0.07 the noise is down to about 1.4
    // % when the 0.3 s span ends.
    const double body = runSvf(band, white(noise)).band * std::exp(-t / decay);
    const double tone = std::sin(2 * M_PI * 200 * t) * std::exp(-t * 35) * 0.4;
    place(mix, mix.drums, span.first + n, (body * 1.3 + tone) * velocity, at, 0.2, 0);
  }
}

}  // namespace

// Has to run before any sound is added, since spanOf relies on the length and add on the size of
// the buses. Clearing the kick and hush lists lets one Mix be used again for another piece.
void initMix(Mix& mix, double seconds) {
  mix.length = size_t(std::lround(seconds * sampleRate));
  for (Bus* bus : {&mix.drums, &mix.pumped, &mix.lead, &mix.reverbSend, &mix.delaySend}) {
    bus->left.assign(mix.length, 0.0f);
    bus->right.assign(mix.length, 0.0f);
  }
  mix.kickTimes.clear();
  mix.hushTimes.clear();
}

// Only records the time; the dip is applied in mixDown, so hushes may be added before or after the
// sounds they affect.
void addHush(Mix& mix, double time) { mix.hushTimes.push_back(time); }

// Equal temperament with note 69 at 440 Hz: 57 gives 220 and 81 gives 880. Fractional notes work
// too.
double noteHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); }

// ---- drums and hits ------------------------------------------------------------

void addKick(Mix& mix, double time, double velocity, const KickTone& tone) {
  // Stored for duckOnKicks, which makes the pumped bus dip at this time. It is recorded before the
  // span is known, so a kick outside the mix is listed as well.
  mix.kickTimes.push_back(time);
  const Span span = spanOf(mix, time, 0.6);
  Noise noise = noiseFor(time, 1);
  double phase = 0;
  const Pan at = panOf(0);
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    // The pitch falls from baseHz + sweepHz towards baseHz. Adding up the phase step by step keeps
    // the wave continuous while the frequency changes.
    phase += (tone.baseHz + tone.sweepHz * std::exp(-t * tone.sweepRate)) / sampleRate;
    const double body = std::sin(2 * M_PI * phase) * std::exp(-t * tone.decay);
    const double click = white(noise) * std::exp(-t * 450) * tone.click;
    // The tanh holds the driven sum within -1..1, so more drive makes the kick denser, and its
    // peak stays below velocity * 0.85.
    place(mix, mix.drums, span.first + n, std::tanh(tone.drive * (body + click)) * velocity * 0.85, at, 0, 0);
  }
}

void addClap(Mix& mix, double time, double velocity) {
  const Span span = spanOf(mix, time, 0.5);
  Noise noise = noiseFor(time, 2);
  Svf band;
  tuneSvf(band, 1250, 1.3);
  const Pan at = panOf(-0.05);
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    // The long tail under the strokes. Each stroke added below fades to about 15 % in the 11 ms
    // before the next one, so the three are heard apart.
    double envelope = 0.6 * std::exp(-t * 13);
    for (int k = 0; k < 3; k++)  // three hands, a hair apart
      if (t >= k * 0.011) envelope += std::exp(-(t - k * 0.011) * 170);
    const double v = runSvf(band, white(noise)).band * envelope * 1.6 + std::sin(2 * M_PI * 185 * t) * std::exp(-t * 30) * 0.25;
    place(mix, mix.drums, span.first + n, v * velocity, at, 0.3, 0);
  }
}

void addHat(Mix& mix, double time, double velocity, bool open) {
  const double decay = open ? 0.2 : 0.032;
  // Six time constants: the sound is at about 0.25 % when it is cut, which is 1.2 s for an open
  // hat and 0.19 s for a closed one.
  const Span span = spanOf(mix, time, decay * 6);
  Noise noise = noiseFor(time, open ? 3 : 4);
  Svf high;
  tuneSvf(high, 7800, 0.8);
  const Pan at = panOf(0.25);
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    const double v = runSvf(high, white(noise)).high * std::exp(-t / decay);
    place(mix, mix.drums, span.first + n, v * velocity * 0.8, at, 0.06, 0);
  }
}

void addCrash(Mix& mix, double time, double velocity) {
  const Span span = spanOf(mix, time, 3.5);
  // Separate noise per side makes the crash wide, while the metallic part below is the same on
  // both sides and stays in the centre.
  Noise left = noiseFor(time, 5), right = noiseFor(time, 6);
  Svf highLeft, highRight;
  tuneSvf(highLeft, 3800, 0.7);
  tuneSvf(highRight, 3800, 0.7);
  // Ratios that are not whole multiples of one another, so the six square waves, from 530 Hz to
  // about 2176 Hz, sound like metal and not like a chord.
  const double ratios[6] = {2.0, 3.01, 4.17, 5.43, 6.79, 8.21};
  double phases[6] = {};
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    double metal = 0;
    for (int k = 0; k < 6; k++) {
      phases[k] += 265 * ratios[k] / sampleRate;
      phases[k] -= std::floor(phases[k]);
      metal += phases[k] < 0.5 ? 1 : -1;
    }
    // The second factor fades in over 2.5 ms to avoid a click at the start.
    const double envelope = std::exp(-t / 0.85) * std::min(1.0, t * 400);
    const double l = runSvf(highLeft, white(left) + metal * 0.12).high * envelope;
    const double r = runSvf(highRight, white(right) + metal * 0.12).high * envelope;
    const size_t i = span.first + n;
    add(mix.drums, i, l * velocity * 0.6, r * velocity * 0.6);
    add(mix.reverbSend, i, l * velocity * 0.2, r * velocity * 0.2);
  }
}

void addBoom(Mix& mix, double time, double velocity) {
  const Span span = spanOf(mix, time, 3.0);
  Noise noise = noiseFor(time, 7);
  Svf low;
  tuneSvf(low, 180, 0.8);
  double phase = 0;
  const Pan at = panOf(0);
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    // Glides from 61 Hz down towards 31 Hz.
    phase += (31 + 30 * std::exp(-t * 4)) / sampleRate;
    const double body = std::sin(2 * M_PI * phase) * std::exp(-t / 0.9);
    const double rumble = runSvf(low, white(noise)).low * std::exp(-t / 0.35) * 1.5;
    place(mix, mix.drums, span.first + n, std::tanh(1.4 * (body + rumble)) * velocity * 0.9, at, 0.15, 0);
  }
}

void addSnareRoll(Mix& mix, double start, double end, double velocity) {
  const double half = (start + end) / 2;
  // The small margin keeps rounding in the running sum from placing an extra stroke on the end
  // itself. When end is not after start nothing is added, and the division below is never reached.
  for (double t = start; t < end - 1e-9;) {
    const double x = (t - start) / (end - start);
    // Strokes swell with the square of the position: a quarter of the velocity at the start, about
    // 0.44 of it halfway, nearly all at the end.
    addSnareHit(mix, t, velocity * (0.25 + 0.75 * x * x), 0.07);
    // The stroke rate doubles at the middle. A roll from 0 to 2 s has 8 strokes in the first
    // second and 16 in the second.
    t += t < half ? 0.125 : 0.0625;
  }
}

// ---- noises and sweeps -----------------------------------------------------------

void addNoiseBurst(Mix& mix, double time, double duration, double velocity) {
  const Span span = spanOf(mix, time, duration);
  Noise left = noiseFor(time, 8), right = noiseFor(time, 9);
  Svf bandLeft, bandRight;
  for (size_t n = 0; n < span.count; n++) {
    const double x = double(n) / span.count;
    // Retuning needs a tangent, so sweeps do it once per block of samples; the steps between
    // blocks are small. The other instruments use the same scheme with blocks of 16, 32 or 64.
    if (n % 32 == 0) {
      // Falls from 7000 to 900 Hz by equal ratios, so it sounds even in pitch; halfway it is at
      // about 2510 Hz.
      const double cutoff = 7000 * std::pow(900.0 / 7000, x);
      tuneSvf(bandLeft, cutoff, 0.7);
      tuneSvf(bandRight, cutoff * 1.1, 0.7);
    }
    // The first 100 samples ramp up to avoid a click, and the power curve reaches silence at the
    // end of the span.
    const double envelope = std::pow(1 - x, 1.5) * std::min(1.0, n / 100.0);
    const double l = runSvf(bandLeft, white(left)).band * envelope * velocity;
    const double r = runSvf(bandRight, white(right)).band * envelope * velocity;
    add(mix.lead, span.first + n, l, r);
    add(mix.reverbSend, span.first + n, l * 0.2, r * 0.2);
  }
}

void addRiser(Mix& mix, double start, double end, double velocity) {
  const Span span = spanOf(mix, start, end - start);
  Noise left = noiseFor(start, 10), right = noiseFor(start, 12);
  Svf bandLeft, bandRight;
  double phase = 0;
  for (size_t n = 0; n < span.count; n++) {
    const double x = double(n) / span.count;
    if (n % 32 == 0) {
      const double cutoff = 300 * std::pow(9000.0 / 300, x);
      tuneSvf(bandLeft, cutoff, 1.8);
      tuneSvf(bandRight, cutoff * 1.05, 1.8);
    }
    const double amp = x * x * velocity;
    // The tone climbs from 180 to 1080 Hz, a factor of six, under the noise, which sweeps up from
    // 300 to 9000 Hz.
    phase += 180 * std::pow(6.0, x) / sampleRate;
    const double tone = std::sin(2 * M_PI * phase) * 0.15;
    const double l = (runSvf(bandLeft, white(left)).band * 1.4 + tone) * amp;
    const double r = (runSvf(bandRight, white(right)).band * 1.4 + tone) * amp;
    add(mix.lead, span.first + n, l, r);
    add(mix.reverbSend, span.first + n, l * 0.3, r * 0.3);
  }
}

void addWhoosh(Mix& mix, double time, double length, double velocity) {
  const double tail = 0.25;
  // The given time is the peak, so the sound starts a length earlier. The 0.25 s tail is about
  // four time constants of the fall that follows the peak.
  const Span span = spanOf(mix, time - length, length + tail);
  Noise left = noiseFor(time, 13), right = noiseFor(time, 14);
  Svf lowLeft, lowRight;
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate - length;  // 0 at the peak
    // Goes from 0 to 1 at the peak, and the clamp holds it there, so the filter stays fully open
    // through the tail.
    const double x = std::clamp(1 + t / length, 0.0, 1.0);
    if (n % 32 == 0) {
      tuneSvf(lowLeft, 300 + 3200 * x * x, 1.2);
      tuneSvf(lowRight, 330 + 3300 * x * x, 1.2);
    }
    const double envelope = t < 0 ? x * x * x : std::exp(-t / 0.06);
    const double l = runSvf(lowLeft, white(left)).low * envelope * velocity;
    const double r = runSvf(lowRight, white(right)).low * envelope * velocity;
    add(mix.lead, span.first + n, l, r);
    add(mix.reverbSend, span.first + n, l * 0.4, r * 0.4);
  }
}

void addWind(Mix& mix, double start, double end, double velocity) {
  const Span span = spanOf(mix, start, end - start);
  Noise left = noiseFor(start, 15), right = noiseFor(start, 16);
  Svf bandLeft, bandRight;
  // Taken from the requested times and not from the span, so a wind cut off by the end of the mix
  // does not fade out early.
  const double seconds = end - start;
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    if (n % 64 == 0) {
      // The two sides drift at different speeds between 250 and 1150 Hz, so the wind seems to move
      // about.
      tuneSvf(bandLeft, 700 + 450 * std::sin(t * 1.3), 0.9);
      tuneSvf(bandRight, 700 + 450 * std::sin(t * 1.1 + 2), 0.9);
    }
    // The smallest of the three gives two-second fades with full level between: a 10 s wind is
    // full from 2 to 8 s, while a 3 s one peaks at 0.75.
    const double envelope = std::min({1.0, t / 2.0, (seconds - t) / 2.0}) * velocity;
    add(mix.lead, span.first + n, runSvf(bandLeft, white(left)).band * envelope,
        runSvf(bandRight, white(right)).band * envelope);
  }
}

// ---- pitched --------------------------------------------------------------------

void addBass(Mix& mix, double time, double duration, int midi, double velocity) {
  const double release = 0.04;
  const Span span = spanOf(mix, time, duration + release);
  const double dt = noteHz(midi) / sampleRate;
  Saw saw{0};
  double phase = 0;
  Svf low;
  const Pan at = panOf(0);
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    if (n % 16 == 0) tuneSvf(low, 170 + 1500 * std::exp(-t * 16), 1.5);
    phase += dt;
    // The filter closes from 1670 towards 170 Hz and takes the edge off the saw; the unfiltered
    // sine at the same pitch keeps the weight of the note steady.
    const double v = runSvf(low, nextSaw(saw, dt)).low * 0.8 + std::sin(2 * M_PI * phase) * 0.55;
    place(mix, mix.pumped, span.first + n, v * adsr(t, duration, 0.004, 0.12, 0.7, release) * velocity, at, 0, 0);
  }
}

void addSubBass(Mix& mix, double time, double duration, int midi, double velocity) {
  const double release = 0.8;
  const Span span = spanOf(mix, time, duration + release);
  const double dt = noteHz(midi) / sampleRate;
  double phase = 0;
  const Pan at = panOf(0);
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    phase += dt;
    // A little of the octave above is mixed in to make the very low note easier to hear.
    const double v = std::sin(2 * M_PI * phase) + 0.15 * std::sin(4 * M_PI * phase);
    place(mix, mix.pumped, span.first + n, v * adsr(t, duration, 0.3, 1, 1, release) * velocity, at, 0, 0);
  }
}

void addPad(Mix& mix, double time, double duration, const std::vector<int>& notes, double velocity,
            double brightness, double attack, double release) {
  const Span span = spanOf(mix, time, duration + release);
  const double detune[3] = {cents(-9), cents(0.5), cents(8)};
  const double pans[3] = {-0.75, 0, 0.75};
  // Dividing by the root of the note count keeps chords of different sizes about equally loud:
  // four notes each play at half level.
  const double level = velocity / std::sqrt(double(notes.size()));
  // The notes are summed here first, so the envelope and the reverb send are worked out once per
  // sample and not once per note.
  std::vector<float> left(span.count), right(span.count);
  for (size_t k = 0; k < notes.size(); k++) {
    Saw saws[3] = {{0.11 * k}, {0.37 + 0.07 * k}, {0.73 + 0.05 * k}};
    double dts[3];
    for (int v = 0; v < 3; v++) dts[v] = noteHz(notes[k]) * detune[v] / sampleRate;
    double gl[3], gr[3];
    for (int v = 0; v < 3; v++) panGains(pans[v], gl[v], gr[v]);
    Svf lowLeft, lowRight;
    for (size_t n = 0; n < span.count; n++) {
      const double t = double(n) / sampleRate;
      if (n % 32 == 0) {
        // Brightness 0 centres the cutoff on 350 Hz and 1 on 2950 Hz. It sways by a quarter either
        // way, and k shifts the sway so the notes do not move together.
        const double cutoff = (350 + 2600 * brightness) * (1 + 0.25 * std::sin(t * 0.9 + k));
        tuneSvf(lowLeft, cutoff, 0.9);
        tuneSvf(lowRight, cutoff * 1.03, 0.9);
      }
      double l = 0, r = 0;
      for (int v = 0; v < 3; v++) {
        const double s = nextSaw(saws[v], dts[v]);
        l += s * gl[v];
        r += s * gr[v];
      }
      left[n] += float(runSvf(lowLeft, l).low);
      right[n] += float(runSvf(lowRight, r).low);
    }
  }
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    const double amp = adsr(t, duration, attack, 1, 1, release) * level * 0.3;
    add(mix.pumped, span.first + n, left[n] * amp, right[n] * amp);
    add(mix.reverbSend, span.first + n, left[n] * amp * 0.35, right[n] * amp * 0.35);
  }
}

void addPluck(Mix& mix, double time, double duration, int midi, double velocity, double pan) {
  const double release = 0.05;
  const Span span = spanOf(mix, time, duration + release);
  const double dt = noteHz(midi) / sampleRate;
  // The second saw starts half a cycle away and runs 6 cents sharp, so the two drift against each
  // other.
  Saw a{0}, b{0.5};
  Svf low;
  const Pan at = panOf(pan);
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    if (n % 16 == 0) tuneSvf(low, 300 + 3800 * std::exp(-t * 22), 2.2);
    const double v = runSvf(low, nextSaw(a, dt) + nextSaw(b, dt * cents(6))).low;
    // The exponential shapes the pluck; with sustain at 1 the adsr only softens the start and
    // fades the end of the gate.
    const double amp = std::exp(-t * 8) * adsr(t, duration, 0.002, 1, 1, release);
    place(mix, mix.pumped, span.first + n, v * amp * velocity * 0.5, at, 0.15, 0.3);
  }
}

void addLead(Mix& mix, double time, double duration, int midi, double velocity) {
  const double release = 0.15;
  const Span span = spanOf(mix, time, duration + release);
  const double hz = noteHz(midi);
  Saw a{0}, b{0.3};
  double squarePhase = 0;
  Svf low;
  const Pan at = panOf(0.1);
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    // Vibrato of 0.6 %, about 10 cents, that starts after 0.25 s and is full at about 0.58 s, so
    // short notes stay straight.
    const double vibrato = 1 + 0.006 * std::sin(2 * M_PI * 5.5 * t) * std::min(1.0, std::max(0.0, t - 0.25) * 3);
    const double dt = hz * vibrato / sampleRate;
    if (n % 16 == 0) tuneSvf(low, 900 + 2800 * std::exp(-t * 5), 1.1);
    // Half the step puts the square an octave below the saws.
    squarePhase += dt / 2;
    squarePhase -= std::floor(squarePhase);
    const double square = squarePhase < 0.5 ? 0.3 : -0.3;
    const double v = runSvf(low, nextSaw(a, dt * cents(-6)) + nextSaw(b, dt * cents(6)) + square).low;
    place(mix, mix.lead, span.first + n, v * adsr(t, duration, 0.01, 0.3, 0.75, release) * velocity * 0.35, at, 0.2,
          0.28);
  }
}

void addPulseLead(Mix& mix, double time, double duration, int midi, double velocity, double pan) {
  const double release = 0.1;
  const Span span = spanOf(mix, time, duration + release);
  const double hz = noteHz(midi);
  Saw a{0}, b{0.25};  // two saws a quarter turn apart: a pulse of a quarter's width, band-limited
  Svf low;
  const Pan at = panOf(pan);
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    const double vibrato = 1 + 0.004 * std::sin(2 * M_PI * 6.2 * t) * std::min(1.0, std::max(0.0, t - 0.15) * 4);
    const double dt = hz * vibrato / sampleRate;
    if (n % 16 == 0) tuneSvf(low, 1400 + 3000 * std::exp(-t * 9), 1.4);
    // Both saws must advance by the same dt, or the pulse width would drift. The difference is
    // -0.5 for three quarters of the cycle and 1.5 for the last quarter, which averages to 0.
    const double pulse = nextSaw(a, dt) - nextSaw(b, dt);
    const double v = runSvf(low, pulse).low * adsr(t, duration, 0.004, 0.18, 0.6, release);
    place(mix, mix.lead, span.first + n, v * velocity * 0.3, at, 0.18, 0.35);
  }
}

void addBell(Mix& mix, double time, int midi, double velocity, double pan, double ratio, double attack,
             double ring) {
  // The ring factor stretches both decays and the span alike, so the main partial is always below
  // 1 % when the bell is cut.
  const Span span = spanOf(mix, time, 4.5 * ring);
  const double hz = noteHz(midi);
  double carrier = 0, modulator = 0;
  const Pan at = panOf(pan);
  for (size_t n = 0; n < span.count; n++) {
    const double t = double(n) / sampleRate;
    modulator += hz * ratio / sampleRate;
    // Frequency modulation depth: the strike is rich in overtones and the tone becomes purer as
    // the index falls, at a pace that does not depend on ring.
    const double index = 2.2 * std::exp(-t * 3);
    carrier += hz / sampleRate;
    const double v = std::sin(2 * M_PI * carrier + index * std::sin(2 * M_PI * modulator)) * std::exp(-t * 1.1 / ring) +
                     0.2 * std::sin(4 * M_PI * carrier) * std::exp(-t * 2.5 / ring);
    // A squared sine rises smoothly and is at one half midway through the attack. An attack of 0
    // skips the division and starts at full level.
    const double rise = t < attack ? std::pow(std::sin(M_PI / 2 * t / attack), 2) : 1.0;  // a soft strike
    place(mix, mix.lead, span.first + n, v * rise * velocity * 0.35, at, 0.4, 0.3);
  }
}

void addStab(Mix& mix, double time, const std::vector<int>& notes, double velocity) {
  const Span span = spanOf(mix, time, 1.2);
  const double detune[4] = {cents(-12), cents(-4), cents(4), cents(12)};
  const double pans[4] = {-0.8, -0.3, 0.3, 0.8};
  const double level = velocity / std::sqrt(double(notes.size()));
  // Each note has its own filters and goes straight into the buses; with no notes nothing is
  // added.
  for (size_t k = 0; k < notes.size(); k++) {
    Saw saws[4] = {{0.1}, {0.4}, {0.6}, {0.9}};
    double dts[4], gl[4], gr[4];
    for (int v = 0; v < 4; v++) {
      dts[v] = noteHz(notes[k]) * detune[v] / sampleRate;
      panGains(pans[v], gl[v], gr[v]);
    }
    Svf lowLeft, lowRight;
    for (size_t n = 0; n < span.count; n++) {
      const double t = double(n) / sampleRate;
      if (n % 16 == 0) {
        tuneSvf(lowLeft, 700 + 5000 * std::exp(-t * 8), 1.2);
        tuneSvf(lowRight, 720 + 5100 * std::exp(-t * 8), 1.2);
      }
      double l = 0, r = 0;
      for (int v = 0; v < 4; v++) {
        const double s = nextSaw(saws[v], dts[v]);
        l += s * gl[v];
        r += s * gr[v];
      }
      const double amp = std::exp(-t * 4) * std::min(1.0, t * 300) * level * 0.22;
      l = runSvf(lowLeft, l).low * amp;
      r = runSvf(lowRight, r).low * amp;
      add(mix.lead, span.first + n, l, r);
      add(mix.reverbSend, span.first + n, l * 0.35, r * 0.35);
    }
  }
}

// ---- effects ----------------------------------------------------------------------

namespace {

// Side-chain: the pumped bus dips on every kick and swells back.
void duckOnKicks(Mix& mix) {
  // A sorted copy, because sounds can be added in any order while the loop below walks forward
  // through the kicks once.
  std::vector<double> kicks = mix.kickTimes;
  std::sort(kicks.begin(), kicks.end());
  size_t next = 0;
  // Far enough before the start that its dip has died away, so the bus begins at full gain.
  double lastKick = -10;
  for (size_t i = 0; i < mix.length; i++) {
    const double t = double(i) / sampleRate;
    while (next < kicks.size() && kicks[next] <= t) lastKick = kicks[next++];
    const double since = t - lastKick;
    // The dip grows to 1 in 5 ms and then fades with a time constant of 120 ms. The gain is thus
    // lowest at 0.45, and back to about 0.8 after 125 ms.
    const double dip = since < 0.005 ? since / 0.005 : std::exp(-(since - 0.005) / 0.12);
    const float gain = float(1 - 0.55 * dip);
    mix.pumped.left[i] *= gain;
    mix.pumped.right[i] *= gain;
  }
}

struct Comb {
  std::vector<float> buffer;
  size_t position = 0;
  float store = 0;
};

struct Allpass {
  std::vector<float> buffer;
  size_t position = 0;
};

float runComb(Comb& c, float in, float feedback, float damp) {
  const float out = c.buffer[c.position];
  // A one-pole low-pass inside the feedback loop: each pass loses more treble than bass, as in a
  // real room. Higher damp means a darker tail.
  c.store = out * (1 - damp) + c.store * damp;
  // The old sample was read above before this overwrites it, so the delay equals the buffer size,
  // which must not be zero.
  c.buffer[c.position] = in + c.store * feedback;
  if (++c.position == c.buffer.size()) c.position = 0;
  return out;
}

float runAllpass(Allpass& a, float in) {
  const float delayed = a.buffer[a.position];
  const float out = delayed - in;
  a.buffer[a.position] = in + delayed * 0.5f;
  if (++a.position == a.buffer.size()) a.position = 0;
  return out;
}

// A room: eight damped feedback combs in parallel, four all-passes in series,
// per side, the right side's delays a little longer for width.
void runReverb(const Bus& send, Bus& out) {
  // Lengths in samples that do not line up, so the echoes blend and do not pile up into a pitch.
  // They do not follow the sample rate, so changing that changes the size of the room.
  const int combLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  const int allpassLengths[4] = {556, 441, 341, 225};
  const int spread = 23;
  Comb combs[2][8];
  Allpass allpasses[2][4];
  for (int side = 0; side < 2; side++) {
    for (int k = 0; k < 8; k++) combs[side][k].buffer.assign(size_t(combLengths[k] + side * spread), 0.0f);
    for (int k = 0; k < 4; k++) allpasses[side][k].buffer.assign(size_t(allpassLengths[k] + side * spread), 0.0f);
  }
  const size_t length = send.left.size();
  // The output is cleared before the send is read, so the two must be different buses.
  out.left.assign(length, 0.0f);
  out.right.assign(length, 0.0f);
  for (size_t i = 0; i < length; i++) {
    // Both sides are fed the same mono sum. The small factor offsets the build-up in the combs,
    // where a steady input would grow by 8 / (1 - 0.85), about 53 times.
    const float in = (send.left[i] + send.right[i]) * 0.03f;
    for (int side = 0; side < 2; side++) {
      float sum = 0;
      for (Comb& c : combs[side]) sum += runComb(c, in, 0.85f, 0.3f);
      for (Allpass& a : allpasses[side]) sum = runAllpass(a, sum);
      (side == 0 ? out.left : out.right)[i] = sum;
    }
  }
}

// Ping-pong echo: left feeds right feeds left, a little darker each time.
void runDelay(const Bus& send, double seconds, Bus& out) {
  const size_t length = send.left.size();
  // The loop time in samples; it must be at least 1, since the index below is taken modulo this
  // value.
  const size_t span = size_t(std::lround(seconds * sampleRate));
  std::vector<float> left(span, 0.0f), right(span, 0.0f);
  out.left.assign(length, 0.0f);
  out.right.assign(length, 0.0f);
  float dampLeft = 0, dampRight = 0;
  for (size_t i = 0; i < length; i++) {
    const size_t p = i % span;
    const float l = left[p], r = right[p];
    out.left[i] = l;
    out.right[i] = r;
    // Each side's feedback is a smoothed copy of the other side, which is what makes the echo
    // cross over and lose treble.
    dampLeft += 0.35f * (r - dampLeft);
    dampRight += 0.35f * (l - dampRight);
    // Only the left line takes input, as a mono sum. With 0.5 s, a sound returns left at 0.5 s,
    // right at 1 s with at most 0.42 of its level, and left again at 1.5 s with at most 0.18.
    left[p] = (send.left[i] + send.right[i]) * 0.5f + dampLeft * 0.42f;
    right[p] = dampRight * 0.42f;
  }
}

// Before each hush time the drums and the pumped bus fall to a quarter over
// 60 ms (smoothly) and are back at full at the time itself.
void hushBeforeHits(Mix& mix) {
  const double lead = 0.06;
  for (double time : mix.hushTimes) {
    // A hush within the first 60 ms begins at sample 0, and its curve is squeezed into the time
    // there is. For a time at or before 0 the loop does not run, so the division below never meets
    // a zero length.
    const long first = std::max(0L, std::lround((time - lead) * sampleRate)), end = std::lround(time * sampleRate);
    for (long i = first; i < end && size_t(i) < mix.length; i++) {
      const double x = double(i - first) / double(end - first);
      // The gain is down at 0.25 after 20 ms and stays there up to the last sample before the
      // time. Hushes that overlap multiply, so two together reach a sixteenth.
      const float gain = float(1 - 0.75 * std::sin(M_PI / 2 * std::min(1.0, x * 3)));  // down in the first third
      for (Bus* bus : {&mix.drums, &mix.pumped}) {
        bus->left[size_t(i)] *= gain;
        bus->right[size_t(i)] *= gain;
      }
    }
  }
}

}  // namespace

// The hush and the ducking change the buses in place and so must come before the sum. The sends
// are left alone, so reverb and echo tails ring on through both, and so does the lead bus.
void mixDown(Mix& mix, double delaySeconds, Bus& out) {
  hushBeforeHits(mix);
  duckOnKicks(mix);
  Bus reverb, delay;
  runReverb(mix.reverbSend, reverb);
  runDelay(mix.delaySend, delaySeconds, delay);
  out.left.assign(mix.length, 0.0f);
  out.right.assign(mix.length, 0.0f);
  Svf highLeft, highRight, lowLeft, lowRight;  // rumble below hearing and hiss above 16 kHz go
  tuneSvf(highLeft, 28, 0.7);
  tuneSvf(highRight, 28, 0.7);
  tuneSvf(lowLeft, 16000, 0.7);
  tuneSvf(lowRight, 16000, 0.7);
  for (size_t i = 0; i < mix.length; i++) {
    const double l = mix.drums.left[i] + mix.pumped.left[i] + mix.lead.left[i] + reverb.left[i] + delay.left[i] * 0.8;
    const double r =
        mix.drums.right[i] + mix.pumped.right[i] + mix.lead.right[i] + reverb.right[i] + delay.right[i] * 0.8;
    // The filters carry state from one sample to the next, so each side needs its own pair and the
    // samples must be taken in order.
    out.left[i] = float(runSvf(lowLeft, runSvf(highLeft, l).high).low);
    out.right[i] = float(runSvf(lowRight, runSvf(highRight, r).high).low);
  }
  // The buses are emptied but mix.length stays, so a Mix can be mixed down once and needs initMix
  // before anything is added again.
  for (Bus* bus : {&mix.drums, &mix.pumped, &mix.lead, &mix.reverbSend, &mix.delaySend}) {
    bus->left = {};
    bus->right = {};
  }
}

// Filters the finished bus in place from start onwards and leaves earlier samples as they are.
// After rampEnd the cutoff stays at toHz to the end of the bus. rampEnd must be later than start,
// and both frequencies above zero.
void lowPassFrom(Bus& bus, double start, double rampEnd, double fromHz, double toHz) {
  Svf filters[2][2];  // two in series per side: 24 dB an octave
  const size_t first = size_t(std::max(0.0, start) * sampleRate);
  for (size_t i = first; i < bus.left.size(); i++) {
    // Counted from first and not from 0, so the filters are tuned on the very first sample they
    // process.
    if ((i - first) % 32 == 0) {
      const double t = double(i) / sampleRate;
      const double x = std::clamp((t - start) / (rampEnd - start), 0.0, 1.0);
      // The smooth curve starts and ends the sweep gently, and the power makes it even in pitch:
      // from 8000 to 500 Hz it passes 2000 Hz at the midpoint.
      const double cutoff = fromHz * std::pow(toHz / fromHz, x * x * (3 - 2 * x));
      for (auto& side : filters)
        for (Svf& f : side) tuneSvf(f, cutoff, 0.7071);
    }
    bus.left[i] = float(runSvf(filters[0][1], runSvf(filters[0][0], bus.left[i]).low).low);
    bus.right[i] = float(runSvf(filters[1][1], runSvf(filters[1][0], bus.right[i]).low).low);
  }
}
