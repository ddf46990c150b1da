// The whole default show in the page: started by ?autoplay=1, it plays to
// its end on the music's clock (the show time of the frame on screen within
// 250 ms of the music position at every sample less the time that frame took
// to draw; the end at 174 s of music) and then shows the end screen with
// "play again". The browser plays the music on its audio thread, whatever the
// frames cost, so the show ends at 174 s of wall clock after its start,
// within a second.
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
    const firstShow = await h.pageNumber(page, hooks.showTime);
    let worst = 0, samples = 0, last = 0;
    const ended = page.getByRole('button', { name: /play again/i });
    while (!(await ended.isVisible())) {
      const s = await page.evaluate(([a, b, c]) => [(0, eval)(a), (0, eval)(b), (0, eval)(c)],
                                    [hooks.showTime, hooks.musicPosition, hooks.drawTime]);
      if (s[0] > last && s[1] !== null) {
        worst = Math.max(worst, Math.abs(s[1] - s[0] - s[2]));
        samples++;
        last = s[0];
      }
      if (Date.now() - t0 > 300000) break;
      await page.waitForTimeout(200);
    }
    const wall = (Date.now() - t0) / 1000;
    const due = (174000 - firstShow) / 1000;
    h.log(`ended after ${wall.toFixed(1)} s (due after ${due.toFixed(1)} s) at show time ${last} ms;` +
          ` largest show - music difference less the drawing ${worst.toFixed(1)} ms` +
          ` over ${samples} samples`);
    h.check(await ended.isVisible(), 'no end screen after 300 s');
    h.check(last >= 170000, `the show ended at ${last} ms`);
    h.check(Math.abs(wall - due) <= 1, `the show took ${wall} s of wall time, not ${due.toFixed(1)} within 1 s`);
    h.check(worst <= 250, `the show time was ${worst} ms from the music position`);
    h.check(browser.errors.length === 0, browser.errors.join('; '));
  } finally {
    await browser.close();
  }
});
