// The page's frame at each time (the ?at= hook: drawn paused, with the state
// a full replay has there) against vantor-capture's still of that time at the
// same size. The two rasterisers differ (chromium's WebGL on SwiftShader
// against Mesa's llvmpipe), so each case allows a mean absolute difference
// over R, G and B measured for its section, and a share of pixels that are
// far apart (largest channel difference above 48): what moves or is missing
// shows there even where the mean stays small. The console stays clean: no
// warning or error from WebGL, the GL emulation or the player at any still.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const h = require('./harness');

const width = 800, height = 600;

// at (ms), section, largest mean difference, largest share of far pixels.
// Sections over the video allow more: the page plays a web copy of the video
// (the same pictures at a web bitrate), whose blocks differ from the
// original's. Each bound is about twice the difference measured here (see the
// README) and a little more where the measured one is near zero. Where the
// model's outlines show on a light ground, the fifth column bounds them: the
// share of the native outline pixels with no page one within a pixel, and
// the page's outline pixels with no native one within a pixel, as a share of
// the native count (about twice the measured, at least 2 %, and at most
// 10 %: at 95 s 7 % page-only pixels are measured, behind faces seen
// nearly edge-on, whose corners the page's rasteriser places to a sixteenth
// of a pixel and Mesa's to a 256th, so they cover other pixels).
const cases = [
  [6500, 'slide 1', 0.5, 0.005],
  [15000, 'slide 2', 0.5, 0.005],
  [23500, 'slide 3', 0.5, 0.005],
  [29000, 'backdrop, before the noise', 3, 0.01],
  [45000, 'backdrop', 4, 0.01],
  [66000, 'first burst', 5, 0.01],
  [77500, 'second burst', 5, 0.01],
  [84500, 'flythrough shot 1', 2, 0.02, [0.02, 0.02]],
  [86500, 'flythrough shot 1, nearer', 2, 0.02, [0.03, 0.05]],
  [90000, 'flythrough shot 3', 2, 0.02, [0.02, 0.02]],
  [95000, 'flythrough shot 4', 3, 0.03, [0.03, 0.1]],
  [101500, 'flythrough shot 6', 2, 0.02, [0.02, 0.02]],
  [104000, 'flythrough shot 7', 3, 0.03, [0.02, 0.02]],
  [105000, 'flythrough, closing spin', 3, 0.03, [0.02, 0.02]],
  [108000, 'flythrough, faded out', 0.5, 0.005],
  [109500, 'noise only', 0.5, 0.005],
  [120000, 'backdrop, second stretch', 5, 0.01],
  [137500, 'first late overlay', 4, 0.01],
  [143500, 'third late overlay', 4, 0.01],
  [162000, 'closing picture', 0.5, 0.005],
  [171000, 'last closing picture', 0.5, 0.005],
];

h.run(async (base) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantor-webstills-'));
  const browser = await h.launchBrowser(width, height);
  const rows = [];
  try {
    // The backdrop's video (a late file) in before the show's package: the
    // still is drawn all the same, with no error.
    const slow = await browser.context.newPage();
    await slow.route('**/show.data', async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 3000));
      await route.continue();
    });
    await h.webFrame(slow, base, 45000, 60000)
      .catch((e) => h.check(false, `with show.data in after the late video: ${e.message}`));
    await slow.close();
    for (const [at, section, maxMad, maxFar, outlineBounds] of cases) {
      const native = h.nativeStill(at, width, height, work);
      const t0 = Date.now();
      h.takeConsoleWarnings(browser.page);
      const web = await h.webFrame(browser.page, base, at);
      const took = Date.now() - t0;
      // The GL emulation, WebGL and the player say nothing while a still is drawn.
      const said = h.takeConsoleWarnings(browser.page);
      h.check(said.length === 0, `${at} ms (${section}): the console says ${said.join('; ')}`);
      const scratch = await browser.context.newPage();
      const c = await h.compare(scratch, web, native);
      await scratch.close();
      if (!h.check(!c.error, `${at} ms (${section}): ${c.error}`)) continue;
      rows.push([at, section, c.mad, c.far, took, c]);
      let ok = h.check(c.mad <= maxMad && c.far <= maxFar,
                       `${at} ms (${section}): mean difference ${c.mad.toFixed(2)} (at most ${maxMad}),` +
                       ` far pixels ${(c.far * 100).toFixed(2)} % (at most ${maxFar * 100} %)`);
      // The model's outlines are thin: the mean hardly sees them gone or
      // added. Where the ground is light, nearly every native outline pixel
      // must have a page one within a pixel, and nearly every page one a
      // native one.
      if (outlineBounds && c.darkB < width * height / 2) {
        const [maxLost, maxFound] = outlineBounds;
        ok = h.check(c.darkB > 500 && c.loneB <= c.darkB * maxLost && c.loneA <= c.darkB * maxFound,
                     `${at} ms (${section}): outline pixels ${c.darkB} native, ${c.darkA} web; ` +
                     `${c.loneB} native ones with no web one near (at most ${maxLost * 100} % of the native), ` +
                     `${c.loneA} web ones with no native one near (at most ${maxFound * 100} %)`) && ok;
      }
      if (!ok || process.env.VANTOR_WEB_KEEP === '1') {
        fs.mkdirSync(h.outDir, { recursive: true });
        fs.writeFileSync(path.join(h.outDir, `web-${at}.png`), web);
        fs.writeFileSync(path.join(h.outDir, `native-${at}.png`), native);
        fs.writeFileSync(path.join(h.outDir, `diff-${at}.png`), Buffer.from(c.diffPng, 'base64'));
        h.log(`  pictures in ${h.outDir}`);
      }
    }
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  h.log(`\n${'time ms'.padStart(8)}  ${'section'.padEnd(28)} ${'mean diff'.padStart(9)} ${'far px %'.padStart(9)} ${'page ms'.padStart(8)}  outlines native/web/lone native/lone web`);
  for (const [at, section, mad, far, took, c] of rows) {
    const lines = section.startsWith('flythrough') ? `  ${c.darkB}/${c.darkA}/${c.loneB}/${c.loneA}` : '';
    h.log(`${String(at).padStart(8)}  ${section.padEnd(28)} ${mad.toFixed(2).padStart(9)} ${(far * 100).toFixed(2).padStart(9)} ${String(took).padStart(8)}${lines}`);
  }
});
