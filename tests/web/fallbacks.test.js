// When the page cannot do what it should, it says so and does what it can:
// - sound that never starts (an AudioContext whose resume() stays pending,
//   as in a browser without a sound device): within a few seconds the show
//   plays on a silent real-time clock, and the page says so on screen;
// - no WebGL 2 (chromium started with --disable-webgl2): the page draws
//   through WebGL 1, and its stills match the native ones as closely as
//   web_stills' do through WebGL 2;
// - no WebGL at all (--disable-3d-apis): the page says on screen what the
//   browser lacks instead of dying in its first frame;
// - a file of the page that does not come: the page says which and why.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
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

// at (ms), section, largest mean difference, largest share of far pixels:
// web_stills' bounds for the same times.
const webgl1Stills = [
  [6500, 'slide 1', 0.5, 0.005],
  [45000, 'backdrop', 4, 0.01],
  [90000, 'flythrough shot 3', 2, 0.02],
  [105000, 'flythrough, closing spin', 3, 0.03],
  [162000, 'closing picture', 0.5, 0.005],
];

// The page chose WebGL 1 and its player's context is one.
function drawsThroughWebGL1(page) {
  return page.evaluate(() => window.vantorWebGL === 1 && typeof WebGLRenderingContext !== 'undefined' &&
                              Module.ctx instanceof WebGLRenderingContext);
}

async function noWebGL2(base) {
  const browser = await h.launchBrowser(800, 600, ['--disable-webgl2']);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantor-webgl1-'));
  try {
    const page = browser.page;
    for (const [at, section, maxMad, maxFar] of webgl1Stills) {
      const native = h.nativeStill(at, 800, 600, work);
      const web = await h.webFrame(page, base, at);
      h.check(await drawsThroughWebGL1(page), 'without WebGL 2 the page did not draw through WebGL 1');
      const scratch = await browser.context.newPage();
      const c = await h.compare(scratch, web, native);
      await scratch.close();
      if (!h.check(!c.error, `WebGL 1, ${at} ms (${section}): ${c.error}`)) continue;
      h.log(`WebGL 1, ${at} ms (${section}): mean difference ${c.mad.toFixed(2)}, far pixels ${(c.far * 100).toFixed(2)} %`);
      if (!h.check(c.mad <= maxMad && c.far <= maxFar,
                   `WebGL 1, ${at} ms (${section}): mean difference ${c.mad.toFixed(2)} (at most ${maxMad}),` +
                   ` far pixels ${(c.far * 100).toFixed(2)} % (at most ${maxFar * 100} %)`)) {
        fs.mkdirSync(h.outDir, { recursive: true });
        fs.writeFileSync(path.join(h.outDir, `webgl1-${at}.png`), web);
        fs.writeFileSync(path.join(h.outDir, `webgl1-diff-${at}.png`), Buffer.from(c.diffPng, 'base64'));
      }
    }
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// The workbench without WebGL 2: the default folder loads and its frame
// comes through WebGL 1, as the native still.
async function workbenchWebGL1(base) {
  const browser = await h.launchBrowser(1280, 720, ['--disable-webgl2']);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantor-webgl1-'));
  try {
    const page = browser.page;
    await page.goto(`${base}make.html`);
    await page.waitForFunction(() => /choose or drop/.test(document.getElementById('status').textContent), null,
                               { timeout: 60000, polling: 100 });
    await page.evaluate(() => { window.vantorLoaded = false; });
    await page.setInputFiles('#show-files', path.join(h.sourceDir, 'data'));
    await page.waitForFunction(() => window.vantorLoaded === true, null, { timeout: 180000, polling: 100 });
    await page.evaluate(() => { window.vantorFrameReady = false; window.vantorSeek(6500); });
    await page.waitForFunction(() => window.vantorFrameReady === true, null, { timeout: 60000, polling: 100 });
    h.check(await drawsThroughWebGL1(page), 'without WebGL 2 the workbench did not draw through WebGL 1');
    const problems = await page.evaluate(() => window.vantorProblems.length);
    const box = await page.locator('#canvas').boundingBox();
    const shot = await page.screenshot({ type: 'png',
                                         clip: { x: Math.round(box.x), y: Math.round(box.y), width: 800, height: 600 } });
    const scratch = await browser.context.newPage();
    const c = await h.compare(scratch, shot, h.nativeStill(6500, 800, 600, work));
    await scratch.close();
    h.log(`WebGL 1, the workbench at 6500 ms: mean difference ${c.error || c.mad.toFixed(2)}, ${problems} problems`);
    h.check(!c.error && c.mad <= 0.5 && c.far <= 0.005, `WebGL 1, the workbench's frame at 6500 ms differs:` +
            ` ${c.error || `mean ${c.mad.toFixed(2)}, far ${(c.far * 100).toFixed(2)} %`}`);
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// Files that do not come (the server answers 404, or sends what no decoder
// takes, or less than the page was built with): the page says on screen
// what and why, and plays what it can.
// file, what the server sends (null: 404), what the screen says, whether the show plays
const missingFiles = [
  ['music-head.opus', null, /music-head\.opus did not load \(404/, false],
  ['music-head.opus', 'not music', /music-head\.opus: the browser cannot decode it/, false],
  ['music.opus', null, /rest of the music cannot play \(music\.opus did not load \(404/, true],
  ['late-*.mkv', null, /data\/video\.avi did not load \(404/, true],
  ['late-*.mkv', 'cut short', /data\/video\.avi did not load \(9 bytes of \d+\)/, true],
];

async function missingFile(base) {
  for (const [file, body, said, plays] of missingFiles) {
    const browser = await h.launchBrowser(800, 600);
    try {
      const page = browser.page;
      await page.route(`**/${file}`, (route) => (body === null ? route.fulfill({ status: 404, body: 'File not found' })
                                                               : route.fulfill({ status: 200, body })));
      await page.goto(`${base}index.html?autoplay=1`);
      const word = page.getByText(said);
      const seen = await word.waitFor({ state: 'visible', timeout: 60000 }).then(() => true, () => false);
      const text = (await page.locator('.screen:not(.hidden), #note:not(.hidden)').allInnerTexts()).join(' | ');
      // The word may come before the show's first frame.
      if (plays) await page.waitForFunction(([s]) => (0, eval)(s) > 0, [hooks.showTime], { timeout: 15000, polling: 50 }).catch(() => {});
      const t = await h.pageNumber(page, hooks.showTime);
      h.log(`${file} ${body === null ? 'missing' : JSON.stringify(body)}: on screen "${text.replace(/\s+/g, ' ')}", show time ${t} ms`);
      h.check(seen, `${file} ${body === null ? 'missing' : JSON.stringify(body)}: the page did not say ${said} (it shows "${text}")`);
      h.check(plays ? t > 0 : await page.evaluate(() => window.vantorPageState) === 'failed',
              `${file}: the show ${plays ? 'did not play on' : 'played'} (show time ${t} ms)`);
    } finally {
      await browser.close();
    }
  }
}

async function noWebGL(base) {
  const browser = await h.launchBrowser(800, 600, ['--disable-3d-apis']);
  try {
    const page = browser.page;
    await page.goto(`${base}index.html`);
    const word = page.getByText(/no WebGL/);
    await word.waitFor({ state: 'visible', timeout: 30000 })
      .catch(() => h.check(false, 'without WebGL the page said nothing of it'));
    h.log(`no WebGL: "${(await page.locator('#error').textContent()).trim()}"`);
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
  }
}

h.run(async (base) => {
  await silentClock(base);
  await noWebGL2(base);
  await workbenchWebGL1(base);
  await noWebGL(base);
  await missingFile(base);
});
