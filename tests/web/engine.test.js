// The page in another browser engine (node engine.test.js firefox|webkit,
// under xvfb-run): the default page reaches its prompt, a click starts it,
// its show time then keeps the wall clock's pace (on the music's clock, or
// on the silent clock with its word on screen where the engine starts no
// sound: no sound device here), and its stills match vantor-capture's; then
// with what the engine's own switch takes away: Firefox without WebGL 2 draws
// through WebGL 1, WebKitGTK without WebGL says so on screen.
// Screenshots are compared in chromium (harness.compare), as web_stills does.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const h = require('./harness');
const hooks = require('./hooks');
const engines = require('./engines');

const engine = process.argv[2];
if (engine !== 'firefox' && engine !== 'webkit') {
  console.error('usage: node engine.test.js firefox|webkit');
  process.exit(2);
}

// at (ms), section, largest mean difference over R, G, B, largest share of
// pixels more than 48 apart. Both engines draw WebGL on Mesa's llvmpipe here,
// as the native player does, and showed the same figures (docs/web.md):
// slide 0.00 and 0 %, backdrop 1.9 and 0.30 % (the web copy of the video),
// flythrough 0.13 and 0.07 %; the bounds are about twice those, a little more
// where they are near zero.
const stills = [
  [6500, 'slide 1', 0.25, 0.001],
  [45000, 'backdrop', 4, 0.006],
  [90000, 'flythrough shot 3', 0.3, 0.0015],
];

const lacks = engines.missing(engine);
if (lacks.length) {
  for (const m of lacks) console.error(`web test (${engine}): ${m}`);
  process.exit(process.env.VANTOR_WEB_REQUIRED === '1' ? 1 : h.SKIP);
}

async function plays(b, base) {
  await b.goto(`${base}index.html`);
  const ready = await b.waitFor('window.vantorReadyToStart === true || window.vantorPageState === "failed"', 120000);
  const state = await b.evaluate('[window.vantorPageState, document.getElementById("error").textContent, window.vantorReadyAt]');
  h.log(`${b.name}: page state ${state[0]}${state[1] ? `: ${state[1]}` : ''}; prompt after ${(state[2] / 1000).toFixed(1)} s`);
  if (!h.check(ready && state[0] === 'ready', `${b.name}: the page never showed its start prompt (state ${state[0]})`)) return;
  const gl = await b.evaluate('Module.ctx ? (typeof WebGL2RenderingContext !== "undefined" && ' +
                              'Module.ctx instanceof WebGL2RenderingContext ? "WebGL 2" : "WebGL 1") : "none yet"');
  await b.click('#start');
  const moved = await b.waitFor(`${hooks.showTime} > 200 || window.vantorPageState === "failed"`, 15000);
  const sample = () => b.evaluate(`[${hooks.showTime}, ${hooks.musicPosition}, performance.now(), ` +
                                  `window.vantorMusic.silent(), window.vantorPageState, ${hooks.drawTime}]`);
  const first = await sample();
  if (!h.check(moved && first[4] === 'playing', `${b.name}: after the click the show did not move in 15 s (state ${first[4]})`)) return;
  // The word stays a few seconds: read as the show begins to move.
  const word = await b.evaluate('(e => e.classList.contains("hidden") ? "" : e.textContent)(document.getElementById("note"))');
  const startWait = (first[2] - await b.evaluate('window.vantorStartedAt')) / 1000;
  let last = first, backwards = 0;
  while (last[2] - first[2] < 8000) {
    await new Promise((ok) => setTimeout(ok, 250));
    const s = await sample();
    if (s[0] < last[0]) backwards++;
    last = s;
  }
  const wall = last[2] - first[2], pace = (last[0] - first[0]) / wall;
  const silent = last[3];
  h.log(`${b.name}: draws with ${gl}; the show moved ${startWait.toFixed(1)} s after the click, then at ` +
        `${(pace * 100).toFixed(1)} % of the wall clock's pace over ${(wall / 1000).toFixed(1)} s, ` +
        (silent ? `on the silent clock (the engine started no sound); on screen: "${word}"`
                : `on the music's clock (music position ${last[1].toFixed(0)} ms after the frame of ${last[0].toFixed(0)} ms,` +
                  ` drawn in ${last[5].toFixed(0)} ms)`));
  h.check(Math.abs(pace - 1) <= 0.05, `${b.name}: the show moved at ${(pace * 100).toFixed(1)} % of the wall clock's pace`);
  h.check(backwards === 0, `${b.name}: the show time went backwards ${backwards} times`);
  if (silent) {
    h.check(startWait < 6, `${b.name}: the show waited ${startWait.toFixed(1)} s for sound that never came`);
    h.check(/No sound/.test(word), `${b.name}: on the silent clock the page did not say that there is no sound`);
  } else {
    // The music is read after drawing: ahead of the frame's time by the drawing.
    h.check(Math.abs(last[1] - last[0] - last[5]) <= 100,
            `${b.name}: the frame of ${last[0]} ms is not within 100 ms of the music's ${last[1]} ms less its drawing (${last[5]} ms)`);
  }
}

