// The page's frame at each time (the ?at= hook: drawn paused, with the state
// a full replay has there) against vantor-capture's still of that time at the
// same size. The two rasterisers differ (chromium's WebGL on SwiftShader
// against Mesa's llvmpipe), so each case allows a mean absolute difference
// over R, G and B measured for its section, and a share of pixels that are
// far apart (largest channel difference above 48): what moves or is missing
// shows there even where the mean stays small.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const h = require('./harness');

const width = 800, height = 600;

// at (ms), section, largest mean difference, largest share of far pixels.
// Sections over the video allow more: the page plays a web copy of the video
// (the same pictures at a web bitrate), whose blocks differ from the
// original's. These bounds are first estimates from what each section draws;
// the differences measured on this machine are in the README.
const cases = [
  [6500, 'slide 1', 3, 0.02],
  [15000, 'slide 2', 3, 0.02],
  [23500, 'slide 3', 3, 0.02],
  [29000, 'backdrop, before the noise', 12, 0.12],
  [45000, 'backdrop', 12, 0.12],
  [66000, 'first burst', 12, 0.12],
  [77500, 'second burst', 12, 0.12],
  [84500, 'flythrough shot 1', 6, 0.06],
  [90000, 'flythrough shot 3', 6, 0.06],
  [95000, 'flythrough shot 4', 6, 0.06],
  [101500, 'flythrough shot 6', 6, 0.06],
  [108000, 'flythrough shot 9', 6, 0.06],
  [109500, 'noise only', 4, 0.03],
  [120000, 'backdrop, second stretch', 12, 0.12],
  [137500, 'first late overlay', 12, 0.12],
  [143500, 'third late overlay', 12, 0.12],
  [162000, 'closing picture', 6, 0.05],
  [171000, 'last closing picture', 6, 0.05],
];

h.run(async (base) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantor-webstills-'));
  const browser = await h.launchBrowser(width, height);
  const rows = [];
  try {
    for (const [at, section, maxMad, maxFar] of cases) {
      const native = h.nativeStill(at, width, height, work);
      const t0 = Date.now();
      const web = await h.webFrame(browser.page, base, at);
      const took = Date.now() - t0;
      const scratch = await browser.context.newPage();
      const c = await h.compare(scratch, web, native);
      await scratch.close();
      if (!h.check(!c.error, `${at} ms (${section}): ${c.error}`)) continue;
      rows.push([at, section, c.mad, c.far, took]);
      const ok = h.check(c.mad <= maxMad && c.far <= maxFar,
                         `${at} ms (${section}): mean difference ${c.mad.toFixed(2)} (at most ${maxMad}),` +
                         ` far pixels ${(c.far * 100).toFixed(2)} % (at most ${maxFar * 100} %)`);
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
  h.log(`\n${'time ms'.padStart(8)}  ${'section'.padEnd(28)} ${'mean diff'.padStart(9)} ${'far px %'.padStart(9)} ${'page ms'.padStart(8)}`);
  for (const [at, section, mad, far, took] of rows)
    h.log(`${String(at).padStart(8)}  ${section.padEnd(28)} ${mad.toFixed(2).padStart(9)} ${(far * 100).toFixed(2).padStart(9)} ${String(took).padStart(8)}`);
});
