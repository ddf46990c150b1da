// The first note within seconds over a real link: the page opened through
// the DevTools protocol's network emulation (10 Mbit/s and 5 Mbit/s down,
// 40 ms latency, no cache) shows its start prompt (window.vantorReadyToStart)
// within 5 s at 10 Mbit/s, having fetched nothing the first seconds do not
// need (the late files: the backdrop's video, first seen at 28 s, and the
// pictures first seen after 10 s come after the prompt, each in before the
// show first draws it at 10 Mbit/s); the click then starts the music within
// a second, and loading and playing (the late files in place of their
// stand-ins) leave the console free of warnings and errors.
// The whole page weighs at most 10 MiB. Prints the figures (docs/web.md's).
'use strict';
const fs = require('fs');
const path = require('path');
const h = require('./harness');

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
  // What came before the prompt, with its bytes (the whole index.html: its
  // entry may come before the prompt's time is set).
  const beforePrompt = await page.evaluate(() => performance.getEntriesByType('resource')
    .concat(performance.getEntriesByType('navigation'))
    .filter((e) => e.startTime < window.vantorReadyAt)
    .map((e) => [e.name.split('/').pop().replace(/\?.*/, ''), e.encodedBodySize]));
  const clicked = Date.now();
  await page.mouse.click(400, 300);
  await page.waitForFunction(() => window.vantorMusic.positionMs() > 0, null, { timeout: 30000, polling: 5 });
  const firstNote = Date.now() - clicked;
  const lateCount = lateFiles.length;
  await page.waitForFunction((n) => Object.keys(window.vantorLateIn || {}).length >= n, lateCount, { timeout: 90000, polling: 50 })
    .catch(() => { /* checked below */ });
  const lateIn = await page.evaluate(() => window.vantorLateIn);
  // A second of playing with the late files in place of their stand-ins.
  await page.waitForTimeout(1000);
  const said = h.takeConsoleWarnings(page);
  await cdp.detach();
  await page.close();
  return { prompt, beforePrompt, firstNote, lateIn, said };
}

// The late files as the page knows them (its own description of the show).
const lateFiles = (() => {
  const m = /var described = (\{.*\});/.exec(fs.readFileSync(path.join(h.siteDir, 'index.html'), 'utf8'));
  return m ? JSON.parse(m[1]).late : [];
})();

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

  h.check(lateFiles.some((f) => /\.png$/.test(f.file)) && lateFiles.some((f) => /\.mkv$/.test(f.file)),
          `the page loads no pictures or no video late: ${lateFiles.map((f) => f.file).join(', ')}`);
  const browser = await h.launchBrowser(800, 600);
  try {
    const local = await openOver(browser, base, 0);
    const slower = Math.max(0, local.prompt - 1);
    h.check(local.said.length === 0, `no link emulated: the console says ${local.said.join('; ')}`);
    h.log(`no link emulated: the start prompt after ${local.prompt.toFixed(2)} s`);
    for (const [mbits, most] of links) {
      const r = await openOver(browser, base, mbits);
      const fetched = r.beforePrompt.map(([f, bytes]) => `${f} ${bytes}`);
      const bytes = r.beforePrompt.reduce((sum, [, b]) => sum + b, 0);
      h.log(`${mbits} Mbit/s, 40 ms: the start prompt after ${r.prompt.toFixed(2)} s (fetched before it, ` +
            `${bytes} bytes: ${fetched.join(', ')}); click to first note ${r.firstNote} ms`);
      h.log(`  late files in at show time (first drawn at): ` +
            lateFiles.map((f) => `${f.file} ${f.file in r.lateIn ? r.lateIn[f.file] : 'never'} (${f.firstMs})`).join(', '));
      if (most !== null) {
        h.check(r.prompt <= most / 1000 + slower,
                `${mbits} Mbit/s: the prompt came after ${r.prompt.toFixed(2)} s (at most ${(most / 1000 + slower).toFixed(2)})`);
      }
      h.check(!r.beforePrompt.some(([f]) => /^late-/.test(f) || f === 'music.opus'),
              `${mbits} Mbit/s: fetched before the prompt: ${r.beforePrompt.map(([f]) => f).join(', ')}`);
      // Loading, the prompt and playing leave the console clean.
      h.check(r.said.length === 0, `${mbits} Mbit/s: the console says ${r.said.join('; ')}`);
      h.check(r.firstNote <= 1000, `${mbits} Mbit/s: the first note came ${r.firstNote} ms after the click`);
      h.check(lateFiles.every((f) => f.file in r.lateIn), `${mbits} Mbit/s: late files that never came: ` +
              lateFiles.filter((f) => !(f.file in r.lateIn)).map((f) => f.file).join(', '));
      if (mbits >= 10) {
        // null: in before the start.
        const tooLate = lateFiles.filter((f) => f.file in r.lateIn && r.lateIn[f.file] !== null &&
                                                r.lateIn[f.file] >= f.firstMs);
        h.check(tooLate.length === 0, `${mbits} Mbit/s: late files in after the show first drew them: ` +
                tooLate.map((f) => `${f.path} at ${r.lateIn[f.file]} ms (drawn from ${f.firstMs})`).join(', '));
      }
    }
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
  }
});
