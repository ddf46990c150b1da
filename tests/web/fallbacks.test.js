// When the page cannot do what it should, it says so and does what it can:
// - sound that never starts (an AudioContext whose resume() stays pending,
//   as in a browser without a sound device): within a few seconds the show
//   plays on a silent real-time clock, and the page says so on screen;
// - no WebGL 2 (chromium started with --disable-webgl2): the page says on
//   screen what the browser lacks instead of dying in its first frame.
'use strict';
const h = require('./harness');
const hooks = require('./hooks');

// An audio context that never runs.
function neverRunningAudio() {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(options) {
      super(options);
      super.suspend();
    }
    resume() { return new Promise(() => {}); }
    get state() { return 'suspended'; }
  };
}

// The show time of the next frame drawn and when it was done: taken at a
// frame's end, so a slow frame (a loaded machine) does not stand in the pace.
function freshFrame(page) {
  return page.evaluate(([s]) => new Promise((resolve) => {
    const before = (0, eval)(s);
    const poll = () => {
      const now = (0, eval)(s);
      if (now !== before) resolve([now, performance.now()]); else setTimeout(poll, 5);
    };
    poll();
  }), [hooks.showTime]);
}

async function silentClock(base) {
  const browser = await h.launchBrowser(800, 600);
  try {
    const page = browser.page;
    await page.addInitScript(neverRunningAudio);
    await page.goto(`${base}index.html?autoplay=1`);
    await page.waitForFunction(() => window.vantorReadyToStart === true, null, { timeout: 120000, polling: 50 });
    const started = Date.now();
    await page.waitForFunction(([s]) => (0, eval)(s) > 200, [hooks.showTime], { timeout: 15000, polling: 50 })
      .catch(() => h.check(false, 'with sound that never starts, the show did not move in 15 s'));
    const waited = (Date.now() - started) / 1000;
    const first = await freshFrame(page);
    await page.waitForTimeout(5000);
    const last = await freshFrame(page);
    const pace = (last[0] - first[0]) / (last[1] - first[1]);
    const said = await page.getByText(/No sound/).isVisible();
    h.log(`sound never starting: the show moved after ${waited.toFixed(1)} s, then at ${(pace * 100).toFixed(1)} %` +
          ` of the wall clock's pace; on screen: ${said ? await page.getByText(/No sound/).textContent() : 'nothing'}`);
    h.check(waited < 6, `the show waited ${waited.toFixed(1)} s for sound that never came`);
    h.check(Math.abs(pace - 1) <= 0.05, `on the silent clock the show moved at ${(pace * 100).toFixed(1)} % of the wall clock's pace`);
    h.check(said, 'the page did not say that there is no sound');
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
  }
}

async function noWebGL2(base) {
  const browser = await h.launchBrowser(800, 600, ['--disable-webgl2']);
  try {
    const page = browser.page;
    await page.goto(`${base}index.html`);
    const word = page.getByText(/no WebGL 2/);
    await word.waitFor({ state: 'visible', timeout: 30000 })
      .catch(() => h.check(false, 'without WebGL 2 the page said nothing of it'));
    h.log(`no WebGL 2: "${(await page.locator('#error').textContent()).trim()}"`);
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
  }
}

h.run(async (base) => {
  await silentClock(base);
  await noWebGL2(base);
});
