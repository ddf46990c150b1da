// A late picture that has not come when the show first draws it: the page
// plays from ?from= a little before the late overlays (137 s) with the first
// two overlays' files held back by the test. The music does not wait: the
// show plays on, and the first overlay's frame is the show without it (its
// stand-in, a transparent pixel, draws nothing), far from the native still of
// that time; once the files are let through, the second overlay's frame is
// the native still's, within web_stills' bounds for the overlays. Both
// frames are taken paused (Space), so the frame compared is the one whose
// show time the page gives.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const h = require('./harness');
const hooks = require('./hooks');

const width = 800, height = 600;
const fromMs = 136000;
const overlays = [[137001, 137999], [140001, 140999]];  // the first two late overlays' windows
const maxMad = 4, maxFar = 0.01;  // web_stills' bounds for the late overlays

const lateFiles = (() => {
  const m = /var described = (\{.*\});/.exec(fs.readFileSync(path.join(h.siteDir, 'index.html'), 'utf8'));
  return m ? JSON.parse(m[1]).late : [];
})();

const showTime = (page) => h.pageNumber(page, hooks.showTime);

// Plays until the show time is inside `window`, then pauses there; answers
// the paused frame's time and picture.
async function pauseIn(page, [first, last]) {
  await page.waitForFunction(([s, t]) => (0, eval)(s) >= t, [hooks.showTime, first + 300],
                             { timeout: 120000, polling: 10 });
  await page.keyboard.press(' ');
  await page.waitForFunction(() => window.vantorPageState === 'paused', null, { timeout: 5000 });
  await page.waitForTimeout(500);  // the paused frame joins the music's position once
  const at = await showTime(page);
  h.check(at >= first && at <= last, `paused at ${at} ms, outside the overlay's window ${first} to ${last}`);
  return { at, picture: await page.screenshot({ type: 'png' }) };
}

h.run(async (base) => {
  const held = lateFiles.filter((f) => overlays.some(([first]) => f.firstMs === first));
  if (!h.check(held.length === overlays.length, `the page does not load the late overlays late: ` +
               lateFiles.map((f) => `${f.file} ${f.firstMs}`).join(', '))) return;
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantor-weblate-'));
  const browser = await h.launchBrowser(width, height);
  try {
    const page = browser.page;
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    for (const f of held) {
      await page.route(`**/${f.file}`, async (route) => {
        await released;
        await route.continue();
      });
    }
    await page.goto(`${base}index.html?autoplay=1&from=${fromMs}`);
    const waiting = await pauseIn(page, overlays[0]);
    const inEarly = await page.evaluate((files) => files.filter((f) => f in window.vantorLateIn), held.map((f) => f.file));
    h.check(inEarly.length === 0, `held back, but in: ${inEarly.join(', ')}`);

    release();
    await page.waitForFunction((f) => f in window.vantorLateIn, held[1].file, { timeout: 30000, polling: 50 })
      .catch(() => h.check(false, `${held[1].path} did not come once let through`));
    await page.keyboard.press(' ');
    const came = await pauseIn(page, overlays[1]);
    const said = h.takeConsoleWarnings(page);
    h.check(said.length === 0, `the console says ${said.join('; ')}`);

    const rows = [];
    for (const [what, frame] of [['held back', waiting], ['come', came]]) {
      const native = h.nativeStill(frame.at, width, height, work);
      const scratch = await browser.context.newPage();
      const c = await h.compare(scratch, frame.picture, native);
      await scratch.close();
      if (!h.check(!c.error, `${what}: ${c.error}`)) continue;
      rows.push([what, frame.at, c]);
      const near = c.mad <= maxMad && c.far <= maxFar;
      if (what === 'come') {
        h.check(near, `the overlay come, ${frame.at} ms: mean difference ${c.mad.toFixed(2)} (at most ${maxMad}), ` +
                `far pixels ${(c.far * 100).toFixed(2)} % (at most ${maxFar * 100} %)`);
      } else {
        h.check(!near, `the overlay held back, ${frame.at} ms: the frame is the native still's ` +
                `(${c.mad.toFixed(2)}, ${(c.far * 100).toFixed(2)} %), as if the picture were there`);
      }
      if (what === 'come' ? !near : near) {
        fs.mkdirSync(h.outDir, { recursive: true });
        fs.writeFileSync(path.join(h.outDir, `late-web-${frame.at}.png`), frame.picture);
        fs.writeFileSync(path.join(h.outDir, `late-native-${frame.at}.png`), native);
        h.log(`  pictures in ${h.outDir}`);
      }
    }
    for (const [what, at, c] of rows)
      h.log(`overlay ${what.padEnd(9)} at ${at} ms: mean difference ${c.mad.toFixed(2)}, far pixels ${(c.far * 100).toFixed(2)} %`);
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
