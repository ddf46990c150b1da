// score: the show's music, in D minor at 120 beats per minute (a beat is
// 0.5 s, a bar 2 s), laid against the show's timeline so that every picture
// change has its sound and every sound change its picture:
//
//   0 - 27.5 s   intro: a low drone in the black, a swell into each of the
//                three slides (3, 11.5, 20 s) and a bell as each appears,
//                pads, then plucks, a heartbeat and hats layer by layer, a
//                build from 23.5 s, then a half-second hush while the screen is black
//   28 - 84 s    the groove under the backdrop (D minor, B flat, F, C), a new
//                layer or part with every change of the backdrop's scene (28,
//                36, 44, 52, 60 s), crashes and noise sweeps with the
//                picture's noise bursts (65.33, 76.88 s), then a roll into...
//   84 - 107 s   the breakdown under the flythrough: pads, slow plucks and
//                melody, a bell and a soft boom at every camera cut
//   107 - 110 s  the black after the flythrough: a roll and a riser over a
//                held dominant, into...
//   110 - 137 s  the return, new material: a harder kick, a galloping bass, a
//                new chord cycle (G minor, E flat, B flat, A) and a new tune
//                on a reedy lead; cross-rhythm plucks from 118 s, a half-time
//                bridge with long notes from 126 s
//   137 - 148 s  the countdown: a stab and a new chord with each number (137,
//                140, 143, 146 s) over a tightening pedal; from "1" the
//                drums stop and a roll, a riser and a rising figure lead into...
//   148 - 156 s  the climax: the drop, twice the harmonic pace (D minor, G
//                minor, B flat, A), every layer at once and the tune doubled,
//                a crash on each bar, a hit as the backdrop goes
//   156 - 161.5  the black before the closing pictures: a held pedal swelling
//                from B flat to A, a heartbeat and a riser, resolving into...
//   161.5 s      D major with the first closing picture, a soft bell for each
//                of the others, the chord ringing on, darker and quieter, to
//                the show's end at 174 s
#include "synth.h"

#include "moments.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr double beat = 0.5;

constexpr double noiseSweepSeconds = 1.98;  // a little inside the picture's burst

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
  bool highArp;          // the plucks an octave higher
  bool bounce;           // the bass jumps an octave on every off-beat
};

// The pulse's accents over a bar: the downbeat strongest, the third beat
// next, and a quiet kick pushing into the bar every second bar.
constexpr double kickAccents[4] = {1.0, 0.8, 0.92, 0.82};

