// moments: the show's moments as the music and the backdrop mark them, in
// seconds of demo time; one list for both, so a cue moves in one place.
//
// Most come from the show's timeline. The picture's windows there start a
// millisecond after a whole time (the window after 28 s is 28.001 on); the
// music and the backdrop mark that whole time. The backdrop's own scene
// changes (the music's phrases) are the content's and live here alone.
#pragma once

#include "common/timeline.h"

constexpr double secondsOf(int32_t ms) { return ms / 1000.0; }

// The slides start to fade in.
constexpr double slideTimes[3] = {secondsOf(slideStartsMs[0]), secondsOf(slideStartsMs[1]),
                                  secondsOf(slideStartsMs[2])};
// The backdrop appears: the drop.
constexpr double dropTime = secondsOf(backdropSpans[0].firstMs - 1);
// The noise bursts over the backdrop: their starts, their last moments and
// how long one lasts.
constexpr double noiseBurstTimes[2] = {secondsOf(noiseBurstSpans[0].firstMs), secondsOf(noiseBurstSpans[1].firstMs)};
constexpr double noiseBurstEndTimes[2] = {secondsOf(noiseBurstSpans[0].lastMs), secondsOf(noiseBurstSpans[1].lastMs)};
constexpr double noiseBurstSeconds = secondsOf(noiseBurstSpans[0].lastMs - noiseBurstSpans[0].firstMs + 2);
// The flythrough starts (the backdrop's first stretch ends), cuts between its
// camera shots, and has faded to black.
constexpr double breakdownTime = secondsOf(flythroughFadeInMs);
constexpr double shotCutTimes[8] = {
    secondsOf(flythroughShotLastMs[0] + 1), secondsOf(flythroughShotLastMs[1] + 1),
    secondsOf(flythroughShotLastMs[2] + 1), secondsOf(flythroughShotLastMs[3] + 1),
    secondsOf(flythroughShotLastMs[4] + 1), secondsOf(flythroughShotLastMs[5] + 1),
    secondsOf(flythroughShotLastMs[6] + 1), secondsOf(flythroughShotLastMs[7] + 1)};
constexpr double sceneBlackTime = secondsOf(flythroughBlackMs - 1);
// The backdrop returns.
constexpr double returnTime = secondsOf(backdropSpans[1].firstMs - 1);
// The countdown's pictures, "4" to "1".
constexpr double countdownTimes[4] = {
    secondsOf(lateOverlaySpans[0].firstMs - 1), secondsOf(lateOverlaySpans[1].firstMs - 1),
    secondsOf(lateOverlaySpans[2].firstMs - 1), secondsOf(lateOverlaySpans[3].firstMs - 1)};
// The backdrop's end, and the show's.
constexpr double backdropEndTime = secondsOf(backdropSpans[1].lastMs + 1);
constexpr double showEndTime = secondsOf(showEndMs);
// The closing pictures' windows start between frames: a picture is first seen
// on the first frame inside its window. Its sound lands on the first frame of
// a 30 frames/s show, which is also a frame at 60 frames/s, so the sound never
// comes before the picture at either rate.
constexpr double firstFrameIn(int32_t firstMs) { return double((int64_t(firstMs) * 30 + 999) / 1000) / 30; }
constexpr double flickerTimes[5] = {firstFrameIn(flickerSpans[0].firstMs), firstFrameIn(flickerSpans[1].firstMs),
                                    firstFrameIn(flickerSpans[2].firstMs), firstFrameIn(flickerSpans[3].firstMs),
                                    firstFrameIn(flickerSpans[4].firstMs)};

// The backdrop's own scene changes, each on a new phrase of the music: four
// in its first stretch, two in the second, and the last run after the countdown.
constexpr double firstStretchSceneTimes[4] = {36.0, 44.0, 52.0, 60.0};
constexpr double secondStretchSceneTimes[2] = {118.0, 126.0};
constexpr double lastRunTime = 148.0;
