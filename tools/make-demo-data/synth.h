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
};

void initMix(Mix& mix, double seconds);

// Pitch of a MIDI note number in Hz (A4 = 69 = 440 Hz).
double noteHz(double midi);

// ---- drums and hits ------------------------------------------------------------
void addKick(Mix& mix, double time, double velocity);
void addClap(Mix& mix, double time, double velocity);
void addHat(Mix& mix, double time, double velocity, bool open);
void addCrash(Mix& mix, double time, double velocity);
void addBoom(Mix& mix, double time, double velocity);
void addSnareRoll(Mix& mix, double start, double end, double velocity);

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
void addBell(Mix& mix, double time, int midi, double velocity, double pan, double ratio = 3.5);
void addStab(Mix& mix, double time, const std::vector<int>& notes, double velocity);

// ---- effects and the final sum ------------------------------------------------------
// Sums the buses into `out` (planar, mix.length each): ducks the pumped bus
// on every kick, runs the sends through reverb and delay (delay time in
// seconds) and removes sub-sonic rumble. The buses are consumed.
void mixDown(Mix& mix, double delaySeconds, Bus& out);

// ---- the score (score.cpp) ----------------------------------------------------------
constexpr double musicSeconds = 180.0;      // the show ends at 174 s; silence after it, so it ends by time
constexpr double fadeStartSeconds = 168.0;  // the closing chord fades from here...
constexpr double silenceSeconds = 173.4;    // ...to nothing, so the show's end is the music's end
constexpr double echoSeconds = 0.375;   // a dotted eighth at 120 beats per minute

// Plays the whole piece into `mix` (made by initMix for musicSeconds).
void playShowScore(Mix& mix);

// Fades the mixed piece out from fadeStartSeconds to silence at silenceSeconds
// (reverb and echo tails included).
void fadeToShowEnd(Bus& mixed);
