// score: the show's music, in D minor at 120 beats per minute (a beat is
// 0.5 s, a bar 2 s), laid against the show's timeline so that every visual
// event falls on a musical one:
//
//   0 - 27.5 s   intro: pads and bells under the three slides (3, 11.5, 20 s),
//                plucks from the second slide, a build from 23.5 s, then a
//                half-second hush while the screen is black
//   28 s         the drop, as the video backdrop appears: full groove
//   44 s         the lead melody enters
//   65.33, 76.88 crashes and noise sweeps with the picture's noise bursts
//   84 - 110 s   breakdown under the flythrough: pads, bells at each caption,
//                air at each cut, a slow melody, a build into...
//   110 s        the return: full groove and melody again
//   137 - 146 s  four chord stabs, one per countdown picture, every 3 s
//   148 - 156 s  the last run, ending on a hit as the backdrop goes
//   156 - 180 s  outro: a dark pad, a soft boom and bell for each closing
//                picture (from 161.5 s), a D major chord that rings out
#include "synth.h"

#include <cmath>

namespace {

constexpr double beat = 0.5;

// Moments of the show, in seconds of demo time.
constexpr double slideTimes[3] = {3.0, 11.5, 20.0};
constexpr double dropTime = 28.0;
constexpr double melodyTime = 44.0;
constexpr double noiseBurstTimes[2] = {65.33, 76.882};
constexpr double noiseBurstSeconds = 1.98;
constexpr double breakdownTime = 84.0;
constexpr double returnTime = 110.0;
constexpr double countdownTimes[4] = {137.0, 140.0, 143.0, 146.0};
constexpr double lastRunTime = 148.0;
constexpr double backdropEndTime = 156.0;
constexpr double flickerTimes[5] = {161.519, 162.819, 164.398, 165.977, 167.301};
constexpr double lastChordEnd = 174.0;

struct Chord {
  int bass;               // MIDI note of the bass line
  std::vector<int> pad;   // MIDI notes of the pad voicing
};

const Chord dMinor{38, {57, 62, 65, 69, 72}};
const Chord bFlatMajor{34, {58, 62, 65, 69}};
const Chord fMajor{41, {57, 60, 65, 69}};
const Chord cMajor{36, {55, 60, 64, 67}};
const Chord gMinor{43, {55, 58, 62, 65}};
const Chord aMajor{45, {57, 61, 64, 69}};
const Chord dMajor{38, {50, 57, 62, 66, 69, 74}};

// The groove's cycle: four chords of two bars each, 16 s in all.
const Chord* const cycle[4] = {&dMinor, &bFlatMajor, &fMajor, &cMajor};
constexpr double chordSeconds = 4.0;

struct Note {
  double beat;    // from the phrase's start
  double length;  // in beats
  int midi;
};

// The melody: eight bars over one cycle, and an answer.
const std::vector<Note> phraseA = {
    {0, 1.5, 69},  {1.5, 0.5, 72}, {2, 1, 74},    {3, 0.5, 76},  {3.5, 0.5, 77}, {4, 1, 76},    {5, 1, 74},
    {6, 1, 72},    {7, 1, 69},     {8, 1.5, 74},  {9.5, 0.5, 77}, {10, 1, 77},   {11, 0.5, 76}, {11.5, 0.5, 74},
    {12, 2, 74},   {14, 1, 72},    {15, 1, 70},   {16, 1.5, 72}, {17.5, 0.5, 69}, {18, 1, 72},   {19, 1, 77},
    {20, 1, 76},   {21, 1, 72},    {22, 2, 69},   {24, 1, 67},   {25, 1, 72},    {26, 1.5, 76}, {27.5, 0.5, 74},
    {28, 1, 72},   {29, 1, 76},    {30, 2, 79},
};
const std::vector<Note> phraseB = {
    {0, 1, 74},   {1, 1, 77},   {2, 1, 81},    {3, 1, 79},   {4, 1.5, 77},  {5.5, 0.5, 76}, {6, 2, 74},
    {8, 1, 74},   {9, 1, 77},   {10, 1, 82},   {11, 1, 81},  {12, 1.5, 77}, {13.5, 0.5, 74}, {14, 2, 77},
    {16, 1, 77},  {17, 1, 76},  {18, 1, 77},   {19, 1, 81},  {20, 2, 84},   {22, 1, 81},    {23, 1, 77},
    {24, 1.5, 79}, {25.5, 0.5, 76}, {26, 2, 72}, {28, 1, 76}, {29, 1, 79},  {30, 2, 76},
};
// The breakdown's slow line over D minor, B flat, G minor and A (six seconds each).
const std::vector<Note> breakdownLine = {
    {0, 3, 69},  {3, 3, 74},  {6, 4, 72},  {10, 2, 69}, {12, 3, 70}, {15, 3, 74}, {18, 4, 77}, {22, 2, 74},
    {24, 3, 70}, {27, 3, 74}, {30, 4, 79}, {34, 2, 77}, {36, 4, 76}, {40, 4, 73}, {44, 4, 76},
};

// Order in which the plucks run through a chord, per sixteenth of a bar.
const int arpeggio[16] = {0, 2, 1, 3, 2, 0, 3, 1, 0, 2, 1, 3, 2, 3, 1, 2};

const Chord& chordOfCycle(double time, double cycleStart) {
  const int index = int(std::floor((time - cycleStart + 1e-6) / chordSeconds));
  return *cycle[((index % 4) + 4) % 4];
}

void playPhrase(Mix& mix, double start, const std::vector<Note>& phrase, int transpose, double velocity,
                double untilBeat = 1e9) {
  for (const Note& n : phrase)
    if (n.beat < untilBeat) addLead(mix, start + n.beat * beat, n.length * beat * 0.92, n.midi + transpose, velocity);
}

// What a stretch of groove plays.
struct Groove {
  bool kick, clap, hats, openHats, bass, arp;
  double padBrightness;  // 0 for no pads
};

// Plays the groove from start to end over the chord cycle that began at cycleStart.
void playGroove(Mix& mix, double start, double end, double cycleStart, const Groove& g) {
  for (double t = start; t < end - 1e-6; t += beat) {
    const int beatInBar = int(std::lround((t - cycleStart) / beat)) % 4;
    const Chord& chord = chordOfCycle(t, cycleStart);
    if (g.kick) addKick(mix, t, 1.0);
    if (g.clap && (beatInBar == 1 || beatInBar == 3)) addClap(mix, t, 0.55);
    if (g.hats) {
      addHat(mix, t + beat / 2, g.openHats ? 0.3 : 0.32, g.openHats);
      addHat(mix, t + beat / 4, 0.12, false);
      addHat(mix, t + 3 * beat / 4, 0.14, false);
    }
    if (g.bass) {
      addBass(mix, t + beat / 2, beat * 0.42, chord.bass, 0.55);
      if (beatInBar == 1 || beatInBar == 3) addBass(mix, t + 3 * beat / 4, beat * 0.2, chord.bass + 12, 0.4);
    }
    if (g.arp) {
      for (int s = 0; s < 4; s++) {
        const int step = (beatInBar * 4 + s) % 16;
        const int note = chord.pad[size_t(arpeggio[step]) % chord.pad.size()] + 12;
        addPluck(mix, t + s * beat / 4, beat / 4 * 0.8, note, s == 0 ? 0.42 : 0.3, step % 2 ? 0.45 : -0.45);
      }
    }
  }
  if (g.padBrightness > 0) {  // one pad per chord, cut at the stretch's edges
    for (double t = start; t < end - 1e-6;) {
      const double chordEnd = cycleStart + (std::floor((t - cycleStart + 1e-6) / chordSeconds) + 1) * chordSeconds;
      const double until = std::min(chordEnd, end);
      addPad(mix, t, until - t, chordOfCycle(t, cycleStart).pad, 0.55, g.padBrightness, 0.04, 0.35);
      t = until;
    }
  }
}

// A big moment: cymbal, a deep boom and the chord as a stab.
void addHit(Mix& mix, double time, const Chord& chord, double velocity) {
  addCrash(mix, time, velocity);
  addBoom(mix, time, velocity * 0.8);
  addStab(mix, time, chord.pad, velocity);
}

// ---- sections ------------------------------------------------------------------

void playIntro(Mix& mix) {
  addPad(mix, 0.8, slideTimes[1] - 0.8, {50, 57, 60, 64, 65}, 0.5, 0.12, 2.5, 1.8);
  addPad(mix, slideTimes[1], slideTimes[2] - slideTimes[1], {58, 62, 65, 69, 72}, 0.5, 0.18, 1.5, 1.5);
  addPad(mix, slideTimes[2], 4.5, gMinor.pad, 0.55, 0.28, 1.0, 1.0);
  addPad(mix, 24.5, 1.5, {57, 62, 64, 69}, 0.6, 0.4, 0.3, 0.2);
  addPad(mix, 26.0, 1.5, aMajor.pad, 0.62, 0.5, 0.05, 0.25);

  // A bell as each slide starts to show, and a pair as it stands at full light.
  const int bells[3][3] = {{74, 81, 77}, {77, 81, 74}, {81, 86, 77}};
  for (int s = 0; s < 3; s++) {
    addBell(mix, slideTimes[s], bells[s][0], 0.6, -0.3);
    addBell(mix, slideTimes[s] + 3.0, bells[s][1], 0.45, 0.35);
    addBell(mix, slideTimes[s] + 3.0, bells[s][2], 0.35, -0.35);
  }

  // Plucks under the second and third slides: eighths, then sixteenths.
  for (double t = slideTimes[1]; t < 27.4; t += beat / 4) {
    const bool sixteenths = t >= slideTimes[2];
    const int step = int(std::lround((t - slideTimes[1]) / (beat / 4)));
    if (!sixteenths && step % 2) continue;
    const std::vector<int>& chord = t < slideTimes[2] ? bFlatMajor.pad : t < 24.5 ? gMinor.pad : aMajor.pad;
    const double rise = (t - slideTimes[1]) / (27.5 - slideTimes[1]);
    addPluck(mix, t, beat / 4 * 0.8, chord[size_t(arpeggio[step % 16]) % chord.size()] + 12, 0.15 + 0.2 * rise,
             step % 2 ? 0.5 : -0.5);
  }
  addSubBass(mix, slideTimes[2], 4.5, gMinor.bass, 0.14);
  addSubBass(mix, 24.5, 3.0, aMajor.bass, 0.16);
  for (double t = slideTimes[2]; t < 27.4; t += beat) addHat(mix, t + beat / 2, 0.16, false);
  for (double t = 24.5; t < 27.4; t += beat) addKick(mix, t, 0.3 + 0.15 * (t - 24.5));
  addRiser(mix, 23.5, 27.5, 0.3);
  addWhoosh(mix, dropTime, 0.5, 0.4);
}

void playFirstHalf(Mix& mix) {
  addHit(mix, dropTime, dMinor, 0.9);
  const Groove full{true, true, true, false, true, true, 0.45};
  const Groove fuller{true, true, true, true, true, true, 0.55};
  playGroove(mix, dropTime, melodyTime, dropTime, full);
  addCrash(mix, melodyTime, 0.6);
  playGroove(mix, melodyTime, 82.0, dropTime, fuller);
  playPhrase(mix, melodyTime, phraseA, 0, 0.8);
  playPhrase(mix, 60.0, phraseB, 0, 0.8);
  playPhrase(mix, 76.0, phraseA, 0, 0.75, 12);
  for (double burst : noiseBurstTimes) {
    addNoiseBurst(mix, burst, noiseBurstSeconds, 0.7);
    addCrash(mix, burst, 0.9);
    addBoom(mix, burst, 0.6);
  }
  // Winding down into the flythrough: the drums stop, the chord holds.
  playGroove(mix, 82.0, breakdownTime, dropTime, {false, false, false, false, true, false, 0.35});
  addWhoosh(mix, breakdownTime, 1.8, 0.35);
}

void playBreakdown(Mix& mix) {
  const Chord* chords[4] = {&dMinor, &bFlatMajor, &gMinor, &aMajor};
  for (int i = 0; i < 4; i++) {
    const double t = breakdownTime + 6.0 * i;
    addPad(mix, t, 6.0, chords[i]->pad, 0.42, 0.3, 1.0, 2.0);
    addSubBass(mix, t, 5.6, chords[i]->bass, 0.15);
    for (int s = 0; s < 12; s++) {  // slow plucks in eighths, echoing
      const int note = chords[i]->pad[size_t(arpeggio[s]) % chords[i]->pad.size()] + 12;
      addPluck(mix, t + s * beat, beat * 0.8, note, 0.22, s % 2 ? 0.6 : -0.6);
    }
  }
  playPhrase(mix, breakdownTime, breakdownLine, 0, 0.55);
  // A bell as each caption stands clearest, air at each camera cut.
  const int captionBells[7] = {81, 86, 77, 82, 79, 81, 85};
  for (int c = 0; c < 7; c++) addBell(mix, 86.0 + 3.0 * c, captionBells[c], 0.6, c % 2 ? 0.4 : -0.4);
  for (int cut = 1; cut <= 8; cut++) addWhoosh(mix, breakdownTime + 3.0 * cut, 0.8, 0.18);
  addRiser(mix, 104.0, returnTime, 0.45);
  addSnareRoll(mix, 108.0, 109.75, 0.55);
  addWhoosh(mix, returnTime, 0.5, 0.4);
}

void playSecondHalf(Mix& mix) {
  addHit(mix, returnTime, dMinor, 1.0);
  const Groove fuller{true, true, true, true, true, true, 0.55};
  playGroove(mix, returnTime, 136.0, returnTime, fuller);
  playPhrase(mix, returnTime, phraseA, 0, 0.8);
  playPhrase(mix, 126.0, phraseB, 0, 0.8, 20);

  // The countdown: the groove thins, a stab with each picture.
  playGroove(mix, 136.0, lastRunTime, returnTime, {true, true, true, false, true, false, 0.4});
  for (double t : countdownTimes) addHit(mix, t, chordOfCycle(t, returnTime), 0.85);
  addRiser(mix, 145.0, lastRunTime, 0.4);
  addSnareRoll(mix, 147.0, lastRunTime, 0.5);

  addHit(mix, lastRunTime, chordOfCycle(lastRunTime, returnTime), 1.0);
  playGroove(mix, lastRunTime, backdropEndTime, returnTime, fuller);
  playPhrase(mix, lastRunTime, phraseA, 12, 0.7, 16);
  addHit(mix, backdropEndTime, dMinor, 1.0);
}

void playOutro(Mix& mix) {
  addPad(mix, backdropEndTime, flickerTimes[0] - backdropEndTime, dMinor.pad, 0.45, 0.1, 0.5, 1.5);
  addSubBass(mix, backdropEndTime, flickerTimes[0] - backdropEndTime, dMinor.bass, 0.13);
  addWind(mix, backdropEndTime, flickerTimes[0] + 1.0, 0.35);
  const int bells[5] = {74, 77, 81, 79, 86};
  for (int i = 0; i < 5; i++) {
    addBoom(mix, flickerTimes[i], 0.45);
    addBell(mix, flickerTimes[i], bells[i], 0.7, i % 2 ? 0.35 : -0.35);
  }
  addPad(mix, flickerTimes[0], lastChordEnd - flickerTimes[0], dMajor.pad, 0.5, 0.22, 1.5, 5.5);
  addSubBass(mix, flickerTimes[0], lastChordEnd - 2 - flickerTimes[0], dMajor.bass, 0.13);
  addBell(mix, flickerTimes[4], 81, 0.35, 0.3);
  addBell(mix, flickerTimes[4], 90, 0.25, -0.3);
}

}  // namespace

void playShowScore(Mix& mix) {
  playIntro(mix);
  playFirstHalf(mix);
  playBreakdown(mix);
  playSecondHalf(mix);
  playOutro(mix);
}
