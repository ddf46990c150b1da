// The first note within seconds over a real link: the page opened through
// the DevTools protocol's network emulation (10 Mbit/s and 5 Mbit/s down,
// 40 ms latency, no cache) shows its start prompt (window.vantorReadyToStart)
// within 5 s at 10 Mbit/s, having fetched nothing the first seconds do not
// need (the backdrop's video, first seen at 28 s, comes after the prompt and
// in before 28 s of show); the click then starts the music within a second,
// and loading and playing (the video in place of its stand-in) leave the
// console free of warnings and errors.
// The whole page weighs at most 10 MiB. Prints the figures (docs/web.md's).
'use strict';
const fs = require('fs');
const path = require('path');
const h = require('./harness');
const hooks = require('./hooks');

const MiB = 1024 * 1024;
// Mbit/s, most ms to the prompt (null: measured only). The bound allows for
// a processor slower than this machine's: whatever the page takes over
// 1 s to its prompt without a link emulated is added.
const links = [[10, 5000], [5, null]];

async function openOver(browser, base, mbits) {
  const page = await browser.context.newPage();
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  if (mbits > 0) {
    const bytesPerSecond = mbits * 1e6 / 8;
    await cdp.send('Network.emulateNetworkConditions',
                   { offline: false, latency: 40, downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond });
  }
  const opened = Date.now();
  await page.goto(`${base}index.html`, { waitUntil: 'commit' });
  await page.waitForFunction(() => window.vantorReadyToStart === true, null, { timeout: 120000, polling: 20 });
  const prompt = (Date.now() - opened) / 1000;
  const beforePrompt = await page.evaluate(() => performance.getEntriesByType('resource')
    .filter((e) => e.startTime < window.vantorReadyAt).map((e) => e.name.split('/').pop()));
  const clicked = Date.now();
  await page.mouse.click(400, 300);
  await page.waitForFunction(() => window.vantorMusic.positionMs() > 0, null, { timeout: 30000, polling: 5 });
  const firstNote = Date.now() - clicked;
  let videoAtShowMs = null;
  try {
    await page.waitForFunction(() => (window.vantorLateFilesIn || 0) >= 1, null, { timeout: 60000, polling: 50 });
    videoAtShowMs = await h.pageNumber(page, hooks.showTime);
  } catch (e) { /* checked below */ }
  // A second of playing with the backdrop's video in place of its stand-in.
  await page.waitForTimeout(1000);
  const said = h.takeConsoleWarnings(page);
  await cdp.detach();
  await page.close();
  return { prompt, beforePrompt, firstNote, videoAtShowMs, said };
}

h.run(async (base) => {
  const files = h.pageFiles();
  let total = 0;
  for (const f of files) {
    const size = fs.statSync(path.join(h.siteDir, f)).size;
    total += size;
    h.log(`${f.padEnd(18)} ${String(size).padStart(9)} bytes`);
  }
  h.log(`${'all'.padEnd(18)} ${String(total).padStart(9)} bytes (${(total / MiB).toFixed(2)} MiB)`);
  h.check(total <= 10 * MiB, `the page weighs ${(total / MiB).toFixed(2)} MiB, more than 10`);

  const browser = await h.launchBrowser(800, 600);
  try {
    const local = await openOver(browser, base, 0);
    const slower = Math.max(0, local.prompt - 1);
    h.check(local.said.length === 0, `no link emulated: the console says ${local.said.join('; ')}`);
    h.log(`no link emulated: the start prompt after ${local.prompt.toFixed(2)} s`);
    for (const [mbits, most] of links) {
      const r = await openOver(browser, base, mbits);
      h.log(`${mbits} Mbit/s, 40 ms: the start prompt after ${r.prompt.toFixed(2)} s (fetched before it: ` +
            `${[...new Set(r.beforePrompt)].join(', ')}); click to first note ${r.firstNote} ms;` +
            ` the backdrop's video in at show time ${r.videoAtShowMs} ms`);
      if (most !== null) {
        h.check(r.prompt <= most / 1000 + slower,
                `${mbits} Mbit/s: the prompt came after ${r.prompt.toFixed(2)} s (at most ${(most / 1000 + slower).toFixed(2)})`);
      }
      h.check(!r.beforePrompt.some((f) => /^late-/.test(f) || f === 'music.opus'),
              `${mbits} Mbit/s: fetched before the prompt: ${r.beforePrompt.join(', ')}`);
      // Loading, the prompt and playing leave the console clean.
      h.check(r.said.length === 0, `${mbits} Mbit/s: the console says ${r.said.join('; ')}`);
      h.check(r.firstNote <= 1000, `${mbits} Mbit/s: the first note came ${r.firstNote} ms after the click`);
      if (mbits >= 10) {
        h.check(r.videoAtShowMs !== null && r.videoAtShowMs < 28000,
                `${mbits} Mbit/s: the backdrop's video came at show time ${r.videoAtShowMs} ms, after 28 s`);
      }
    }
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
  }
});
