// The web page's figures for bench/run (not a test):
//
//   node bench-web.js weight            each file of the show's page (not the
//                                       workbench's): bytes, and
//                                       bytes gzip -9 makes of it (what a
//                                       server that compresses sends)
//   node bench-web.js load [RUNS [MBITS]]
//                                       from opening the page to the data
//                                       loaded ("click or press a key to
//                                       start"), and from the click to the
//                                       first frame drawn and to the first
//                                       note; a new profile each run (nothing
//                                       cached), median of RUNS; with MBITS
//                                       over a link of that many Mbit/s and
//                                       40 ms latency (the DevTools
//                                       protocol's network emulation)
//   node bench-web.js sections FRAMES NAME:FIRST:SPAN...
//                                       ms per frame of each section at
//                                       800x600, the frames bench_show draws
//                                       (FIRST + i * 16 ms within SPAN, after
//                                       3 warm-up frames), each handed to the
//                                       browser to show, the frame-rate cap
//                                       lifted
//
// Output lines are "key value..." pairs, as bench_show's.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const h = require('./harness');
const hooks = require('./hooks');

function weight() {
  let raw = 0, packed = 0;
  for (const name of h.pageFiles()) {
    const file = path.join(h.siteDir, name);
    const bytes = fs.readFileSync(file);
    const gz = zlib.gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    packed += gz;
    console.log(`file ${name} ${bytes.length} ${gz}`);
  }
  console.log(`total ${raw} ${packed}`);
}

const median = (v) => v.slice().sort((a, b) => a - b)[Math.floor((v.length - 1) / 2)];

async function load(base, runs, mbits) {
  const loaded = [], first = [], note = [];
  for (let r = 0; r < runs; r++) {
    const browser = await h.launchBrowser(800, 600);
    try {
      const page = browser.page;
      if (mbits > 0) {
        const cdp = await browser.context.newCDPSession(page);
        await cdp.send('Network.enable');
        const bytesPerSecond = mbits * 1e6 / 8;
        await cdp.send('Network.emulateNetworkConditions',
                       { offline: false, latency: 40, downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond });
      }
      await page.goto(`${base}index.html`);
      await page.getByText(/click or press a key to start/i).waitFor({ state: 'visible', timeout: 120000 });
      loaded.push(await page.evaluate(() => performance.now()));
      // Watches every display frame for the first one the show drew.
      await page.evaluate((s) => {
        window.benchFirstFrame = new Promise((resolve) => {
          const watch = () => ((0, eval)(s) > 0 ? resolve(performance.now()) : requestAnimationFrame(watch));
          requestAnimationFrame(watch);
        });
      }, hooks.showTime);
      await page.evaluate(() => {
        window.benchFirstNote = new Promise((resolve) => {
          const watch = () => (window.vantorMusic.positionMs() > 0 ? resolve(performance.now()) : setTimeout(watch, 2));
          watch();
        });
      });
      await page.mouse.click(400, 300);
      first.push(await page.evaluate(async () => (await window.benchFirstFrame) - window.vantorStartedAt));
      note.push(await page.evaluate(async () => (await window.benchFirstNote) - window.vantorStartedAt));
      if (browser.errors.length) console.error(browser.errors.join('\n'));
    } finally {
      await browser.close();
    }
  }
  console.log(`loaded ${median(loaded).toFixed(0)} ms (runs: ${loaded.map((v) => v.toFixed(0)).join(' ')})`);
  console.log(`firstframe ${median(first).toFixed(1)} ms (runs: ${first.map((v) => v.toFixed(1)).join(' ')})`);
  console.log(`firstnote ${median(note).toFixed(1)} ms (runs: ${note.map((v) => v.toFixed(1)).join(' ')})`);
}

async function sections(base, frames, specs) {
  const browser = await h.launchBrowser(800, 600, ['--disable-frame-rate-limit', '--disable-gpu-vsync']);
  try {
    const page = browser.page;
    const list = specs.map((s) => s.split(':').slice(1).join(':')).join(',');
    await page.goto(`${base}index.html?bench=${frames}&sections=${list}`);
    // The page shows its failure screen when the player refuses --bench.
    await page.waitForFunction(() => Array.isArray(window.vantorBenchMs) ||
                               (document.getElementById('failed') && !document.getElementById('failed').classList.contains('hidden')),
                               null, { timeout: 600000, polling: 200 });
    if (!(await page.evaluate(() => Array.isArray(window.vantorBenchMs))))
      throw new Error(`the page does not take ?bench=: ${await page.evaluate(() => document.body.innerText)}`);
    const ms = await page.evaluate(() => window.vantorBenchMs);
    const renderer = await page.evaluate(() => {
      const g = document.createElement('canvas').getContext('webgl2');
      const info = g && g.getExtension('WEBGL_debug_renderer_info');
      return info ? g.getParameter(info.UNMASKED_RENDERER_WEBGL) : 'unknown';
    });
    console.log(`renderer ${renderer}`);
    specs.forEach((s, i) => console.log(`section ${s.split(':')[0]} ${Number(ms[i]).toFixed(3)}`));
    if (browser.errors.length) console.error(browser.errors.join('\n'));
  } finally {
    await browser.close();
  }
}

async function main() {
  const [mode, ...args] = process.argv.slice(2);
  if (mode === 'weight') return weight();
  h.requirePage();
  const server = await h.startServer();
  try {
    if (mode === 'load') await load(server.url, Number(args[0] || 3), Number(args[1] || 0));
    else if (mode === 'sections') await sections(server.url, Number(args[0]), args.slice(1));
    else throw new Error('usage: bench-web.js weight | load [RUNS [MBITS]] | sections FRAMES NAME:FIRST:SPAN...');
  } finally {
    server.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