// Plays the groove from start to end over the chord cycle that began at cycleStart.
void playGroove(Mix& mix, double start, double end, double cycleStart, const Groove& g) {
  for (double t = start; t < end - 1e-6; t += beat) {
    const int beatInBar = int(std::lround((t - cycleStart) / beat)) % 4;
    const Chord& chord = chordOfCycle(t, cycleStart);
    if (g.kick) {
      addKick(mix, t, kickAccents[beatInBar]);
      const int bar = int(std::lround((t - cycleStart) / (4 * beat)));
      if (beatInBar == 3 && bar % 2) addKick(mix, t + 3 * beat / 4, 0.4);
    }
    if (g.clap && (beatInBar == 1 || beatInBar == 3)) addClap(mix, t, 0.55);
    if (g.hats) {
      addHat(mix, t + beat / 2, g.openHats ? 0.3 : 0.32, g.openHats);
      addHat(mix, t + beat / 4, 0.12, false);
      addHat(mix, t + 3 * beat / 4, 0.14, false);
    }
    if (g.bass) {
      addBass(mix, t + beat / 2, beat * 0.42, chord.bass + (g.bounce ? 12 : 0), 0.55);
      if (beatInBar == 1 || beatInBar == 3) addBass(mix, t + 3 * beat / 4, beat * 0.2, chord.bass + 12, 0.4);
    }
    if (g.arp) {
      for (int s = 0; s < 4; s++) {
        const int step = (beatInBar * 4 + s) % 16;
        const int note = chord.pad[size_t(arpeggio[step]) % chord.pad.size()] + (g.highArp ? 24 : 12);
        const double level = g.highArp ? 0.8 : 1.0;
        addPluck(mix, t + s * beat / 4, beat / 4 * 0.8, note, (s == 0 ? 0.42 : 0.3) * level, step % 2 ? 0.45 : -0.45);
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

// One stretch of the groove: it plays from its start to the next stretch's.
struct Stretch {
  double start;
  Groove groove;
  bool crash;  // a cymbal as it starts (with a change of the backdrop's scene)
};

void playStretches(Mix& mix, const Stretch* stretches, size_t count, double end, double cycleStart) {
  for (size_t i = 0; i < count; i++) {
    const double until = i + 1 < count ? stretches[i + 1].start : end;
    playGroove(mix, stretches[i].start, until, cycleStart, stretches[i].groove);
    if (stretches[i].crash) {
      addCrash(mix, stretches[i].start, 0.75);
      addBoom(mix, stretches[i].start, 0.5);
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

  // The black before and between the slides is never empty: a low D from
  // the start, a swell of air rising into each slide as it starts to show,
  // a heartbeat and a tick before the second, a soft roll before the third.
  addSubBass(mix, 0.2, slideTimes[1] - 0.2, dMinor.bass, 0.09);
  const double swells[3] = {2.6, 1.6, 1.6};
  for (int s = 0; s < 3; s++) addWhoosh(mix, slideTimes[s], swells[s], 0.3 + 0.1 * s);
  for (double t = 1.0; t < slideTimes[0] - 0.1; t += beat) addHat(mix, t, 0.05 + 0.03 * (t - 1.0), false);
  for (double t = slideTimes[1] - 1.5; t < slideTimes[1] - 0.1; t += beat)
    addKick(mix, t, 0.18 + 0.06 * (t - slideTimes[1] + 1.5), softKick);
  for (double t = slideTimes[1] - 1.0; t < slideTimes[1] - 0.1; t += beat / 2) addHat(mix, t, 0.08, false);
  addSnareRoll(mix, slideTimes[2] - 1.0, slideTimes[2], 0.18);
  addRiser(mix, slideTimes[1] - 2.5, slideTimes[1], 0.22);
  addRiser(mix, slideTimes[2] - 2.5, slideTimes[2], 0.28);
  for (double t = slideTimes[1]; t < slideTimes[2] - 0.1; t += 4 * beat) {  // a heartbeat under slide 2
    addKick(mix, t, 0.22, softKick);
    addKick(mix, t + 0.3, 0.14, softKick);
  }
}

// The backdrop's first stretch changes its scene at 36, 44, 52 and 60 s; the
// groove gains or changes a part with each, so no 16 s cycle repeats unchanged,
// and changes nothing where the picture does not (the noise bursts have
// their own hits).
const Stretch firstHalf[] = {
    {dropTime, {true, false, true, false, true, false, 0.4, false, false}, false},
    {firstStretchSceneTimes[0], {true, true, true, false, true, true, 0.45, false, false}, true},
    {firstStretchSceneTimes[1], {true, true, true, true, true, true, 0.55, false, false}, true},
    {firstStretchSceneTimes[2], {true, true, true, true, true, true, 0.6, true, false}, true},
    {firstStretchSceneTimes[3], {true, true, true, true, true, true, 0.55, false, true}, true},
};

void playFirstHalf(Mix& mix) {
  addHit(mix, dropTime, dMinor, 0.9);
  playStretches(mix, firstHalf, std::size(firstHalf), breakdownTime, dropTime);
  addSnareRoll(mix, firstStretchSceneTimes[0] - 1, firstStretchSceneTimes[0], 0.35);  // a fill into each new scene
  addSnareRoll(mix, firstStretchSceneTimes[3] - 1, firstStretchSceneTimes[3], 0.4);
  playPhrase(mix, firstStretchSceneTimes[1], phraseA, 0, 0.8);
  playPhrase(mix, firstStretchSceneTimes[3], phraseB, 0, 0.8);
  playPhrase(mix, 76.0, phraseA, 0, 0.75, 12);
  for (double burst : noiseBurstTimes) {
    addHush(mix, burst);  // the bursts fall between beats: the groove draws back for them
    addNoiseBurst(mix, burst, noiseSweepSeconds, 0.7);
    addHit(mix, burst, chordOfCycle(burst, dropTime), 1.0);
    addKick(mix, burst, 1.0);
  }
  // The groove runs to the cut and rolls into it while the backdrop darkens.
  addSnareRoll(mix, breakdownTime - 2, breakdownTime, 0.5);
  addRiser(mix, breakdownTime - 3, breakdownTime, 0.35);
}

void playBreakdown(Mix& mix) {
  addCrash(mix, breakdownTime, 0.7);
  addBoom(mix, breakdownTime, 0.8);
  addBell(mix, breakdownTime, 81, 0.5, 0.2);
  const Chord* chords[4] = {&dMinor, &bFlatMajor, &gMinor, &aMajor};
  for (int i = 0; i < 4; i++) {
    const double t = breakdownTime + 6.0 * i;
    const double length = i < 3 ? 6.0 : sceneBlackTime - t;
    addPad(mix, t, length, chords[i]->pad, 0.42, 0.3, i == 0 ? 0.05 : 1.0, 2.0);
    addSubBass(mix, t, length - 0.4, chords[i]->bass, 0.15);
    for (int s = 0; s < 12 && t + s * beat < sceneBlackTime - 0.1; s++) {  // slow plucks in eighths, echoing
      const int note = chords[i]->pad[size_t(arpeggio[s]) % chords[i]->pad.size()] + 12;
      addPluck(mix, t + s * beat, beat * 0.8, note, 0.22, s % 2 ? 0.6 : -0.6);
    }
  }
  playPhrase(mix, breakdownTime, breakdownLine, 0, 0.55, 44);
  // A bell and a soft thump at every camera cut, air rising into each.
  const int cutBells[8] = {86, 77, 82, 81, 79, 86, 85, 88};
  for (int c = 0; c < 8; c++) {
    addBell(mix, shotCutTimes[c], cutBells[c], 0.6, c % 2 ? 0.4 : -0.4);
    addKick(mix, shotCutTimes[c], 0.5);
    addBoom(mix, shotCutTimes[c], 0.3);
    addWhoosh(mix, shotCutTimes[c], 0.8, 0.12);
  }
  // The black from 107 s to 110 s: a held dominant, a roll and a riser.
  addBoom(mix, sceneBlackTime, 0.6);
  addCrash(mix, sceneBlackTime, 0.35);
  addPad(mix, sceneBlackTime, returnTime - sceneBlackTime, aMajor.pad, 0.45, 0.35, 0.05, 0.3);
  addSubBass(mix, sceneBlackTime, returnTime - sceneBlackTime - 0.2, aMajor.bass, 0.2);
  addRiser(mix, sceneBlackTime, returnTime, 0.55);
  addSnareRoll(mix, sceneBlackTime, returnTime, 0.6);
  addWhoosh(mix, returnTime, 0.5, 0.4);
}

// ---- the return, the countdown and the climax: new material -------------------

// The return's chords: four of two bars each, none of whose neighbours
// follow each other in the first half's cycle.
const Chord eFlatMajor{39, {58, 63, 67, 70, 75}};
const Chord* const returnCycle[4] = {&gMinor, &eFlatMajor, &bFlatMajor, &aMajor};
// The climax's: the same key at twice the pace, a bar each.
const Chord* const climaxCycle[4] = {&dMinor, &gMinor, &bFlatMajor, &aMajor};

const Chord& chordOf(const Chord* const* chords, double time, double cycleStart, double seconds) {
  const int index = int(std::floor((time - cycleStart + 1e-6) / seconds));
  return *chords[((index % 4) + 4) % 4];
}

// The return's tune: over G minor, E flat, B flat and A, syncopated.
const std::vector<Note> phraseC = {
    {0, 0.75, 74},  {0.75, 0.75, 77}, {1.5, 0.5, 79},  {2, 1, 81},     {3, 0.5, 79},   {3.5, 0.5, 77},
    {4, 1.5, 74},   {5.5, 0.5, 70},   {6, 2, 74},      {8, 0.75, 75},  {8.75, 0.75, 79}, {9.5, 0.5, 82},
    {10, 1.5, 84},  {11.5, 0.5, 82},  {12, 1, 79},     {13, 1, 75},    {14, 2, 79},    {16, 0.75, 77},
    {16.75, 0.75, 74}, {17.5, 0.5, 77}, {18, 1, 82},   {19, 1, 81},    {20, 1.5, 77},  {21.5, 0.5, 74},
    {22, 2, 70},    {24, 0.75, 73},   {24.75, 0.75, 76}, {25.5, 0.5, 79}, {26, 1, 81},  {27, 1, 79},
    {28, 1, 76},    {29, 1, 73},      {30, 2, 69},
};
// The bridge's long notes, half-time over G minor, E flat and B flat.
const std::vector<Note> phraseD = {
    {0, 3, 86}, {3, 1, 84}, {4, 2, 82}, {6, 2, 81}, {8, 3, 82}, {11, 1, 79}, {12, 4, 75},
    {16, 2, 77}, {18, 2, 81}, {20, 2, 82},
};
// The climax's tune, a bar a chord: D minor, G minor, B flat, A.
const std::vector<Note> phraseE = {
    {0, 1, 81},  {1, 0.5, 77},  {1.5, 0.5, 81},  {2, 1, 86},  {3, 1, 84},  {4, 1, 82},  {5, 0.5, 79},
    {5.5, 0.5, 82}, {6, 1, 86}, {7, 1, 84},      {8, 1, 86},  {9, 0.5, 82}, {9.5, 0.5, 86}, {10, 1, 89},
    {11, 1, 87}, {12, 1, 88},  {13, 0.5, 85},    {13.5, 0.5, 81}, {14, 2, 85},
};

void playPulsePhrase(Mix& mix, double start, const std::vector<Note>& phrase, int transpose, double velocity) {
  for (size_t i = 0; i < phrase.size(); i++) {
    const Note& n = phrase[i];
    addPulseLead(mix, start + n.beat * beat, n.length * beat * 0.9, n.midi + transpose, velocity, i % 2 ? 0.2 : -0.2);
  }
}

// What a stretch of the return's drive plays.
struct Drive {
  double level;          // the drums' strength
  bool halfTime;         // the clap on the third beat only, hats in eighths
  bool gallop;           // the bass on the second and third sixteenths (else a long note a bar)
  bool cells;            // plucks in cells of three sixteenths across the beat
  double padBrightness;
  bool offBeatStabs;     // the chord stabbed on every off-beat (the climax)
};

// The return's groove from start to end over `chords`, each `seconds` long from cycleStart.
void playDrive(Mix& mix, double start, double end, double cycleStart, const Chord* const* chords, double seconds,
               const Drive& d) {
  int cell = 0;
  for (double t = start; t < end - 1e-6; t += beat) {
    const int beatInBar = int(std::lround((t - cycleStart) / beat)) % 4;
    const int bar = int(std::lround((t - cycleStart) / (4 * beat)));
    const Chord& chord = chordOf(chords, t, cycleStart, seconds);
    addKick(mix, t, kickAccents[beatInBar] * d.level, hardKick);
    if (beatInBar == 3 && bar % 4 == 3) addKick(mix, t + beat / 2, 0.55 * d.level, hardKick);  // a double into the phrase
    const bool clap = d.halfTime ? beatInBar == 2 : beatInBar % 2 == 1;
    if (clap) addClap(mix, t, 0.6 * d.level);
    if (beatInBar == 3) addClap(mix, t + 3 * beat / 4, 0.16 * d.level);  // a ghost before the bar
    const double hatAccents[4] = {0.07, 0.2, 0.1, 0.15};
    for (int s = 0; s < 4; s++)
      if (!d.halfTime || s % 2 == 0) addHat(mix, t + s * beat / 4, hatAccents[s] * (s == 2 && bar % 2 ? 2.0 : 1.0), s == 2 && beatInBar == 3);
    if (d.gallop) {
      addBass(mix, t + beat / 4, beat * 0.2, chord.bass, 0.5);  // clear of the next beat: the kick stands out
      addBass(mix, t + beat / 2, beat * 0.3, chord.bass + 12, 0.46);
    } else if (beatInBar == 0) {
      addBass(mix, t + beat / 4, 3.5 * beat, chord.bass, 0.5);
    }
    if (d.cells)
      for (int s = 0; s < 4; s++, cell++) {
        const int note = chord.pad[size_t(cell % 3 + (cell / 3) % 2) % chord.pad.size()] + 12;
        addPluck(mix, t + s * beat / 4, beat / 4 * 0.7, note, cell % 3 == 0 ? 0.4 : 0.26, cell % 3 == 0 ? 0.5 : -0.3);
      }
    if (d.offBeatStabs) addStab(mix, t + beat / 2, chord.pad, 0.45);
  }
  if (d.padBrightness > 0)
    for (double t = start; t < end - 1e-6;) {
      const double chordEnd = cycleStart + (std::floor((t - cycleStart + 1e-6) / seconds) + 1) * seconds;
      const double until = std::min(chordEnd, end);
      addPad(mix, t, until - t, chordOf(chords, t, cycleStart, seconds).pad, 0.5, d.padBrightness, 0.05, 0.3);
      t = until;
    }
}

void playReturn(Mix& mix) {
  addHit(mix, returnTime, gMinor, 1.0);
  const double bridge = secondStretchSceneTimes[1];
  playDrive(mix, returnTime, secondStretchSceneTimes[0], returnTime, returnCycle, chordSeconds,
            {0.95, false, true, false, 0.45, false});
  playDrive(mix, secondStretchSceneTimes[0], bridge, returnTime, returnCycle, chordSeconds,
            {1.0, false, true, true, 0.55, false});
  playDrive(mix, bridge, countdownTimes[0], returnTime, returnCycle, chordSeconds, {0.85, true, false, true, 0.7, false});
  for (double scene : secondStretchSceneTimes) {
    addCrash(mix, scene, 0.75);
    addBoom(mix, scene, 0.5);
    addSnareRoll(mix, scene - 1, scene, 0.4);
  }
  playPulsePhrase(mix, returnTime, phraseC, 0, 0.9);
  playPulsePhrase(mix, secondStretchSceneTimes[0], phraseC, 12, 0.55);  // the tune again, an octave up and quieter
  playPhrase(mix, bridge, phraseD, 0, 0.75);
  const int answers[4] = {79, 75, 77, 81};  // bells answering the long notes
  for (int i = 0; i < 4; i++) addBell(mix, bridge + 2.5 + 2.5 * i, answers[i], 0.3, i % 2 ? 0.5 : -0.5);
}

// The countdown: a chord with each number over a pedal that tightens, and
// from "1" a lead-in of two seconds to the drop.
void playCountdown(Mix& mix) {
  const Chord* chords[4] = {&gMinor, &eFlatMajor, &bFlatMajor, &aMajor};
  const double breath = lastRunTime - beat / 4;  // the drop's breath of silence, see below
  for (int i = 0; i < 4; i++) {
    const double t = countdownTimes[i];
    const double until = i < 3 ? countdownTimes[i + 1] : lastRunTime;
    addHush(mix, t);
    addHit(mix, t, *chords[i], 0.8 + 0.07 * i);
    const double held = i < 3 ? until - t : breath - t;
    addPad(mix, t, held, chords[i]->pad, 0.45, 0.3 + 0.12 * i, 0.05, i < 3 ? 0.2 : 0.05);
    addSubBass(mix, t, held - 0.2, chords[i]->bass, 0.14);
    if (i == 3) break;
    for (double b = t; b < until - 1e-6; b += beat) {  // the pedal: eighths, then sixteenths for "2"
      // On the number itself the hit's boom carries the beat: a kick without a click, so the hit's onset is its own.
      addKick(mix, b, (0.7 + 0.1 * i) * kickAccents[int(std::lround((b - t) / beat)) % 4], b == t ? softKick : hardKick);
      addHat(mix, b + beat / 2, 0.18 + 0.04 * i, i == 2);
      const int steps = i < 2 ? 2 : 4;
      for (int s = 0; s < steps; s++)
        addBass(mix, b + s * beat / steps, beat / steps * 0.6, chords[i]->bass + (s % 2 ? 12 : 0), 0.38 + 0.05 * i);
    }
  }
  // From "1" the drums stop: a roll, a riser, the dominant opening up and a
  // rising figure, then a breath of silence (the last sixteenth) before the drop.
  const double one = countdownTimes[3];
  addSnareRoll(mix, one + beat, breath, 0.55);
  addRiser(mix, one, breath, 0.5);
  const int figure[8] = {57, 61, 64, 67, 69, 73, 76, 79};  // A, C sharp, E, G, climbing two octaves
  for (int i = 0; i < 8; i++) addPulseLead(mix, one + 1.0 + i * beat / 4, beat / 4 * 0.9, figure[i] + 12, 0.5 + 0.05 * i, 0);
}

void playClimax(Mix& mix) {
  addHit(mix, lastRunTime, dMinor, 1.1);
  playDrive(mix, lastRunTime, backdropEndTime, lastRunTime, climaxCycle, 2.0, {1.1, false, true, true, 0.85, false});
  for (double bar = lastRunTime + 2.0; bar < backdropEndTime - 1e-6; bar += 2.0) addCrash(mix, bar, 0.55);
  for (double t = lastRunTime; t < backdropEndTime - 1e-6; t += beat) addHat(mix, t + beat / 2, 0.3, true);
  playPhrase(mix, lastRunTime, phraseE, 0, 0.85);
  playPulsePhrase(mix, lastRunTime, phraseE, -12, 0.7);
  for (double t = lastRunTime; t < backdropEndTime - 1e-6; t += 2.0) {  // a wall of sound over it: a high pad
    const Chord& chord = chordOf(climaxCycle, t, lastRunTime, 2.0);
    std::vector<int> high;
    for (int note : chord.pad) high.push_back(note + 12);
    addPad(mix, t, 2.0, high, 0.5, 0.7, 0.02, 0.2);
  }
  addSnareRoll(mix, backdropEndTime - 1, backdropEndTime, 0.5);
  addHit(mix, backdropEndTime, dMinor, 1.0);
}

void playSecondHalf(Mix& mix) {
  playReturn(mix);
  playCountdown(mix);
  playClimax(mix);
}

void playOutro(Mix& mix) {
  // The black from 156 s: a D pedal under B flat, then A, swelling; a
  // heartbeat and a riser; everything resolves on the first closing picture.
  const double resolve = flickerTimes[0];
  addSubBass(mix, backdropEndTime, resolve - backdropEndTime - 0.1, dMinor.bass, 0.16);
  addPad(mix, backdropEndTime, 2.5, bFlatMajor.pad, 0.4, 0.15, 0.6, 0.6);
  addPad(mix, 158.5, resolve - 158.5, aMajor.pad, 0.55, 0.3, 2.5, 0.05);
  addWind(mix, backdropEndTime, resolve, 0.3);
  for (double t = 157.0; t < resolve - 0.4; t += beat) addKick(mix, t, 0.25 + 0.1 * (t - 157.0));
  addRiser(mix, 158.0, resolve, 0.5);
  addSnareRoll(mix, 160.0, resolve - 0.12, 0.45);

  addCrash(mix, resolve, 0.5);
  // The chord holds under the pictures and rings on to the show's end.
  addPad(mix, resolve, 171.5 - resolve, dMajor.pad, 0.55, 0.25, 0.02, showEndTime - 171.5);
  addSubBass(mix, resolve, 171.0 - resolve, dMajor.bass, 0.15);
  // Bells of the chord's own notes (D, F sharp, A), their overtones on the
  // notes' harmonics, so nothing outside D major sounds over the chord;
  // struck softly (a 12 ms rise, kicks without a click) so nothing clicks,
  // the last ones ringing long.
  const int bells[5] = {74, 78, 81, 78, 86};
  for (int i = 0; i < 5; i++) {
    addKick(mix, flickerTimes[i], 0.5, softKick);
    addBoom(mix, flickerTimes[i], i == 0 ? 0.7 : 0.45);
    addBell(mix, flickerTimes[i], bells[i], 0.7, i % 2 ? 0.35 : -0.35, 2.0, 0.012, i == 4 ? 1.7 : 1.0);
  }
  addBell(mix, flickerTimes[4], 81, 0.35, 0.3, 2.0, 0.012, 1.7);
  addBell(mix, flickerTimes[4], 62, 0.3, -0.3, 2.0, 0.012, 1.7);
}

}  // namespace

void playShowScore(Mix& mix) {
  playIntro(mix);
  playFirstHalf(mix);
  playBreakdown(mix);
  playSecondHalf(mix);
  playOutro(mix);
}

void fadeToShowEnd(Bus& mixed) {
  // Darker from the closing on: the highs roll off as the chord sounds.
  lowPassFrom(mixed, flickerTimes[0] - 1.0, flickerTimes[0] - 0.1, 16000, 6500);
  for (size_t i = 0; i < mixed.left.size(); i++) {
    const double t = double(i) / sampleRate;
    if (t < fadeStartSeconds) continue;
    // Dying away by a steady 3.8 dB a second, then a last short fall to
    // nothing as the show ends.
    const double ring = std::exp(-(t - fadeStartSeconds) * 3.8 / 8.686);
    const double x = std::clamp((t - (silenceSeconds - 0.6)) / 0.6, 0.0, 1.0);
    const float gain = float(ring * std::pow(std::cos(x * M_PI / 2), 2));
    mixed.left[i] *= gain;
    mixed.right[i] *= gain;
  }
}
