// synth: a small offline synthesiser. Every instrument adds one note (or one
// hit) into the buses of a Mix at an absolute time in seconds; the effects
// then run over whole buses. Everything is deterministic: noise comes from
// fixed-seed generators and no state is shared between notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int sampleRate = 44100;

// One stereo signal, planar.
struct Bus {
  std::vector<float> left, right;
};

// Where the instruments play into. The "pumped" bus is ducked by the kick.
struct Mix {
  size_t length;       // samples per bus
  Bus drums;           // kick, claps, hats, hits
  Bus pumped;          // bass, pads, plucks
  Bus lead;            // melody, bells, stabs
  Bus reverbSend;      // fed by every instrument's send, played back through the reverb
  Bus delaySend;       // played back through the ping-pong delay
  std::vector<double> kickTimes;  // for the side-chain ducking
  std::vector<double> hushTimes;  // hits that the drums and the pumped bus draw back for (see addHush)
};

void initMix(Mix& mix, double seconds);

// Pitch of a MIDI note number in Hz (A4 = 69 = 440 Hz).
double noteHz(double midi);

// ---- drums and hits ------------------------------------------------------------
// A kick's tone: a sine falling from baseHz + sweepHz to baseHz, its body's
// decay, the click of noise at its start and how hard it is driven.
struct KickTone {
  double baseHz, sweepHz, sweepRate, decay, click, drive;
};
constexpr KickTone roundKick{44, 125, 30, 5.5, 0.35, 1.7};   // the first half's
constexpr KickTone hardKick{53, 150, 42, 7.0, 0.25, 2.2};    // tighter and higher: the return's
constexpr KickTone softKick{40, 90, 24, 6.0, 0.0, 1.4};      // no click: under the closing
void addKick(Mix& mix, double time, double velocity, const KickTone& tone = roundKick);
void addClap(Mix& mix, double time, double velocity);
void addHat(Mix& mix, double time, double velocity, bool open);
void addCrash(Mix& mix, double time, double velocity);
void addBoom(Mix& mix, double time, double velocity);
void addSnareRoll(Mix& mix, double start, double end, double velocity);

// The drums and the pumped bus draw back over the 60 ms before `time`, so a
// hit there lands out of a breath and its onset stands clear.
void addHush(Mix& mix, double time);

// ---- noises and sweeps -----------------------------------------------------------
// White noise that falls off over `duration` like the picture's noise bursts.
void addNoiseBurst(Mix& mix, double time, double duration, double velocity);
// Filtered noise rising from start to end (a build-up), cut at end.
void addRiser(Mix& mix, double start, double end, double velocity);
// A swell of air that peaks at `time` (into a cut).
void addWhoosh(Mix& mix, double time, double length, double velocity);
// A quiet bed of filtered noise, fading in and out.
void addWind(Mix& mix, double start, double end, double velocity);

// ---- pitched --------------------------------------------------------------------
void addBass(Mix& mix, double time, double duration, int midi, double velocity);
void addSubBass(Mix& mix, double time, double duration, int midi, double velocity);
// A chord of detuned saws; `brightness` 0..1 opens the filter.
void addPad(Mix& mix, double time, double duration, const std::vector<int>& notes, double velocity,
            double brightness, double attack, double release);
void addPluck(Mix& mix, double time, double duration, int midi, double velocity, double pan);
void addLead(Mix& mix, double time, double duration, int midi, double velocity);
// `ratio` sets the bell's overtones: the default 3.5 is a struck metal, a
// whole number keeps them on the note's harmonics (in key with a held chord).
// `attack` softens the strike (seconds to full level); `ring` stretches the decay.
void addBell(Mix& mix, double time, int midi, double velocity, double pan, double ratio = 3.5,
             double attack = 0.002, double ring = 1.0);
// A bright, reedy pulse wave: the return's melody.
void addPulseLead(Mix& mix, double time, double duration, int midi, double velocity, double pan);
void addStab(Mix& mix, double time, const std::vector<int>& notes, double velocity);

// ---- effects and the final sum ------------------------------------------------------
// Sums the buses into `out` (planar, mix.length each): ducks the pumped bus
// on every kick, runs the sends through reverb and delay (delay time in
// seconds) and removes sub-sonic rumble. The buses are consumed.
void mixDown(Mix& mix, double delaySeconds, Bus& out);

// Low-passes `bus` from `start` seconds on (24 dB an octave), the cutoff
// gliding from fromHz to toHz by rampEnd.
void lowPassFrom(Bus& bus, double start, double rampEnd, double fromHz, double toHz);

// ---- the score (score.cpp) ----------------------------------------------------------
constexpr double musicSeconds = 180.0;      // the show ends at 174 s; silence after it, so it ends by time
constexpr double fadeStartSeconds = 168.0;  // the closing chord dies away from here...
constexpr double silenceSeconds = 174.0;    // ...to nothing at the show's end, so it is the music's end
constexpr double echoSeconds = 0.375;   // a dotted eighth at 120 beats per minute

// Plays the whole piece into `mix` (made by initMix for musicSeconds).
void playShowScore(Mix& mix);

// Darkens the closing and fades the mixed piece out from fadeStartSeconds to
// silence at silenceSeconds (reverb and echo tails included).
void fadeToShowEnd(Bus& mixed);
