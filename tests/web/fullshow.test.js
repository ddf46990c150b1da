// The whole default show in the page: started by ?autoplay=1, it plays to
// its end on the music's clock (the show time of the frame on screen within
// 250 ms of the music position at every sample: a flythrough frame takes up
// to 90 ms on a software GL, more on a busy machine; the end at 174 s of
// music) and then shows the end screen with "play again". The page's sound is
// decoded on the page's one thread, between frames, so on a busy machine the music, and
// the show with it, runs slower than the wall clock: up to a quarter more.
'use strict';
const h = require('./harness');
const hooks = require('./hooks');

h.run(async (base) => {
  const browser = await h.launchBrowser(800, 600);
  try {
    const page = browser.page;
    await page.goto(`${base}index.html?autoplay=1`);
    await page.waitForFunction(([s]) => (0, eval)(s) > 0, [hooks.showTime], { timeout: 120000, polling: 50 });
    const t0 = Date.now();
    let worst = 0, samples = 0, last = 0;
    const ended = page.getByRole('button', { name: /play again/i });
    while (!(await ended.isVisible())) {
      const s = await page.evaluate(([a, b]) => [(0, eval)(a), (0, eval)(b)], [hooks.showTime, hooks.musicPosition]);
      if (s[0] > last && s[1] !== null) {
        worst = Math.max(worst, Math.abs(s[0] - s[1]));
        samples++;
        last = s[0];
      }
      if (Date.now() - t0 > 300000) break;
      await page.waitForTimeout(500);
    }
    const wall = (Date.now() - t0) / 1000;
    h.log(`ended after ${wall.toFixed(1)} s at show time ${last} ms; largest show - music difference ${worst.toFixed(1)} ms` +
          ` over ${samples} samples`);
    h.check(await ended.isVisible(), 'no end screen after 300 s');
    h.check(last >= 170000, `the show ended at ${last} ms`);
    h.check(wall > 165 && wall < 220, `the show took ${wall} s of wall time, not 174 to 220`);
    h.check(worst <= 250, `the show time was ${worst} ms from the music position`);
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
  }
});