async function matchesStills(b, base, comparer) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), `vantor-${engine}-`));
  try {
    for (const [at, section, maxMad, maxFar] of stills) {
      const native = h.nativeStill(at, engines.width, engines.height, work);
      await b.goto(`${base}index.html?at=${at}`);
      const ready = await b.waitFor('window.vantorFrameReady === true || window.vantorPageState === "failed"', 120000);
      if (!h.check(ready && await b.evaluate('window.vantorFrameReady === true'),
                   `${b.name}: the frame at ${at} ms never became ready (${await b.evaluate('window.vantorPageState')})`)) continue;
      const web = await b.screenshot();
      const c = await h.compare(comparer, web, native);
      if (!h.check(!c.error, `${b.name} ${at} ms (${section}): ${c.error}`)) continue;
      h.log(`${b.name}: ${at} ms (${section}): mean difference ${c.mad.toFixed(2)}, far pixels ${(c.far * 100).toFixed(2)} %`);
      const ok = h.check(c.mad <= maxMad && c.far <= maxFar,
                         `${b.name} ${at} ms (${section}): mean difference ${c.mad.toFixed(2)} (at most ${maxMad}),` +
                         ` far pixels ${(c.far * 100).toFixed(2)} % (at most ${maxFar * 100} %)`);
      if (!ok || process.env.VANTOR_WEB_KEEP === '1') {
        fs.mkdirSync(h.outDir, { recursive: true });
        fs.writeFileSync(path.join(h.outDir, `${engine}-${at}.png`), web);
        fs.writeFileSync(path.join(h.outDir, `native-${at}.png`), native);
        fs.writeFileSync(path.join(h.outDir, `${engine}-diff-${at}.png`), Buffer.from(c.diffPng, 'base64'));
        h.log(`  pictures in ${h.outDir}`);
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// What the engine's own switch takes away: Firefox without WebGL 2 draws a
// still through WebGL 1; WebKitGTK without WebGL says so on screen.
async function withLess(base, comparer) {
  if (engine === 'firefox') {
    const b = await engines.launch(engine, { noWebGL2: true });
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantor-firefox-webgl1-'));
    try {
      const [at, section, maxMad, maxFar] = stills[2];
      const native = h.nativeStill(at, engines.width, engines.height, work);
      await b.goto(`${base}index.html?at=${at}`);
      const ready = await b.waitFor('window.vantorFrameReady === true || window.vantorPageState === "failed"', 120000);
      const gl = await b.evaluate('window.vantorWebGL');
      if (!h.check(ready && gl === 1, `firefox without WebGL 2: no frame through WebGL 1 (WebGL ${gl}, ` +
                   `${await b.evaluate('window.vantorPageState')})`)) return;
      const c = await h.compare(comparer, await b.screenshot(), native);
      h.log(`firefox without WebGL 2 draws through WebGL 1: ${at} ms (${section}): mean difference ${c.mad.toFixed(2)},` +
            ` far pixels ${(c.far * 100).toFixed(2)} %`);
      h.check(c.mad <= maxMad && c.far <= maxFar, `firefox through WebGL 1, ${at} ms: mean difference ${c.mad.toFixed(2)}` +
              ` (at most ${maxMad}), far pixels ${(c.far * 100).toFixed(2)} % (at most ${maxFar * 100} %)`);
      h.check(b.errors.length === 0, `firefox through WebGL 1: ${b.errors.join('; ')}`);
    } finally {
      await b.close();
      fs.rmSync(work, { recursive: true, force: true });
    }
  } else {
    const b = await engines.launch(engine, { noWebGL: true });
    try {
      await b.goto(`${base}index.html`);
      const said = await b.waitFor('/no WebGL/.test(document.getElementById("error").textContent)', 30000);
      h.log(`webkit without WebGL: "${await b.evaluate('document.getElementById("error").textContent')}"`);
      h.check(said, 'webkit without WebGL: the page did not say what the browser lacks');
    } finally {
      await b.close();
    }
  }
}

h.run(async (base) => {
  const t0 = Date.now();
  const b = await engines.launch(engine);
  const comparer = await h.launchBrowser(engines.width, engines.height);
  try {
    h.log(`${engine}: ${b.version}`);
    await plays(b, base);
    await matchesStills(b, base, comparer.page);
    h.check(b.errors.length === 0, `${b.name}: ${b.errors.join('; ')}`);
    await b.close();
    await withLess(base, comparer.page);
  } finally {
    await comparer.close();
    await b.close().catch(() => {});
  }
  h.log(`${engine}: ${((Date.now() - t0) / 1000).toFixed(0)} s in all`);
});
