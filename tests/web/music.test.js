// The music never waits for a frame: the page plays from ?from= a little
// before the first noise burst (its slowest frames) with the processor
// throttled as on a phone (the DevTools protocol's CPU throttling, 1x, 4x and
// 6x), and over the burst
//   - what the audio context plays (tapped by an AudioWorklet behind the
//     music's output) has no gap: no run of 5 ms or more of silence, where
//     the music itself has none;
//   - the heard position keeps the wall clock's pace within 1 %;
//   - the show time of each frame is within 100 ms of the music position
//     when the frame began (the music read after the frame, less the time
//     the frame took to draw).
// Prints the figures of each rate (the README's table).
'use strict';
const h = require('./harness');
const hooks = require('./hooks');

const fromMs = 62000;       // the burst runs from 66 s
const measureMs = 16000;    // to 80 s and beyond
const rates = (process.env.VANTOR_WEB_RATES || '1,4,6').split(',').map(Number);
const bursts = [[65330, 67328], [76882, 78880]];
const inBurst = (t) => bursts.some(([a, b]) => t >= a && t <= b);

// The tap: counts the quanta it is given (and any the audio thread skipped:
// its frame counter jumps) and the silent runs (every sample below 1e-4) of
// 5 ms or more.
const tapSource = `
class GapTap extends AudioWorkletProcessor {
  constructor() {
    super();
    this.frames = 0; this.run = 0; this.gaps = 0; this.silentFrames = 0; this.skipped = 0; this.last = -1;
    this.port.onmessage = () => this.port.postMessage({ frames: this.frames, gaps: this.gaps,
      silentFrames: this.silentFrames, skipped: this.skipped, rate: sampleRate });
  }
  process(inputs) {
    if (this.last >= 0 && currentFrame !== this.last + 128) this.skipped += currentFrame - this.last - 128;
    this.last = currentFrame;
    const input = inputs[0];
    const n = input.length ? input[0].length : 128;
    for (let i = 0; i < n; i++) {
      let peak = 0;
      for (const ch of input) peak = Math.max(peak, Math.abs(ch[i]));
      if (peak >= 1e-4) {
        if (this.run >= sampleRate * 0.005) { this.gaps++; this.silentFrames += this.run; }
        this.run = 0;
      } else {
        this.run++;
      }
    }
    this.frames += n;
    return true;
  }
}
registerProcessor('gap-tap', GapTap);
`;

async function measure(browser, base, rate) {
  const page = browser.page;
  await page.goto(`${base}index.html?autoplay=1&from=${fromMs}`);
  await page.waitForFunction(([s]) => (0, eval)(s) > 0, [hooks.showTime], { timeout: 120000, polling: 50 });
  // From past the music's first seconds the whole music must be in (a
  // viewer starts from 0, where the head plays until then).
  await page.waitForFunction(() => window.vantorMusic.complete(), null, { timeout: 60000, polling: 50 });
  await page.waitForTimeout(500);
  await page.evaluate(async (source) => {
    const ctx = window.vantorMusic.context();
    const url = URL.createObjectURL(new Blob([source], { type: 'application/javascript' }));
    await ctx.audioWorklet.addModule(url);
    window.gapTap = new AudioWorkletNode(ctx, 'gap-tap', { numberOfInputs: 1, numberOfOutputs: 0 });
    window.vantorMusic.output().connect(window.gapTap);
    window.readTap = () => new Promise((resolve) => {
      window.gapTap.port.onmessage = (e) => resolve(e.data);
      window.gapTap.port.postMessage('read');
    });
  }, tapSource);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  const sample = () => page.evaluate(([s, m, d]) => ({
    show: (0, eval)(s), music: (0, eval)(m), draw: (0, eval)(d), heard: window.vantorMusic.positionMs(),
    wall: performance.now(),
  }), [hooks.showTime, hooks.musicPosition, hooks.drawTime]);
  const tap0 = await page.evaluate(() => window.readTap());
  const first = await sample();
  let last = first, lag = 0, lagInBurst = 0, slowest = 0;
  while (last.wall - first.wall < measureMs) {
    await page.waitForTimeout(200);
    last = await sample();
    // The frame's show time is the music's position when it began: the
    // music read after drawing is ahead by the drawing time (up to 450 ms
    // in a burst on SwiftShader, whose 99 blended full-screen quads no
    // processor throttling touches) and the reading.
    const apart = Math.abs(last.music - last.show - last.draw);
    if (inBurst(last.show)) lagInBurst = Math.max(lagInBurst, last.music - last.show);
    lag = Math.max(lag, apart);
    slowest = Math.max(slowest, last.draw);
  }
  const tap1 = await page.evaluate(() => window.readTap());
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  await cdp.detach();
  const wall = last.wall - first.wall, heard = last.heard - first.heard;
  const gaps = tap1.gaps - tap0.gaps, silentMs = (tap1.silentFrames - tap0.silentFrames) / tap1.rate * 1000;
  const skippedMs = (tap1.skipped - tap0.skipped) / tap1.rate * 1000;
  const pace = heard / wall;
  h.log(`${rate}x: ${(wall / 1000).toFixed(2)} s of wall clock, show time ${first.show} to ${last.show} ms:` +
        ` heard ${heard.toFixed(0)} ms (pace ${(pace * 100).toFixed(2)} %), ${gaps} gaps` +
        ` (${silentMs.toFixed(0)} ms of silence, ${skippedMs.toFixed(0)} ms skipped by the audio thread);` +
        ` show time to music position less the drawing at most ${lag.toFixed(0)} ms;` +
        ` slowest frame ${slowest.toFixed(0)} ms; in the bursts the music ran ahead of the frame by up to ${lagInBurst.toFixed(0)} ms`);
  h.check(gaps === 0 && skippedMs === 0, `${rate}x: ${gaps} gaps in the music (${silentMs.toFixed(0)} ms), ${skippedMs.toFixed(0)} ms skipped`);
  h.check(Math.abs(pace - 1) <= 0.01, `${rate}x: the music's position moved at ${(pace * 100).toFixed(2)} % of the wall clock's pace`);
  h.check(lag <= 100, `${rate}x: a frame's show time was ${lag.toFixed(0)} ms from the music position when it began`);
  h.check(last.show > fromMs + measureMs * 0.9, `${rate}x: the show reached only ${last.show} ms`);
}

h.run(async (base) => {
  const browser = await h.launchBrowser(800, 600);
  try {
    for (const rate of rates) await measure(browser, base, rate);
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
  }
});
